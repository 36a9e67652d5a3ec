#include "ProductProtectionManager.h"

#include <cwctype>
#include <mutex>
#include <shared_mutex>

#include "BraskSysEvtHelper.h"
#include "LogLine.h"
#include "PathEnvironment.h"
#include "VeskEventIds.h"

namespace {

constexpr uint32_t PROCESS_OPERATION_CREATE = 8;
constexpr uint32_t PROCESS_OPERATION_TERMINATE = 9;

// One process-id item; the flat removal list has room for exactly one.
struct SinglePidList {
    explicit SinglePidList(uint32_t pid) noexcept
    {
        list.Count = 1;
        list.Items[0].Type = PROTECTED_ITEM_PID;
        list.Items[0].Pid = pid;
    }
    ProtectedItemList list{};
};
static_assert(sizeof(SinglePidList) == ProtectedItemListSize(1));

// A process event's image as the patterns compare it: null counts as empty.
std::wstring PlainImagePath(const wchar_t* image)
{
    std::wstring path = image ? image : L"";
    for (wchar_t& c : path)
        c = static_cast<wchar_t>(std::towlower(c));
    if (!path.empty())
        ExpandPathEnvironment(path);
    return path;
}

}  // namespace

VESKSTATUS CProductProtectionManager::ApplyPidToProcessProtection(uint32_t pid, CBraskSysEvtHelper& driver)
{
    ProtectedItem item{};
    item.Type = PROTECTED_ITEM_PID;
    item.Pid = pid;
    const VESKSTATUS status = driver.AddProtectedItems(std::vector<ProtectedItem>{item});
    LOG_INFO << L"CProductProtectionManager::ApplyPidToProcessProtection" << L"Add process PID = " << pid
             << L" to process protected items";
    std::unique_lock guard(m_pidLock);
    m_setProtectedPids.insert(pid);
    return status;
}

VESKSTATUS CProductProtectionManager::RemovePidFromProcessProtection(uint32_t pid, CBraskSysEvtHelper& driver)
{
    const SinglePidList removal(pid);
    const VESKSTATUS status = driver.RemoveProtectedItems(&removal.list);
    LOG_INFO << L"CProductProtectionManager::RemovePidFromProcessProtection" << L"Remove process PID = " << pid
             << L" from process protected items";
    std::unique_lock guard(m_pidLock);
    m_setProtectedPids.erase(pid);
    return status;
}

VESKSTATUS CProductProtectionManager::RemoveAllFromProcessProtection(CBraskSysEvtHelper& driver)
{
    VESKSTATUS status = VESK_OK;
    std::unique_lock guard(m_pidLock);
    for (const uint32_t pid : m_setProtectedPids) {
        const SinglePidList removal(pid);
        status = driver.RemoveProtectedItems(&removal.list);
        LOG_INFO << L"CProductProtectionManager::RemoveAllFromProcessProtection" << L"Remove process PID = " << pid
                 << L" from process protected items, status = " << status;
    }
    m_setProtectedPids.clear();
    return status;
}

bool CProductProtectionManager::UpdateProcessProtection(const EVENT_REPORT* event, CBraskSysEvtHelper& driver)
{
    if (!IsProtectionEnabled())
        return true;
    if (!event)
        return false;
    if (event->ulEventType != VESK_EVENT_ID_PROCESS || (event->ulEventFlags & EVENT_FLAG_BUFFERED))
        return true;
    const uint32_t operation = event->process.ulOperation;
    if (operation != PROCESS_OPERATION_CREATE && operation != PROCESS_OPERATION_TERMINATE)
        return true;
    if (!IsProtectedProcess(PlainImagePath(event->process.image)))
        return true;
    const uint32_t pid = event->process.ObjectProcId;
    const VESKSTATUS status = operation == PROCESS_OPERATION_CREATE ? ApplyPidToProcessProtection(pid, driver)
                                                                    : RemovePidFromProcessProtection(pid, driver);
    return Succeeded(status);
}

VESKSTATUS CProductProtectionManager::ApplyIfProtectedProcess(uint32_t pid, const std::wstring& imagePath,
                                                              CBraskSysEvtHelper& driver)
{
    if (!IsProtectionEnabled() || !IsProtectedProcess(imagePath))
        return VESK_OK;
    return ApplyPidToProcessProtection(pid, driver);
}

void CProductProtectionManager::ReapplyProcessProtection(IProcessTableView& table, CBraskSysEvtHelper& driver)
{
    table.ForEachProcess(
        [&](uint32_t pid, const std::wstring& imagePath) { ApplyIfProtectedProcess(pid, imagePath, driver); });
}

void CProductProtectionManager::GetProtectedProcessPaths(std::vector<std::wstring>& paths) const
{
    paths.clear();
    if (IsProtectionEnabled())
        paths = ProtectedProcessPaths();
}

std::set<uint32_t> CProductProtectionManager::ProtectedPids() const
{
    std::shared_lock guard(m_pidLock);
    return m_setProtectedPids;
}
