#include "ConfigTurn.h"

#include "ExceptionBoundary.h"
#include "Locks.h"

bool CConfigTurn::RunOrKeep(std::function<void()> step)
{
    return Run(std::move(step), false);
}

bool CConfigTurn::RunWhenFree(std::function<void()> step)
{
    return Run(std::move(step), true);
}

bool CConfigTurn::Run(std::function<void()> step, bool bWait)
{
    const DWORD self = GetCurrentThreadId();
    {
        CSrwExclusiveGuard guard(m_lock);
        while (bWait && m_dwRunner != 0 && m_dwRunner != self)
            SleepConditionVariableSRW(&m_free, &m_lock, INFINITE, 0);
        if (m_dwRunner != 0) {
            m_kept.push_back(std::move(step));
            return false;
        }
        m_dwRunner = self;
    }
    // The kept steps run, and the turn is given up, however this step ends.
    struct ThenKept {
        CConfigTurn& turn;
        ~ThenKept() { turn.RunKept(); }
    } const thenKept{*this};
    step();
    return true;
}

void CConfigTurn::RunKept() noexcept
{
    for (;;) {
        std::function<void()> next;
        {
            CSrwExclusiveGuard guard(m_lock);
            if (m_kept.empty()) {
                m_dwRunner = 0;
                WakeAllConditionVariable(&m_free);
                return;
            }
            next = std::move(m_kept.front());
            m_kept.pop_front();
        }
        GuardedCall(L"CConfigTurn::RunKept", next);
    }
}
