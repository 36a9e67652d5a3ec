// A small debug-log library: a level per module, lines to a file or the console.
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <share.h>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <string>

#include "DebugLogStandin.h"

namespace {
// SRW lock rather than std::shared_mutex, whose MinGW build misbehaves under
// contention. The level read takes no lock while no module has its own level.
class SrwLock {
public:
    // The lower-case names are those that std::unique_lock and std::shared_lock call, so the
    // standard guards work on this class.
    void lock() noexcept { AcquireSRWLockExclusive(&m_lock); }
    void unlock() noexcept { ReleaseSRWLockExclusive(&m_lock); }
    void lock_shared() noexcept { AcquireSRWLockShared(&m_lock); }
    void unlock_shared() noexcept { ReleaseSRWLockShared(&m_lock); }

private:
    SRWLOCK m_lock = SRWLOCK_INIT;
};

struct LogState {
    SrwLock lock;
    std::map<std::wstring, uint32_t> levels;  // under lock
    // While this is false, Log_GetLogLevel answers from defaultLevel without touching the lock or
    // the map.
    std::atomic<bool> hasModuleLevels{false};
    std::atomic<uint32_t> defaultLevel{0};
    bool available = true;
    PFN_LogObserver observer = nullptr;
    void* observerContext = nullptr;
    FILE* file = nullptr;
    bool console = false;
    std::atomic<uint64_t> lines{0};

    // Runs once, inside the first call to State(), so later changes to the environment have no
    // effect. The level is read as decimal, and text without leading digits gives 0.
    LogState()
    {
        wchar_t value[MAX_PATH] = {};
        if (GetEnvironmentVariableW(L"VESK_LOG_LEVEL", value, MAX_PATH))
            defaultLevel = static_cast<uint32_t>(wcstoul(value, nullptr, 10));
        if (GetEnvironmentVariableW(L"VESK_LOG_FILE", value, MAX_PATH))
            Open(value);
    }
    // Outside the constructor the caller must hold the exclusive lock, because this closes a file
    // that Log_Flush may be writing to. A null or empty path, or a file that cannot be opened,
    // leaves no output; lines are then still counted and shown to the observer.
    void Open(const wchar_t* path)
    {
        if (file)
            fclose(file);
        file = nullptr;
        console = path && wcscmp(path, L"-") == 0;
        if (path && *path && !console)
            file = _wfsopen(path, L"a, ccs=UTF-8", _SH_DENYNO);
    }
};

LogState& State()
{
    static LogState state;
    return state;
}

int g_handleTag;
}  // namespace

extern "C" {

VESK_LOG_HANDLE Log_GetDefaultHandle()
{
    return State().available ? &g_handleTag : nullptr;
}

uint32_t Log_GetLogLevel(VESK_LOG_HANDLE handle, const wchar_t* moduleName)
{
    LogState& s = State();
    // The acquire pairs with the release stores in the two level setters, so a reader that sees
    // false after a change of the default also sees the new default.
    if (!s.hasModuleLevels.load(std::memory_order_acquire))
        return s.defaultLevel.load(std::memory_order_relaxed);
    std::shared_lock guard(s.lock);
    if (moduleName) {
        const auto it = s.levels.find(moduleName);
        if (it != s.levels.end())
            return it->second;
    }
    return s.defaultLevel;
}

uint32_t Log_Flush(VESK_LOG_HANDLE handle, const wchar_t* moduleName, uint32_t level, const wchar_t* sourceFile,
                   uint32_t line, const wchar_t* text, uint32_t byteCount)
{
    LogState& s = State();
    // Counted before the lock and whether or not there is an output, so LogStandin_LineCount
    // includes lines that were written nowhere.
    s.lines.fetch_add(1, std::memory_order_relaxed);
    std::unique_lock guard(s.lock);
    // The observer runs under the exclusive lock, so it cannot be swapped in mid-call. It must not
    // log or call a setter that locks, since one thread cannot take an SRW lock twice.
    if (s.observer)
        s.observer(s.observerContext, moduleName, level, sourceFile, line, text, byteCount);
    FILE* out = s.console ? stderr : s.file;
    if (out) {
        SYSTEMTIME now;
        GetLocalTime(&now);
        // The text is bounded by byteCount: 10 bytes give a precision of 5, as wchar_t has two
        // bytes on Windows.
        fwprintf(out, L"%02u:%02u:%02u.%03u [%ls] %u %ls:%u %.*ls\n", now.wHour, now.wMinute, now.wSecond,
                 now.wMilliseconds, moduleName ? moduleName : L"", level, sourceFile ? sourceFile : L"", line,
                 static_cast<int>(byteCount / sizeof(wchar_t)), text ? text : L"");
        fflush(out);
    }
    return 0;
}

void LogStandin_SetLevel(const wchar_t* moduleName, uint32_t level)
{
    LogState& s = State();
    std::unique_lock guard(s.lock);
    s.levels[moduleName ? moduleName : L""] = level;
    s.hasModuleLevels.store(true, std::memory_order_release);
}

void LogStandin_SetDefaultLevel(uint32_t level)
{
    LogState& s = State();
    std::unique_lock guard(s.lock);
    s.defaultLevel = level;
    // A new default also drops the levels of single modules, which would otherwise go on
    // overriding it.
    s.levels.clear();
    s.hasModuleLevels.store(false, std::memory_order_release);
}

// Only decides whether Log_GetDefaultHandle returns a handle or null; a Log_Flush that is called
// anyway still writes.
void LogStandin_SetAvailable(int available)
{
    State().available = available != 0;
}

void LogStandin_SetObserver(PFN_LogObserver observer, void* context)
{
    LogState& s = State();
    std::unique_lock guard(s.lock);
    s.observer = observer;
    s.observerContext = context;
}

void LogStandin_SetFile(const wchar_t* path)
{
    LogState& s = State();
    std::unique_lock guard(s.lock);
    s.Open(path);
}

uint64_t LogStandin_LineCount()
{
    return State().lines.load();
}
}
