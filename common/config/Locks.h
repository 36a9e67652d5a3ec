#pragma once
// The program's basic lock (a recursive critical section), its scoped guard,
// the scoped holds of a slim reader/writer lock, and the guards behind
// process-wide singletons.
#include <windows.h>

#include <cstdint>
#include <cwchar>

class CLockEvent {
public:
    CLockEvent() noexcept { InitializeCriticalSection(&m_cs); }
    virtual ~CLockEvent() { DeleteCriticalSection(&m_cs); }
    CLockEvent(const CLockEvent&) = delete;
    CLockEvent& operator=(const CLockEvent&) = delete;

    void Enter() noexcept { EnterCriticalSection(&m_cs); }
    bool TryEnter() noexcept { return TryEnterCriticalSection(&m_cs) != FALSE; }
    void Leave() noexcept { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

class CLockEventGuard {
public:
    explicit CLockEventGuard(CLockEvent& lock) noexcept : m_pLock(&lock) { m_pLock->Enter(); }
    ~CLockEventGuard() { m_pLock->Leave(); }
    CLockEventGuard(const CLockEventGuard&) = delete;
    CLockEventGuard& operator=(const CLockEventGuard&) = delete;

private:
    CLockEvent* m_pLock;
};

// Scoped holds of an SRW lock: the lock is given back on every way out,
// an exception included.
class CSrwExclusiveGuard {
public:
    explicit CSrwExclusiveGuard(SRWLOCK& lock) noexcept : m_lock(lock) { AcquireSRWLockExclusive(&m_lock); }
    ~CSrwExclusiveGuard() { ReleaseSRWLockExclusive(&m_lock); }
    CSrwExclusiveGuard(const CSrwExclusiveGuard&) = delete;
    CSrwExclusiveGuard& operator=(const CSrwExclusiveGuard&) = delete;

private:
    SRWLOCK& m_lock;
};

class CSrwSharedGuard {
public:
    explicit CSrwSharedGuard(SRWLOCK& lock) noexcept : m_lock(lock) { AcquireSRWLockShared(&m_lock); }
    ~CSrwSharedGuard() { ReleaseSRWLockShared(&m_lock); }
    CSrwSharedGuard(const CSrwSharedGuard&) = delete;
    CSrwSharedGuard& operator=(const CSrwSharedGuard&) = delete;

private:
    SRWLOCK& m_lock;
};

namespace UTIL {

class CNonCopyable {
public:
    CNonCopyable() = default;
    virtual ~CNonCopyable() = default;
    CNonCopyable(const CNonCopyable&) = delete;
    CNonCopyable& operator=(const CNonCopyable&) = delete;
};

// One static instance guards the creation of one singleton.
class CSingletonLocker : public CNonCopyable {
public:
    CSingletonLocker() noexcept { InitializeCriticalSection(&m_cs); }
    ~CSingletonLocker() override { DeleteCriticalSection(&m_cs); }

    void Enter() noexcept { EnterCriticalSection(&m_cs); }
    void Leave() noexcept { LeaveCriticalSection(&m_cs); }

private:
    CRITICAL_SECTION m_cs;
};

class CAutoSingletonLocker : public CNonCopyable {
public:
    explicit CAutoSingletonLocker(CSingletonLocker& locker) noexcept : m_pLocker(&locker) { m_pLocker->Enter(); }
    ~CAutoSingletonLocker() override { m_pLocker->Leave(); }

private:
    CSingletonLocker* m_pLocker;
};

}  // namespace UTIL

// The first backslash of a terminated wide path, or null.
inline const wchar_t* FindPathSeparator(const wchar_t* path) noexcept
{
    return path ? std::wcschr(path, L'\\') : nullptr;
}
