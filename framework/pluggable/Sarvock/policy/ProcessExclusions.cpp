#include "ProcessExclusions.h"

#include "ExceptionListRecords.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

std::atomic<int32_t> g_nKernelProcExclusionCount{0};

// Bits of `from` that `minus` does not hold.
constexpr uint32_t Without(uint32_t from, uint32_t minus) noexcept
{
    return from & ~minus;
}

void LogOriginal(const ProcessInfoEntry& entry, const wchar_t* maskName, uint32_t mask)
{
    LOG_INFO << L"Original setting of process id = " << entry.dwPid << L", bIsExceptionProc = "
             << entry.bIsExceptionProc << L", dwExclusionEventType = " << entry.dwExclusionEventType << maskName
             << mask;
}

void StoreAndLog(const CProcessInfoTable::Store& store, const ProcessInfoEntry& updated)
{
    store(updated);
    LOG_INFO << L"New setting of process id = " << updated.dwPid << L", bIsExceptionProc = " << updated.bIsExceptionProc
             << L", dwExclusionEventType = " << updated.dwExclusionEventType;
}

ProcessInfoEntry WithAnswer(const ProcessInfoEntry& entry, const ProcessExceptionInfo& answer)
{
    ProcessInfoEntry updated = entry;
    updated.bIsExceptionProc = answer.bExcluded;
    updated.bIncludeSubprocess = answer.bIncludeSubprocess;
    updated.dwExclusionEventType = answer.dwEventTypes;
    updated.dwExcludeLevel = answer.dwLevel;
    return updated;
}

}  // namespace

int32_t KernelProcessExclusionCount() noexcept
{
    return g_nKernelProcExclusionCount.load();
}

void NoteExcludedProcessEnded(int32_t processes) noexcept
{
    g_nKernelProcExclusionCount.fetch_sub(processes);
}

CProcessExclusions::CProcessExclusions(PluginInterfaceOrganizer* host, CProcessInfoTable& table,
                                       KernelExclusionCall kernelCall, uint32_t ownPid, uint32_t watchDogPid)
    : m_pPluginOrg(host),
      m_table(table),
      m_kernelCall(std::move(kernelCall)),
      m_dwOwnPid(ownPid),
      m_dwWatchDogPid(watchDogPid)
{
}

bool CProcessExclusions::IsPlatformProcess(uint32_t pid) const noexcept
{
    return pid == m_dwOwnPid || (m_dwWatchDogPid != 0 && pid == m_dwWatchDogPid);
}

void CProcessExclusions::LogRemovalRefused(uint32_t pid) const
{
    LOG_ERROR << L"It is not allowed to remove Marrowind.exe or Tallowick.exe out of exclusion list! PID = " << pid;
}

VESKSTATUS CProcessExclusions::QueryProcessException(uint32_t pid, uint32_t parentPid, const std::wstring& imagePath,
                                                     uint32_t scope, ProcessExceptionInfo& info) const
{
    PluginInterfaceClass exceptionList(m_pPluginOrg, ID_INTERFACE_UTIL_EXCEPTION);
    if (!exceptionList.IsAvailable()) {
        LOG_NOTICE << L"UtilException plugin is not ready yet!!";
        return VESK_E_NOT_INITIALIZED;
    }
    ProcessExceptionQuery query{pid, parentPid, scope, EXCEPTION_QUERY_KIND, imagePath.c_str()};
    ProcessExceptionAnswer answer{};
    const VESKSTATUS status = exceptionList.CallFunc(UTIL_EXCEPTION_QUERY_PROCESS, &query, &answer);
    if (Failed(status)) {
        LOG_ERROR << L"Query process (id = " << pid << L") exception to UtilException plugin failed: " << status;
        return status;
    }
    if (answer.ulFlags & EXCEPTION_FLAG_EXCLUDED)
        info.bExcluded = true;
    if (answer.ulFlags & EXCEPTION_FLAG_INCLUDE_SUBPROCESS)
        info.bIncludeSubprocess = true;
    info.dwEventTypes = answer.ulEventTypes;
    info.dwLevel = answer.ulLevel;
    return status;
}

VESKSTATUS CProcessExclusions::AddRemoveKernelProcessExclusion(uint32_t pid, uint32_t eventTypes, bool bRemove,
                                                               uint32_t level, bool bStartsOrEnds)
{
    if (bRemove && IsPlatformProcess(pid)) {
        LogRemovalRefused(pid);
        return VESK_E_INVALID_ARG;
    }
    const uint32_t functionId = bRemove ? NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID_EX
                                        : NOTIFY_ID_ON_ACCESS_ADD_EXCLUSION_PROC_BY_PID_EX;
    uint32_t types = eventTypes;
    const VESKSTATUS status = m_kernelCall ? m_kernelCall(functionId, pid, types) : VESK_E_NOT_INITIALIZED;
    if (Failed(status)) {
        if (bRemove)
            LOG_ERROR << L"Failed to remove process (id = " << pid << L") out of exclusion list! Error Code = "
                      << status;
        else
            LOG_ERROR << L"Failed to add process (id = " << pid << L") into exclusion list! Error Code = " << status
                      << L", kernel proccess exclusion count = "
                      << static_cast<uint32_t>(g_nKernelProcExclusionCount.load());
        return status;
    }
    if (bStartsOrEnds)
        g_nKernelProcExclusionCount.fetch_add(bRemove ? -1 : 1);
    if (bRemove) {
        LOG_INFO << L"Successfully remove process (id = " << pid << L", type = " << eventTypes << L", level = " << level
                 << L") out of exclusion list.";
    } else {
        LOG_INFO << L"Successfully add process (id = " << pid << L", type = " << eventTypes << L", level = " << level
                 << L") into exclusion list.";
    }
    return status;
}

void CProcessExclusions::_AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess)
{
    constexpr const wchar_t* kName = L"CAdapterEventWorkerThreadPoolImpl::_AddRemoveExcludedProc";
    LOG_ENTER(kName) << L" pid = " << pid << L", bIncludeSubprocess = " << bIncludeSubprocess << L", bAdd = " << bAdd;
    PluginInterfaceClass exceptionList(m_pPluginOrg, ID_INTERFACE_UTIL_EXCEPTION);
    if (!bAdd && IsPlatformProcess(pid)) {
        LogRemovalRefused(pid);
    } else {
        bool handled = false;
        if (exceptionList.IsAvailable()) {
            ExceptionItemRequest request{};
            request.ulSize = sizeof request;
            request.ulItemCount = 1;
            request.pItems = &request.item;
            request.item.ulItemKind = 1;
            request.item.ulEventTypes = EXCLUSION_ALL_EVENT_TYPES;
            request.item.bIncludeSubprocess = bIncludeSubprocess ? 1 : 0;
            request.item.ulProcessId = pid;
            const uint32_t functionId = bAdd ? UTIL_EXCEPTION_ADD_ITEMS : UTIL_EXCEPTION_REMOVE_ITEMS;
            const VESKSTATUS status = exceptionList.CallFunc(functionId, &request, nullptr);
            handled = Succeeded(status);
            if (!handled)
                LOG_ERROR << L"utilExceptionInterface.CallFunc(" << L"nFuncId = " << functionId << L") returns error: "
                          << status;
        }
        if (!handled)
            ApplyTableFallback(bAdd, pid, bIncludeSubprocess);
    }
    LOG_LEAVE(kName) << L" pid = " << pid << L", bIncludeSubprocess = " << bIncludeSubprocess;
}

bool CProcessExclusions::ApplyTableFallback(bool bAdd, uint32_t pid, bool bIncludeSubprocess)
{
    bool changed = false;
    const bool found =
        m_table.VisitForUpdate(pid, [&](const ProcessInfoEntry& entry, const CProcessInfoTable::Store& store) {
            LOG_INFO << L"PID = " << pid << L", image path = " << entry.wstrImagePath;
            if (bAdd) {
                if (entry.dwExclusionEventType == EXCLUSION_ALL_EVENT_TYPES)
                    return;
                if (Failed(AddRemoveKernelProcessExclusion(pid, EXCLUSION_ALL_EVENT_TYPES, false, 0,
                                                           !entry.bIsExceptionProc)))
                    return;
                ProcessInfoEntry updated = entry;
                updated.bIncludeSubprocess = bIncludeSubprocess;
                updated.dwExcludeLevel = 0;
                updated.bIsExceptionProc = true;
                updated.dwExclusionEventType = EXCLUSION_ALL_EVENT_TYPES;
                store(updated);
            } else {
                // An exclusion of no event types stays until the process ends,
                // and the count falls then.
                if (entry.dwExclusionEventType == 0 || !entry.bIsExceptionProc)
                    return;
                if (Failed(AddRemoveKernelProcessExclusion(pid, EXCLUSION_ALL_EVENT_TYPES, true, 0)))
                    return;
                ProcessInfoEntry updated = entry;
                updated.bIsExceptionProc = false;
                updated.dwExclusionEventType = 0;
                updated.bIncludeSubprocess = false;
                store(updated);
            }
            changed = true;
        });
    if (!found && !DeferUntilCreated(bAdd, pid, bIncludeSubprocess))
        LOG_ERROR << L"This process doesn't exist! PID = " << pid;
    return changed;
}

bool CProcessExclusions::DeferUntilCreated(bool bAdd, uint32_t pid, bool bIncludeSubprocess)
{
    {
        std::lock_guard guard(m_lockCreating);
        const auto creating = m_mapCreating.find(pid);
        if (creating == m_mapCreating.end())
            return false;
        creating->second = DeferredFallback{bAdd, bIncludeSubprocess};
    }
    LOG_INFO << L"PID = " << pid << L" is being created: the exclusion change waits for its entry, bAdd = " << bAdd;
    return true;
}

CProcessExclusions::Creation::Creation(CProcessExclusions& exclusions, uint32_t pid)
    : m_exclusions(exclusions), m_pid(pid)
{
    std::lock_guard guard(m_exclusions.m_lockCreating);
    m_exclusions.m_mapCreating[pid].reset();
}

CProcessExclusions::Creation::~Creation()
{
    std::lock_guard guard(m_exclusions.m_lockCreating);
    m_exclusions.m_mapCreating.erase(m_pid);
}

void CProcessExclusions::Creation::EntryIsIn()
{
    std::optional<DeferredFallback> deferred;
    {
        std::lock_guard guard(m_exclusions.m_lockCreating);
        if (const auto creating = m_exclusions.m_mapCreating.find(m_pid);
            creating != m_exclusions.m_mapCreating.end()) {
            deferred = creating->second;
            m_exclusions.m_mapCreating.erase(creating);
        }
    }
    if (deferred)
        m_exclusions.ApplyTableFallback(deferred->bAdd, m_pid, deferred->bIncludeSubprocess);
}

VESKSTATUS CProcessExclusions::OnExceptionItemsAdded()
{
    return Reevaluate(L"CAdapterEventWorkerThreadPoolImpl::OnExceptionItemsAdded", Change::Added);
}

VESKSTATUS CProcessExclusions::OnExceptionItemsRemoved()
{
    return Reevaluate(L"CAdapterEventWorkerThreadPoolImpl::OnExceptionItemsRemoved", Change::Removed);
}

VESKSTATUS CProcessExclusions::OnExceptionPatternReloaded()
{
    return Reevaluate(L"CAdapterEventWorkerThreadPoolImpl::OnExceptionPatternReloaded", Change::Reloaded);
}

VESKSTATUS CProcessExclusions::Reevaluate(const wchar_t* name, Change change)
{
    LOG_ENTER(name);
    VESKSTATUS status = VESK_OK;
    if (!PluginInterfaceClass(m_pPluginOrg, ID_INTERFACE_UTIL_EXCEPTION).IsAvailable()) {
        LOG_ERROR << L"UtilException plugin is not ready yet!!";
        status = VESK_E_NOT_INITIALIZED;
    } else {
        m_table.WalkForUpdate([&](const ProcessInfoEntry& entry, const CProcessInfoTable::Store& store) {
            ReevaluateEntry(entry, store, change);
        });
    }
    LOG_LEAVE(name) << L" asStatus = " << status;
    return status;
}

void CProcessExclusions::ReevaluateEntry(const ProcessInfoEntry& entry, const CProcessInfoTable::Store& store,
                                         Change change)
{
    ProcessExceptionInfo answer;
    if (Failed(QueryProcessException(entry.dwPid, 0, entry.wstrImagePath, EXCEPTION_SCOPE_PROCESS, answer))) {
        if (change != Change::Added)
            LOG_FORMAT(LOG_LEVEL_ERROR, L"Query process (id = 0x%x) exception to UtilException plugin failed.",
                       entry.dwPid);
        return;
    }
    // A copy: store() rewrites the entry that `entry` refers to, and both masks
    // and both log lines go by the fields as they stood.
    const ProcessInfoEntry old = entry;  // NOLINT(performance-unnecessary-copy-initialization)
    const uint32_t toAdd = !answer.bExcluded      ? 0
                           : old.bIsExceptionProc ? Without(answer.dwEventTypes, old.dwExclusionEventType)
                                                  : answer.dwEventTypes;
    const uint32_t toRemove = !old.bIsExceptionProc ? 0
                              : answer.bExcluded    ? Without(old.dwExclusionEventType, answer.dwEventTypes)
                                                    : old.dwExclusionEventType;
    ProcessInfoEntry current = old;

    if (change != Change::Added && toRemove != 0) {
        const uint32_t level = change == Change::Removed ? answer.dwLevel : 0;
        LogOriginal(old, L", dwExclusionEventTypeToRemove = ", toRemove);
        if (Succeeded(AddRemoveKernelProcessExclusion(old.dwPid, toRemove, true, level, !answer.bExcluded))) {
            current = WithAnswer(old, answer);
            StoreAndLog(store, current);
        }
    }
    if (change != Change::Removed && toAdd != 0) {
        const uint32_t level = change == Change::Added ? answer.dwLevel : 0;
        LogOriginal(old, L", dwAddedExclusionEventType = ", toAdd);
        if (Succeeded(AddRemoveKernelProcessExclusion(old.dwPid, answer.dwEventTypes, false, level,
                                                      !current.bIsExceptionProc))) {
            current.bIsExceptionProc = true;
            current.dwExclusionEventType = answer.dwEventTypes;
            current.dwExcludeLevel = answer.dwLevel;
            current.bIncludeSubprocess = answer.bIncludeSubprocess;
            StoreAndLog(store, current);
        }
    }
}
