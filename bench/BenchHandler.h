#pragma once
// The scanner that both the plug-in and the floor hand every event to, through
// the stand-in host's event manager: it allows everything, optionally after
// waiting a set time, as a scanner that reads the file would.
#include <atomic>
#include <cstdint>

#include "VeskStatus.h"

struct BenchHandler {
    std::atomic<uint32_t> uiWaitMs{0};
    std::atomic<uint64_t> ullCalls{0};

    // The host's plug-in call: the handler's context is a BenchHandler.
    static VESKSTATUS Call(void* context, uint32_t functionId, void* in, void* out);
};
