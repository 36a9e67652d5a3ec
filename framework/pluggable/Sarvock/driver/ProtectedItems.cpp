// Protected items: lists handed to the driver after every item was checked;
// a removal may not touch the default items that start-up recorded.
#include <cwchar>
#include <cwctype>
#include <memory>

#include "BraskSysEvtHelper.h"
#include "LogLine.h"

namespace {

// The entry is a prefix of the path, letter case ignored.
bool StartsWithNoCase(const wchar_t* path, const std::wstring& entry)
{
    for (size_t i = 0; i < entry.size(); ++i) {
        if (path[i] == L'\0' || std::towlower(path[i]) != std::towlower(entry[i]))
            return false;
    }
    return true;
}

bool IsDefaultPath(const std::set<std::wstring>& defaults, const wchar_t* path)
{
    for (const std::wstring& entry : defaults)
        if (StartsWithNoCase(path, entry))
            return true;
    return false;
}

}  // namespace

VESKSTATUS CBraskSysEvtHelper::SaveDefaultProtectedItems(const std::vector<ProtectedItem>& items)
{
    if (items.empty())
        return VESK_E_INVALID_ARG;
    for (const ProtectedItem& item : items) {
        if (item.Type == PROTECTED_ITEM_PID) {
            if (item.Pid)
                m_setDefaultProtectedPids.insert(static_cast<uint32_t>(item.Pid));
            continue;
        }
        if (!item.pwszPath || !*item.pwszPath)
            continue;
        if (item.Type == PROTECTED_ITEM_REG_PATH)
            m_setDefaultProtectedRegPaths.insert(item.pwszPath);
        else if (item.Type == PROTECTED_ITEM_FILE_PATH)
            m_setDefaultProtectedFilePaths.insert(item.pwszPath);
        else if (item.Type == PROTECTED_ITEM_IMAGE_PATH)
            m_setDefaultProtectedImagePaths.insert(item.pwszPath);
    }
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::CheckProtectedItems(const ProtectedItemList* pList, bool bForRemoval)
{
    if (!pList || pList->Count == 0)
        return VESK_E_INVALID_ARG;
    for (uint32_t i = 0; i < pList->Count; ++i) {
        const ProtectedItem& item = pList->Items[i];
        const std::set<std::wstring>* defaults = nullptr;
        switch (item.Type) {
            case PROTECTED_ITEM_PID:
                if (item.Pid == 0) {
                    LOG_ERROR << L"PID: " << item.Pid;
                    return VESK_E_INVALID_ARG;
                }
                if (bForRemoval && m_setDefaultProtectedPids.count(static_cast<uint32_t>(item.Pid)))
                    return VESK_E_PROTECTED_ITEM_IS_DEFAULT;
                continue;
            case PROTECTED_ITEM_REG_PATH:
                defaults = &m_setDefaultProtectedRegPaths;
                break;
            case PROTECTED_ITEM_FILE_PATH:
                defaults = &m_setDefaultProtectedFilePaths;
                break;
            case PROTECTED_ITEM_IMAGE_PATH:
                defaults = &m_setDefaultProtectedImagePaths;
                break;
            default:
                LOG_ERROR << L"Invalid Item Type: " << item.Type;
                return VESK_E_INVALID_ARG;
        }
        if (!item.pwszPath || !*item.pwszPath) {
            static constexpr const wchar_t* kLabels[] = {L"RegPath: ", L"FilePath: ", L"ImagePath: "};
            LOG_ERROR << kLabels[item.Type - PROTECTED_ITEM_REG_PATH] << item.pwszPath;
            return VESK_E_INVALID_ARG;
        }
        // The library reads PathLength characters. More than the string has
        // would take it past the string's end, and none is an empty path. A
        // shorter length names a leading part of the string: a default entry
        // that is a prefix of that part is a prefix of the whole string too,
        // so the removal guard below still holds.
        if (item.PathLength == 0 || wcsnlen(item.pwszPath, item.PathLength) < item.PathLength) {
            LOG_ERROR << L"PathLength: " << item.PathLength << L" for " << item.pwszPath;
            return VESK_E_INVALID_ARG;
        }
        if (bForRemoval && IsDefaultPath(*defaults, item.pwszPath))
            return VESK_E_PROTECTED_ITEM_IS_DEFAULT;
    }
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::AddProtectedItems(const ProtectedItemList* pList)
{
    CLockEventGuard guard(m_lock);
    const auto pfAddProtectedItems = ReadOnce(m_api.pfAddProtectedItems);
    if (!CanCall(pfAddProtectedItems))
        return VESK_E_HELPER_CALL_FAILED;
    if (const VESKSTATUS check = CheckProtectedItems(pList, false); Failed(check))
        return check;
    const QXCESTATUS status = pfAddProtectedItems(pList);
    LOG_INFO << L"QXCESTATUS: " << status;
    return Failed(status) ? VESK_E_NOT_INITIALIZED : VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::AddProtectedItems(const std::vector<ProtectedItem>& items)
{
    const auto count = static_cast<uint32_t>(items.size());
    std::vector<uint64_t> storage((ProtectedItemListSize(count) + sizeof(uint64_t) - 1) / sizeof(uint64_t), 0);
    auto* list = reinterpret_cast<ProtectedItemList*>(storage.data());
    list->Count = count;
    for (uint32_t i = 0; i < count; ++i)
        list->Items[i] = items[i];
    return AddProtectedItems(list);
}

VESKSTATUS CBraskSysEvtHelper::RemoveProtectedItems(const ProtectedItemList* pList)
{
    CLockEventGuard guard(m_lock);
    const auto pfRemoveProtectedItems = ReadOnce(m_api.pfRemoveProtectedItems);
    if (!CanCall(pfRemoveProtectedItems))
        return VESK_E_HELPER_CALL_FAILED;
    if (const VESKSTATUS check = CheckProtectedItems(pList, true); Failed(check))
        return check;
    const QXCESTATUS status = pfRemoveProtectedItems(pList);
    LOG_INFO << L"QXCESTATUS: " << status;
    return Failed(status) ? VESK_E_NOT_INITIALIZED : VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::ProtectionCheck(EVENT_REPORT* pEvent, uint32_t* pResult)
{
    const auto pfProtectionCheck = ReadOnce(m_api.pfProtectionCheck);
    if (!CanCall(pfProtectionCheck))
        return VESK_E_HELPER_CALL_FAILED;
    if (const QXCESTATUS status = pfProtectionCheck(pEvent, pResult); Failed(status)) {
        LOG_ERROR << L"m_pfBraskHelpeProtectionCheck failed! status = " << status;
        return VESK_E_NOT_INITIALIZED;
    }
    return VESK_OK;
}
