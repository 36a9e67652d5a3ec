// Process create and terminate events: the registered-process notice, the
// service process sets and the process table with its exclusions.
#include <string_view>

#include "BraskTrie.h"
#include "EventTraceScope.h"
#include "ExceptionListRecords.h"
#include "LogLine.h"
#include "PathEnvironment.h"
#include "PluginInterfaceClass.h"
#include "ProcessPolicy.h"
#include "SystemStateMessages.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

constexpr uint32_t PROCESS_OPERATION_CREATE = 8;
constexpr uint32_t PROCESS_OPERATION_TERMINATE = 9;
constexpr uint32_t PROCESS_IS_WSL = 0x1;  // of the low byte
constexpr uint32_t MAX_INHERITED_LEVEL = 10;

bool IsProcessEvent(const EVENT_REPORT& event) noexcept
{
    return event.ulEventType == VESK_EVENT_ID_PROCESS;
}

bool IsBuffered(const EVENT_REPORT& event) noexcept
{
    return (event.ulEventFlags & EVENT_FLAG_BUFFERED) != 0;
}

// A null string from the driver counts as empty.
const wchar_t* OrEmpty(const wchar_t* text) noexcept
{
    return text ? text : L"";
}

// The image path expanded, as the service sets hold theirs.
std::wstring LowerExpandedImage(const EVENT_REPORT& event)
{
    std::wstring path = BraskTrie::FoldAsciiCopy(OrEmpty(event.process.image));
    ExpandPathEnvironment(path);
    return path;
}

// A configured document application starts: the open-document busy state is
// entered, and a task ends it after the configured interval.
void EnterOpenDocumentBusyState(PluginInterfaceOrganizer* host, const wchar_t* image, IProcessEventHooks& hooks)
{
    if (!hooks.HasOpenDocumentApps())
        return;
    std::wstring_view name(image);
    if (const size_t slash = name.rfind(L'\\'); slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);
    const std::wstring lowerName = BraskTrie::FoldAsciiCopy(name);
    uint32_t intervalSec = 0;
    if (!hooks.IsOpenDocumentApp(lowerName, intervalSec))
        return;
    LOG_INFO << L"Open Doc app matched: " << lowerName << L". Signal enter VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP";
    hooks.EnteringBusyState(VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP);
    // Without the task manager nothing ends the state but the next announcement.
    PluginInterfaceClass taskManager(host, ID_INTERFACE_TASK_MANAGER);
    if (!taskManager.IsAvailable())
        return;
    CScheduledTask task(NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE, RelativeDueTime(intervalSec));
    task.Data().PutWString(MSG_ITEM_TASK_APP_NAME, lowerName);
    if (const VESKSTATUS status = taskManager.CallFunc(NOTIFY_ID_ADD_SCHEDULED_TASK, task.Request(), nullptr);
        Failed(status))
        LOG_ERROR << L"Failed to add task NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE. nRet" << status;
    else
        LOG_INFO << L"Added a NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE task. Delay time (seconds): " << intervalSec;
}

}  // namespace

bool CProcessPolicy::NotifyRegisteredProcessTermination(const EVENT_REPORT* event)
{
    if (!event) {
        LOG_ERROR << L"PEVENT_REPORT is NULL.";
        return false;
    }
    if (!IsProcessEvent(*event) || event->process.ulOperation != PROCESS_OPERATION_TERMINATE)
        return true;
    uint32_t pid = event->process.ObjectProcId;
    if (!m_registeredPids.Contains(pid))
        return true;
    PluginInterfaceClass commandManager(m_pPluginOrg, ID_INTERFACE_COMMAND_MANAGER);
    if (!commandManager.IsAvailable() ||
        Failed(commandManager.CallFunc(CMD_MGR_REGISTERED_PROCESS_ENDED, &pid, nullptr)))
        LOG_FORMAT(LOG_LEVEL_ERROR, L"Send process (id = %d) termination event to command manager failed.", pid);
    return true;
}

bool CProcessPolicy::UpdateServicesExclusionList(const EVENT_REPORT* event)
{
    if (!event)
        return false;
    if (!IsProcessEvent(*event) || IsBuffered(*event))
        return true;
    const uint32_t pid = event->process.ObjectProcId;
    switch (event->process.ulOperation) {
        case PROCESS_OPERATION_CREATE:
            // A reused id must not keep the standing of the process that had it.
            m_systemProcesses.Forget(pid);
            m_systemProcesses.OnProcessStarted(pid, LowerExpandedImage(*event));
            break;
        case PROCESS_OPERATION_TERMINATE:
            m_systemProcesses.Forget(pid);
            break;
        default:
            break;
    }
    return true;
}

bool CProcessPolicy::ExcludeFriendProcess(AskEvent& slot, const EVENT_REPORT* event, IProcessEventHooks& hooks)
{
    if (!event)
        return false;
    if (!IsProcessEvent(*event))
        return true;
    EventTraceScope trace(L"Log Sarvock ExcludeFriendProcess", reinterpret_cast<uintptr_t>(&slot), SARVOCK_INTERFACE_ID,
                          TRACE_ID_EXCLUDE_FRIEND_PROCESS);
    const uint32_t pid = event->process.ObjectProcId;
    if (IsBuffered(*event)) {
        LOG_INFO << L"BOOT_UP process event: skip this boot-up event. process pid = " << pid << L", parent pid = "
                 << event->ulProcessId << L", ProcessEvent.ulOperation = " << event->process.ulOperation;
        return true;
    }
    switch (event->process.ulOperation) {
        case PROCESS_OPERATION_CREATE:
            return OnProcessCreated(slot, *event, hooks);
        case PROCESS_OPERATION_TERMINATE:
            OnProcessTerminated(*event, hooks);
            return true;
        default:
            return true;
    }
}

bool CProcessPolicy::OnProcessCreated(AskEvent& slot, const EVENT_REPORT& event, IProcessEventHooks& hooks)
{
    bool result = true;
    const uint32_t pid = event.process.ObjectProcId;
    const uint32_t parentPid = event.ulProcessId;
    const wchar_t* commandLine = event.process.pwszCommandLine;
    std::wstring expandedPath = OrEmpty(event.process.image);
    ExpandPathEnvironment(expandedPath);
    const std::wstring lowerPath = BraskTrie::FoldAsciiCopy(expandedPath);
    LOG_INFO << L"QxCreateProcessNotification, parent pid = " << parentPid << L", object pid = " << pid
             << L", wstrImagePath = " << lowerPath;

    if (!DropStaleEntry(pid))
        result = false;
    m_predefinedTrustedProcs.RemoveExcludedProcess(pid);
    m_predefinedSkippedProcs.RemoveExcludedProcess(pid);
    m_predefinedTrustedProcs.AddExcludedProcess(pid, lowerPath.c_str(), nullptr);
    m_predefinedSkippedProcs.AddExcludedProcess(pid, lowerPath.c_str(), commandLine);

    // The handlers may exclude the process on the table fallback before its
    // entry exists: that waits until the entry is in.
    CProcessExclusions::Creation creation(m_exclusions, pid);
    if (m_predefinedSkippedProcs.IsMsiExecProcess(pid))
        hooks.HandleMsiOnCreate(slot, parentPid, pid, lowerPath, commandLine);
    else
        hooks.HandleNonMsiOnCreate(slot, pid, parentPid, expandedPath, commandLine);
    EnterOpenDocumentBusyState(m_pPluginOrg, OrEmpty(event.process.image), hooks);

    ProcessInfoEntry entry;
    entry.dwPid = pid;
    entry.wstrImagePath = lowerPath;
    const ProcessExceptionInfo decision = DecideException(event, expandedPath, lowerPath, hooks.IsDropWSLEventOn());
    if (decision.bExcluded) {
        if (Succeeded(
                m_exclusions.AddRemoveKernelProcessExclusion(pid, decision.dwEventTypes, false, decision.dwLevel))) {
            entry.bIsExceptionProc = true;
            entry.bIncludeSubprocess = decision.bIncludeSubprocess;
            entry.dwExcludeLevel = decision.dwLevel;
            entry.dwExclusionEventType = decision.dwEventTypes;
        } else {
            result = false;
        }
    }
    InsertEntry(entry);
    creation.EntryIsIn();
    return result;
}

bool CProcessPolicy::DropStaleEntry(uint32_t pid)
{
    // The id was reused before its end was seen: the stale entry goes first.
    const std::optional<ProcessInfoEntry> stale = m_processTable.Erase(pid);
    if (!stale)
        return true;
    LOG_NOTICE << L"This process already exists!! Erase this process. PID = " << pid << L", Image Path = "
               << stale->wstrImagePath << L", dwExclusionEventType = " << stale->dwExclusionEventType;
    if (!stale->bIsExceptionProc)
        return true;
    // An exclusion of no event types asks nothing of the driver to end.
    if (stale->dwExclusionEventType == 0) {
        NoteExcludedProcessEnded();
        return true;
    }
    if (Succeeded(m_exclusions.AddRemoveKernelProcessExclusion(pid, stale->dwExclusionEventType, true, 0)))
        return true;
    // Refused by the driver, the entry has still left the table, and with it its share of the count.
    NoteExcludedProcessEnded();
    return false;
}

void CProcessPolicy::InsertEntry(const ProcessInfoEntry& entry)
{
    if (m_processTable.Insert(entry))
        return;
    LOG_ERROR << L" Failed to insert this process. PID = " << entry.dwPid;
    // The entry that won holds what the driver keeps for this id; the one
    // refused takes its share of the count with it.
    if (entry.bIsExceptionProc)
        NoteExcludedProcessEnded();
}

void CProcessPolicy::ExcludeImagelessWslProcess(uint32_t pid)
{
    DropStaleEntry(pid);
    if (Failed(m_exclusions.AddRemoveKernelProcessExclusion(pid, EXCLUSION_ALL_EVENT_TYPES, false, 0)))
        return;
    // Its entry is what lowers the count again when the process ends.
    ProcessInfoEntry entry;
    entry.dwPid = pid;
    entry.bIsExceptionProc = true;
    entry.bIncludeSubprocess = true;
    entry.dwExclusionEventType = EXCLUSION_ALL_EVENT_TYPES;
    InsertEntry(entry);
}

ProcessExceptionInfo CProcessPolicy::DecideException(const EVENT_REPORT& event, const std::wstring& expandedPath,
                                                     const std::wstring& lowerPath, bool bDropWSLEvent) const
{
    const uint32_t pid = event.process.ObjectProcId;
    const uint32_t parentPid = event.ulProcessId;
    ProcessExceptionInfo decision;
    if (bDropWSLEvent && (event.process.IsWSL & 0xFF & PROCESS_IS_WSL) != 0) {
        LOG_DETAIL << L"Drop WSL event. Pid = " << pid;
        decision.bExcluded = true;
        decision.bIncludeSubprocess = true;
        decision.dwEventTypes = EXCLUSION_ALL_EVENT_TYPES;
        return decision;
    }
    ProcessExceptionInfo answer;
    if (Succeeded(m_exclusions.QueryProcessException(pid, parentPid, expandedPath, EXCEPTION_SCOPE_PROCESS, answer)))
        return answer;

    const std::optional<ProcessInfoEntry> parent = m_processTable.Find(parentPid);
    if (!parent) {
        LOG_ERROR << L"Cannot find the parent process (id = " << parentPid << L") in the process info table!";
        return decision;
    }
    const bool bInherits =
        m_exclusions.IsPlatformProcess(parentPid) ||
        (parent->bIsExceptionProc && parent->bIncludeSubprocess && parent->dwExcludeLevel < MAX_INHERITED_LEVEL);
    if (bInherits) {
        decision.bExcluded = true;
        decision.bIncludeSubprocess = true;
        decision.dwLevel = parent->dwExcludeLevel + 1;
        decision.dwEventTypes = parent->dwExclusionEventType;
        LOG_INFO << L"Insert an exception process. pid: " << pid << L", Parent PID = " << parentPid
                 << L", Image Path = " << lowerPath << L", dwExcludeLevel = " << decision.dwLevel;
    }
    return decision;
}

void CProcessPolicy::OnProcessTerminated(const EVENT_REPORT& event, IProcessEventHooks& hooks)
{
    const uint32_t pid = event.process.ObjectProcId;
    LOG_INFO << L"QxTerminateProcessNotification, parent pid = " << event.ulProcessId << L", object pid = " << pid;
    // The driver's exclusion ends with the process: only the count follows.
    if (const std::optional<ProcessInfoEntry> ended = m_processTable.Erase(pid); ended && ended->bIsExceptionProc) {
        NoteExcludedProcessEnded();
        LOG_INFO << L"Successfully remove process (id = " << pid << L") out of exclusion list.";
    }
    if (m_predefinedSkippedProcs.IsMsiExecProcess(pid))
        hooks.HandleMsiOnTerminate(pid);
    else
        hooks.HandleNonMsiOnTerminate(pid);
    m_predefinedTrustedProcs.RemoveExcludedProcess(pid);
    m_predefinedSkippedProcs.RemoveExcludedProcess(pid);
}
