#pragma once
// Process exclusions: asks the exception-list plug-in whether a process is an
// exception process, tells the driver to add or drop a process's exclusion
// (through the interface object's own commands), and records the outcome in
// the process information table. The host process and the watch-dog are
// never dropped from the driver's exclusion.
//
// Thread rule: the walks hold the table's upgradeable lock while they ask the
// exception list and the driver; the kernel exclusion count changes only
// atomically. m_lockCreating guards m_mapCreating alone and is never held
// while another lock is taken or anything is called.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "PluginHost.h"
#include "ProcessInfoTable.h"
#include "VeskStatus.h"

// The interface object's call-function operation for the exclusion commands:
// the pid travels as the input value itself, the output is the type mask.
using KernelExclusionCall = std::function<VESKSTATUS(uint32_t functionId, uint32_t pid, uint32_t& eventTypes)>;

// What the exception list answered for one process.
struct ProcessExceptionInfo {
    bool bExcluded = false;
    bool bIncludeSubprocess = false;
    uint32_t dwEventTypes = 0;
    uint32_t dwLevel = 0;
};

// The kernel process exclusions this plug-in holds, one for each process that
// holds one (an entry of the process table with bIsExceptionProc): process-wide.
// It rises when a process comes to hold an exclusion and falls when that
// process ends, leaves the table or loses its exclusion; a change of an
// excluded process's event types leaves it as it is.
int32_t KernelProcessExclusionCount() noexcept;
// Excluded processes ended or left the table: their exclusions went with them.
void NoteExcludedProcessEnded(int32_t processes = 1) noexcept;

class CProcessExclusions {
public:
    CProcessExclusions(PluginInterfaceOrganizer* host, CProcessInfoTable& table, KernelExclusionCall kernelCall,
                       uint32_t ownPid, uint32_t watchDogPid);

    // The host process or the watch-dog (an id of 0 is no watch-dog).
    bool IsPlatformProcess(uint32_t pid) const noexcept;

    // 0xE0FF0001 without the exception list; on failure `info` is untouched.
    VESKSTATUS QueryProcessException(uint32_t pid, uint32_t parentPid, const std::wstring& imagePath, uint32_t scope,
                                     ProcessExceptionInfo& info) const;
    // The level is only logged. bStartsOrEnds: the call gives the process an
    // exclusion or takes its last one away, so an accepted call moves the
    // count; false when it only changes an excluded process's event types.
    VESKSTATUS AddRemoveKernelProcessExclusion(uint32_t pid, uint32_t eventTypes, bool bRemove, uint32_t level,
                                               bool bStartsOrEnds = true);
    // Another part asks to add or remove a process as an exception item; the
    // table and the driver are changed here only when the exception list is
    // missing or refuses.
    void _AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess);

    // A new process's installer handlers run before its table entry exists.
    // While a Creation lives, a table fallback for its pid that finds no entry
    // is kept; EntryIsIn, called once the entry is in, applies the last one
    // kept. The creation ends with either.
    class Creation {
    public:
        Creation(CProcessExclusions& exclusions, uint32_t pid);
        ~Creation();
        Creation(const Creation&) = delete;
        Creation& operator=(const Creation&) = delete;
        void EntryIsIn();

    private:
        CProcessExclusions& m_exclusions;
        const uint32_t m_pid;
    };

    // The exception list changed: every entry is asked again.
    VESKSTATUS OnExceptionItemsAdded();
    VESKSTATUS OnExceptionItemsRemoved();
    VESKSTATUS OnExceptionPatternReloaded();

private:
    enum class Change { Added, Removed, Reloaded };
    VESKSTATUS Reevaluate(const wchar_t* name, Change change);
    void ReevaluateEntry(const ProcessInfoEntry& entry, const CProcessInfoTable::Store& store, Change change);
    bool ApplyTableFallback(bool bAdd, uint32_t pid, bool bIncludeSubprocess);
    // True when the pid's entry is still to come and the request was kept.
    bool DeferUntilCreated(bool bAdd, uint32_t pid, bool bIncludeSubprocess);
    void LogRemovalRefused(uint32_t pid) const;

    struct DeferredFallback {
        bool bAdd = false;
        bool bIncludeSubprocess = false;
    };

    PluginInterfaceOrganizer* const m_pPluginOrg;
    CProcessInfoTable& m_table;
    const KernelExclusionCall m_kernelCall;
    const uint32_t m_dwOwnPid;
    const uint32_t m_dwWatchDogPid;
    std::mutex m_lockCreating;
    std::map<uint32_t, std::optional<DeferredFallback>> m_mapCreating;  // pids being created
};
