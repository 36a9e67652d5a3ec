#pragma once
// The pool's waits, shared by the files of its threads.
#include <windows.h>

#include <cstdint>

namespace pool_timings {

constexpr DWORD WORKER_WAIT_MS = 8000;       // a worker's sleep between looks at its queue
constexpr DWORD MONITOR_CYCLE_MS = 2000;     // the monitor's cycle, and the stop's wait for it
constexpr DWORD GENTLE_END_MS = 8000;        // the gentle end's wait for all workers together
constexpr uint32_t REPLY_TIMEOUT_MS = 8000;  // a busy or idle worker's limit before the monitor answers

}  // namespace pool_timings
