#include "ShutdownMonitor.h"

#include <process.h>

#include <cwchar>

#include "ControlEvent.h"
#include "ExceptionBoundary.h"
#include "LogLine.h"

CShutdownMonitor::~CShutdownMonitor()
{
    Signal();
    Wait();
}

bool CShutdownMonitor::Start(std::function<void()> routine)
{
    wchar_t name[20] = {};
    _snwprintf_s(name, _countof(name), _TRUNCATE, L"QX_%d_SSH", static_cast<int>(GetCurrentProcessId()));
    // Only the plug-in makes this event: one that exists already was made by
    // someone else, who could set it, and is not used.
    m_hEvent = CreateControlEvent(name, true, ExistingControlEvent::Refuse);
    if (!m_hEvent)
        return false;
    ResetEvent(m_hEvent.get());
    m_routine = std::move(routine);
    m_hThread.reset(reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, ThreadRoutine, this, 0, nullptr)));
    return true;
}

unsigned __stdcall CShutdownMonitor::ThreadRoutine(void* context)
{
    GuardedCall(L"ShutdownMonitorThreadRoutine", [&] {
        LOG_INFO << L"==> ShutdownMonitorThreadRoutine,";
        auto* self = static_cast<CShutdownMonitor*>(context);
        if (self->m_hEvent) {
            WaitForSingleObject(self->m_hEvent.get(), INFINITE);
            if (self->m_routine)
                self->m_routine();
        }
        LOG_INFO << L"<== ShutdownMonitorThreadRoutine,";
    });
    return 0;
}

void CShutdownMonitor::Signal() noexcept
{
    LOG_INFO << L"==> ShutdownSysHook,";
    if (m_hEvent)
        SetEvent(m_hEvent.get());
    LOG_INFO << L"<== ShutdownSysHook,";
}

void CShutdownMonitor::Wait() noexcept
{
    LOG_INFO << L"==> WaitForSysHookStopped,";
    if (m_hThread)
        WaitForSingleObject(m_hThread.get(), INFINITE);
    LOG_INFO << L"<== WaitForSysHookStopped,";
}

bool CShutdownMonitor::IsStopped() const noexcept
{
    return !m_hThread || WaitForSingleObject(m_hThread.get(), 0) != WAIT_TIMEOUT;
}

void CShutdownMonitor::Close() noexcept
{
    m_hThread.reset();
    m_hEvent.reset();
    m_routine = nullptr;
}
