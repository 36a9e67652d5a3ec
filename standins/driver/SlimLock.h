#pragma once
// A lock and a condition for the stand-ins' state, usable with the standard
// guards (std::lock_guard, std::unique_lock, std::shared_lock).
#include <windows.h>

#include <chrono>
#include <mutex>

// The stand-ins' lock: the system's slim lock. The C++ library's mutex of this
// toolchain waits on a kernel event whenever it is contended, and under load
// that wait, not the adapter, was the longest step of an event's road.
class SlimLock {
public:
    void lock() noexcept { AcquireSRWLockExclusive(&m_lock); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&m_lock); }
    bool try_lock() noexcept { return TryAcquireSRWLockExclusive(&m_lock) != FALSE; }
    // Readers side by side (std::shared_lock).
    void lock_shared() noexcept { AcquireSRWLockShared(&m_lock); }
    void unlock_shared() noexcept { ReleaseSRWLockShared(&m_lock); }
    SRWLOCK* Native() noexcept { return &m_lock; }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

using SlimGuard = std::unique_lock<SlimLock>;

// A condition over that lock, with the waits the stand-ins use.
class SlimCondition {
public:
    template <typename Ready>
    void wait(SlimGuard& guard, Ready ready)
    {
        while (!ready())
            Sleep(guard, INFINITE);
    }
    // False when the time ran out before `ready` held.
    template <typename Rep, typename Period, typename Ready>
    bool wait_for(SlimGuard& guard, std::chrono::duration<Rep, Period> timeout, Ready ready)
    {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(timeout).count();
        const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(ms > 0 ? ms : 0);
        while (!ready()) {
            const ULONGLONG now = GetTickCount64();
            if (now >= deadline)
                return false;
            Sleep(guard, static_cast<DWORD>(deadline - now));
        }
        return true;
    }
    void notify_one() noexcept { WakeConditionVariable(&m_condition); }
    void notify_all() noexcept { WakeAllConditionVariable(&m_condition); }

private:
    void Sleep(SlimGuard& guard, DWORD ms) noexcept
    {
        SleepConditionVariableSRW(&m_condition, guard.mutex()->Native(), ms, 0);
    }

    CONDITION_VARIABLE m_condition = CONDITION_VARIABLE_INIT;
};
