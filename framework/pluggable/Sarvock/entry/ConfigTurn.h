#pragma once
// The configuration load and its changes run one at a time, with no lock held
// while one runs: both call the host (the repository's exchange and write-back,
// the crash-loop prevention, the pool), and the host may deliver a change from
// inside such a call, on the same thread or on another that it waits for. A
// step that arrives while another runs is kept, and the thread that runs the
// current step runs the kept ones after it, in their order, each once.
#include <windows.h>

#include <deque>
#include <functional>

class CConfigTurn {
public:
    CConfigTurn() = default;
    CConfigTurn(const CConfigTurn&) = delete;
    CConfigTurn& operator=(const CConfigTurn&) = delete;

    // Runs `step`, then every step kept meanwhile, when none runs; keeps it
    // for the running one otherwise and answers false.
    bool RunOrKeep(std::function<void()> step);
    // Waits for another thread's step to end, then runs as RunOrKeep. On the
    // thread of the running step, it is kept (waiting would never end).
    bool RunWhenFree(std::function<void()> step);

private:
    bool Run(std::function<void()> step, bool bWait);
    void RunKept() noexcept;

    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_free = CONDITION_VARIABLE_INIT;  // signalled when no step runs
    DWORD m_dwRunner = 0;                                 // the thread of the running step; under m_lock
    std::deque<std::function<void()>> m_kept;             // under m_lock
};
