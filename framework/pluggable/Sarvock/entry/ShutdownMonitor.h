#pragma once
// The shut-down event "QX_<pid>_SSH" and the thread that waits on it. Setting
// the event (the host's shut-down notification, the tear-down, a crash) makes
// the thread run its routine once and end.
//
// Threads: Start, Close and the handles belong to the export that starts and
// ends the plug-in; Signal may come from any thread.
#include <functional>

#include "UniqueHandle.h"

class CShutdownMonitor {
public:
    CShutdownMonitor() = default;
    ~CShutdownMonitor();
    CShutdownMonitor(const CShutdownMonitor&) = delete;
    CShutdownMonitor& operator=(const CShutdownMonitor&) = delete;

    // Creates the event and starts the thread; false (and no thread) when the
    // event cannot be made.
    bool Start(std::function<void()> routine);
    // ShutdownSysHook: sets the event when it exists.
    void Signal() noexcept;
    // WaitForSysHookStopped: waits without limit for the thread, when it exists.
    void Wait() noexcept;
    // True when the thread was never started or has ended.
    bool IsStopped() const noexcept;
    bool HasEvent() const noexcept { return static_cast<bool>(m_hEvent); }
    // False when no thread was started: nobody runs the routine on Signal.
    bool HasThread() const noexcept { return static_cast<bool>(m_hThread); }
    // Closes the thread's handle and the event.
    void Close() noexcept;

private:
    static unsigned __stdcall ThreadRoutine(void* context);

    unique_event m_hEvent;
    unique_kernel_handle m_hThread;
    std::function<void()> m_routine;
};
