/*
 * Answers the plug-in's calls to three host services from one set of records that a scene fills
 * beforehand and reads afterwards. Install empties the records and puts the three handlers behind
 * their keys; the handlers then run on whatever thread calls them, under the records' lock.
 * Changes to the exception list are noted as owed and reach the plug-in when the scene calls
 * Announce, which gives the scene control over when the plug-in hears of them.
 */
#include "SceneNeighbours.h"

#include <cwctype>
#include <map>
#include <mutex>
#include <set>
#include <string_view>

#include "ExceptionListRecords.h"
#include "FileReputation.h"
#include "HostRecords.h"
#include "SysInfoRecords.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace SceneNeighbours {
namespace {

struct Records {
    std::mutex lock;
    std::set<uint32_t> excepted;
    std::vector<ExceptionQuery> queries;
    // Flags, not counts: several additions between two calls of Announce make one announcement.
    bool bAdded = false;  // announcements owed
    bool bRemoved = false;
    std::map<std::wstring, uint64_t> sizes;
    std::set<std::wstring> unvouched;
    std::vector<std::wstring> networkPaths;
};

Records& TheRecords()
{
    // A local static is initialised once even when threads race for it. The object is not
    // destroyed at exit, so a late caller still finds a valid mutex.
    static Records* records = new Records();  // reached by plug-in threads until the process ends
    return *records;
}

VESKSTATUS ExceptionList(void*, uint32_t functionId, void* in, void* out)
{
    Records& records = TheRecords();
    std::lock_guard guard(records.lock);
    switch (functionId) {
        case UTIL_EXCEPTION_QUERY_PROCESS: {
            if (!in || !out)
                return VESK_E_INVALID_ARG;
            const auto& query = *static_cast<const ProcessExceptionQuery*>(in);
            // The path is copied because the record outlives the call, while the query's string
            // belongs to the caller.
            records.queries.push_back({query.ulProcessId, query.ulParentProcessId, query.ulScope, query.ulKind,
                                       query.pwszImagePath ? query.pwszImagePath : L"(null)"});
            auto& answer = *static_cast<ProcessExceptionAnswer*>(out);
            // For a process not on the list the answer is left untouched, so the caller's initial
            // values stand and the status is still VESK_OK.
            if (records.excepted.count(query.ulProcessId)) {
                answer.ulFlags = EXCEPTION_FLAG_EXCLUDED;
                answer.ulEventTypes = EXCLUSION_ALL_EVENT_TYPES;
            }
            return VESK_OK;
        }
        case UTIL_EXCEPTION_ADD_ITEMS:
        case UTIL_EXCEPTION_REMOVE_ITEMS: {
            if (!in)
                return VESK_E_INVALID_ARG;
            const auto& request = *static_cast<const ExceptionItemRequest*>(in);
            const uint32_t pid = request.item.ulProcessId;
            // insert and erase tell whether the list really changed: adding 2400 twice owes one
            // announcement, and removing an unlisted pid owes none. The |= keeps an announcement
            // that is already owed.
            if (functionId == UTIL_EXCEPTION_ADD_ITEMS)
                records.bAdded |= records.excepted.insert(pid).second;
            else
                records.bRemoved |= records.excepted.erase(pid) != 0;
            return VESK_OK;
        }
        default:
            return VESK_E_NOT_SUPPORTED;
    }
}

// Whatever is not "X:\..." behind at most one device or NT prefix may name
// another machine. Under the records' lock.
void NoteIfNetworkPath(Records& records, const wchar_t* path)
{
    // A null path becomes an empty text, which is not a drive path, and is noted as "(null)".
    std::wstring_view text(path ? path : L"");
    for (const std::wstring_view prefix : {L"\\\\?\\", L"\\\\.\\", L"\\??\\"})
        if (text.starts_with(prefix)) {
            // One prefix at most is taken off. "\\?\C:\a.txt" becomes "C:\a.txt" and passes as a
            // drive path; "\\?\UNC\server\share" becomes "UNC\server\share" and is noted.
            text.remove_prefix(prefix.size());
            break;
        }
    const bool drive = text.size() >= 3 && iswalpha(text[0]) && text[1] == L':' && text[2] == L'\\';
    // A drive path with a "\..\" step is noted as well. The entry is the path as it was asked for,
    // prefix included.
    if (!drive || text.find(L"\\..\\") != std::wstring_view::npos)
        records.networkPaths.emplace_back(path ? path : L"(null)");
}

VESKSTATUS WhiteListEngine(void*, uint32_t functionId, void* in, void* out)
{
    if (functionId != WHITELIST_FUNC_QUERY || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    const auto& query = *static_cast<const WhiteListQueryInput*>(in);
    auto& answer = *static_cast<WhiteListQueryOutput*>(out);
    Records& records = TheRecords();
    std::lock_guard guard(records.lock);
    answer.iQueryStatus = 0;
    // Noted before the result pointer is looked at, so a query without room for a result still
    // leaves its trace.
    if (query.pItem)
        NoteIfNetworkPath(records, query.pItem->wszPath);
    // The match is exact, letter case included: a path spelled differently from the one given to
    // SetUnvouched counts as vouched for.
    if (query.pItem && answer.pResult)
        static_cast<WhiteListResult*>(answer.pResult)->uiInWhiteList =
            records.unvouched.count(query.pItem->wszPath) ? 0 : 1;
    return VESK_OK;
}

VESKSTATUS SystemInformation(void*, uint32_t functionId, void* in, void* out)
{
    // Accepted without doing anything, since no process is held here.
    if (functionId == SYSINFO_CMD_RESUME_MONITORED_PROCESSES)
        return VESK_OK;
    if (functionId != SYSINFO_FUNC_FILE_INFO || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    const auto& query = *static_cast<const FileInfoQuery*>(in);
    Records& records = TheRecords();
    std::lock_guard guard(records.lock);
    NoteIfNetworkPath(records, query.pwszPath);
    const auto size = records.sizes.find(query.pwszPath ? query.pwszPath : L"");
    // A size is given for paths set through SetFileSize, and for the size-only query; any other
    // file query is refused, not answered with zero.
    if (size == records.sizes.end() || query.uiWhat != FILE_INFO_QUERY_SIZE_ONLY)
        return VESK_E_NOT_SUPPORTED;
    static_cast<FileInfoResult*>(out)->ullFileSize = size->second;
    return VESK_OK;
}

// The event names no process: its data handle is created without content. The handle has to live
// until the plug-in returns from the call, so it is destroyed after that.
void Deliver(const HostStandinPlugin& plugin, ICommonPluginInterface* object, uint32_t eventId)
{
    EventNotifyRecord record{};
    record.uiEventId = eventId;
    VESK_Msg_CreateDataHandle(0, &record.hEvent);
    plugin.pfCallFunc(object, NOTIFY_ID_DISPATCH_EVENT, &record, nullptr);
    VESK_Msg_DestroyDataHandle(&record.hEvent);
}

}  // namespace

void Install()
{
    Records& records = TheRecords();
    {
        // The lock covers the clearing alone and is free again before the host is called to
        // register the handlers.
        std::lock_guard guard(records.lock);
        records.excepted.clear();
        records.queries.clear();
        records.bAdded = records.bRemoved = false;
        records.sizes.clear();
        records.unvouched.clear();
        records.networkPaths.clear();
    }
    // No context is passed: the handlers ignore their first parameter and reach the records
    // through TheRecords.
    HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_UTIL_EXCEPTION), ExceptionList, nullptr);
    HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_WHITELIST_ENGINE), WhiteListEngine, nullptr);
    HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO), SystemInformation, nullptr);
}

void SetFileSize(const std::wstring& path, uint64_t size)
{
    Records& records = TheRecords();
    std::lock_guard guard(records.lock);
    records.sizes[path] = size;
}

void SetUnvouched(const std::wstring& path)
{
    Records& records = TheRecords();
    std::lock_guard guard(records.lock);
    records.unvouched.insert(path);
}

std::vector<std::wstring> NetworkPathsAsked()
{
    Records& records = TheRecords();
    std::lock_guard guard(records.lock);
    // Returned as a copy made under the lock, so the caller can walk it while plug-in threads add
    // more.
    return records.networkPaths;
}

std::vector<ExceptionQuery> ExceptionQueries()
{
    Records& records = TheRecords();
    std::lock_guard guard(records.lock);
    return records.queries;
}

// This is the list's view. What the driver holds is a separate state, asked for through
// QxStandin_IsExcludedPid.
bool IsExcepted(uint32_t pid)
{
    Records& records = TheRecords();
    std::lock_guard guard(records.lock);
    return records.excepted.count(pid) != 0;
}

void Announce(const HostStandinPlugin& plugin, ICommonPluginInterface* object)
{
    bool added = false;
    bool removed = false;
    {
        Records& records = TheRecords();
        std::lock_guard guard(records.lock);
        // Swapping with false takes the debt and clears it in one step. A change made while the
        // plug-in handles the delivery is owed to the next call. The lock must be free by then:
        // std::mutex is not recursive, and a query from this thread would need it again.
        std::swap(added, records.bAdded);
        std::swap(removed, records.bRemoved);
    }
    // Outside the lock: the plug-in asks the list again while it handles them.
    if (added)
        Deliver(plugin, object, VESK_EVENT_ID_EXCEPTION_ITEMS_ADDED);
    if (removed)
        Deliver(plugin, object, VESK_EVENT_ID_EXCEPTION_ITEMS_REMOVED);
}

}  // namespace SceneNeighbours
