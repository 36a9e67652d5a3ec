#pragma once
// The record of one worker thread. Its owner is the worker context table; the
// thread itself, the monitor, the shut-down and other workers handing over
// same-file events reach it.
//
// Thread rules: `lock` guards the slots beyond the count, the scanning-file
// fields, the thread times and the answer and release of the slots' reports.
// The atomics are read and written outside it as well. `sysEvent`, `scratch`
// and `registrations` belong to the worker thread alone.
#include <windows.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "AskEvent.h"
#include "Locks.h"
#include "ResourceType.h"
#include "UniqueHandle.h"

class CHandlerSnapshot;
class CAdapterEventWorkerThreadPoolImpl;

inline constexpr int32_t WORKER_SLOT_COUNT = 32;
inline constexpr size_t SCANNING_FILE_CHARS = 260;
inline constexpr uint64_t FILE_SCRATCH_BYTES = 0x300000;

enum WorkerState : uint32_t {
    WORKER_IDLE = 0,
    WORKER_PROCESSING = 1,
    WORKER_SLOW_TASK = 2,
};

enum TimeoutKind : uint32_t {
    TIMEOUT_NONE = 0,
    TIMEOUT_HANG = 1,
    TIMEOUT_REPLY = 2,
    TIMEOUT_SLOW_TASK = 3,
};

struct WorkerThreadContext {
    uint32_t uiIndex = 0;
    unique_kernel_handle hThread;
    uint32_t uiThreadId = 0;
    std::atomic<uint32_t> uiStartTime{0};  // tick at which the current event began; 0 when idle
    // Bumped by the worker before each event's start time: the monitor answers
    // only while the event it timed is still the one being processed.
    std::atomic<uint32_t> uiEventSequence{0};
    std::atomic<uint32_t> uiTerminate{0};
    CLockEvent lock;
    CAdapterEventWorkerThreadPoolImpl* pPool = nullptr;
    std::atomic<int32_t> nSlotCount{0};
    AskEvent slots[WORKER_SLOT_COUNT]{};
    std::atomic<uint32_t> uiState{WORKER_IDLE};
    std::atomic<uint32_t> uiResourceType{RESOURCE_PROCESS};
    FILETIME ftCreation{}, ftExit{}, ftKernel{}, ftUser{};  // the monitor's previous check
    std::atomic<uint32_t> uiIdleTime{0};
    std::atomic<uint32_t> uiTimeoutCount{0};
    std::atomic<uint32_t> uiTimeoutKind{TIMEOUT_NONE};
    VESK_SysEvent sysEvent{};
    wchar_t wszScanningFile[SCANNING_FILE_CHARS]{};
    uint64_t ullScanningFileLength = 0;
    uint32_t uiScanningPid = 0;

    // The worker's own: its scratch buffer (File workers) and the type it was
    // made for, and the registration snapshot it dispatches with.
    std::unique_ptr<uint8_t[]> scratch;
    uint32_t uiScratchType = RESOURCE_PROCESS;
    std::shared_ptr<const CHandlerSnapshot> registrations;
    uint32_t uiRegistrationVersion = 0;
    std::wstring wstrImagePath;      // reused, so a warm worker does not allocate
    std::wstring wstrFullImagePath;  // a terminating process's full image, while it is processed
    // Set once a handler answered pending for the slot in process: the report
    // is that handler's, so an exception after it releases nothing.
    bool bReportKept = false;

    void ClearScanningFile() noexcept
    {
        wszScanningFile[0] = L'\0';
        ullScanningFileLength = 0;
        uiScanningPid = 0;
    }
    // Gives a File worker its scratch buffer and takes it from any other.
    void FitScratchToType() noexcept;
};
