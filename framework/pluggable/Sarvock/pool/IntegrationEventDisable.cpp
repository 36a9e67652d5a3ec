#include "IntegrationEventDisable.h"

#include "LogLine.h"
#include "StringUtils.h"

namespace {

bool ParseUnsigned32(const std::wstring& text, uint32_t& value) noexcept
{
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t number = 0;
    for (const wchar_t c : text) {
        if (c < L'0' || c > L'9')
            return false;
        number = number * 10 + static_cast<uint64_t>(c - L'0');
    }
    if (number > UINT32_MAX)
        return false;
    value = static_cast<uint32_t>(number);
    return true;
}

}  // namespace

bool ParseIntegrationDisableList(const std::wstring& list, std::vector<VESK_SysEventInfoEx>& items)
{
    items.clear();
    std::vector<std::wstring> entries;
    NS_StringUtils::SplitString(list, entries, L",");
    for (const std::wstring& entry : entries) {
        std::vector<std::wstring> parts;
        NS_StringUtils::SplitString(entry, parts, L":");
        uint32_t id = 0;
        uint32_t flags = 0;
        if (parts.size() != 2 || !ParseUnsigned32(parts[0], id) || !ParseUnsigned32(parts[1], flags)) {
            LOG_ERROR << L"Invalid config : " << entry;
            items.clear();
            return false;
        }
        if (!CRegistrationTable::IsSupportedIntegrationEvent(id, flags)) {
            items.clear();
            return false;
        }
        items.push_back({id, 1, flags, 0, 0, 0});
    }
    return true;
}

VESKSTATUS DisableDornIntegrationEvent(CRegistrationTable& table, const std::wstring& list)
{
    LOG_INFO << L"==> " << L"CAdapterEventWorkerThreadPoolImpl::DisableDornIntegrationEvent" << L"," << list;
    VESKSTATUS status = VESK_OK;
    std::vector<VESK_SysEventInfoEx> items;
    if (ParseIntegrationDisableList(list, items))
        table.SetDisabledIntegrationEvents(items);
    else
        status = VESK_E_INVALID_ARG;
    LOG_INFO << L"<== " << L"CAdapterEventWorkerThreadPoolImpl::DisableDornIntegrationEvent" << L"," << status;
    return status;
}
