// The interface object's lines name it as their source, whichever of its files wrote them.
#define VESK_SOURCE_FILE L"SystemAdapterInterface"
#include "EventTypeSwitches.h"

#include <cwctype>
#include <limits>

#include "LogLine.h"
#include "QxSysEvt.h"

namespace {

// One item: white space and a sign may lead, the first other non-digit ends it.
bool ConvertItem(const std::wstring& item, int32_t& value)
{
    // " -12x" gives -12, as what follows the digits is ignored. "x12" has no digit where one is
    // needed and fails.
    size_t i = 0;
    while (i < item.size() && std::iswspace(item[i]))
        ++i;
    bool negative = false;
    if (i < item.size() && (item[i] == L'+' || item[i] == L'-'))
        negative = item[i++] == L'-';
    int64_t magnitude = 0;
    size_t digits = 0;
    for (; i < item.size() && item[i] >= L'0' && item[i] <= L'9'; ++i, ++digits) {
        magnitude = magnitude * 10 + (item[i] - L'0');
        // Lets 2147483648 through because -2147483648 is valid; the same number without a minus is
        // refused below. Leaving at once also keeps a long run of digits from overflowing the
        // 64-bit value.
        if (magnitude > int64_t{std::numeric_limits<int32_t>::max()} + 1)
            return false;
    }
    const int64_t signedValue = negative ? -magnitude : magnitude;
    if (digits == 0 || signedValue > std::numeric_limits<int32_t>::max())
        return false;
    value = static_cast<int32_t>(signedValue);
    return true;
}

}  // namespace

// Types are inserted as they are read, so after a false answer the set may hold the items before
// the bad one and must be dropped. An empty list is valid and gives no types. "4," is valid as
// well, while the empty item in "4,,8" makes the list invalid.
bool ParseDisabledDornEventList(const std::wstring& list, std::set<int32_t>& types)
{
    size_t start = 0;
    while (start < list.size()) {
        const size_t comma = list.find(L',', start);
        const size_t stop = comma == std::wstring::npos ? list.size() : comma;
        int32_t type = 0;
        if (!ConvertItem(list.substr(start, stop - start), type))
            return false;
        // A negative type is as far out of the driver's range as one of 336.
        if (type < 0 || type >= DORN_EVENT_TYPE_LIMIT)
            LOG_ERROR << L"Dorn event id is not valid in VESK_CFG_BRASK_ADPT_DISABLE_DORN_EVENT. id = " << type;
        else
            types.insert(type);
        if (comma == std::wstring::npos)
            break;
        start = comma + 1;
    }
    return true;
}

void CEventTypeSwitches::Send(uint32_t type, bool bSend)
{
    // The helper logs its own failures; the next type is sent all the same.
    if (!m_pSysEvtHelper)
        return;
    const EventSendConfig config{type, bSend ? 1u : 0u, 0};
    m_pSysEvtHelper->SetEventSendConfig(&config);
}

void CEventTypeSwitches::EnableAntiExploitEvent(bool bEnable)
{
    LOG_ENTER(L"ISystemAdapterInterface::EnableAntiExploitEvent") << L"bEnable = " << (bEnable ? L"1" : L"0");
    for (const uint32_t type : ANTI_EXPLOIT_EVENT_TYPES)
        Send(type, bEnable);
    LOG_LEAVE(L"ISystemAdapterInterface::EnableAntiExploitEvent");
}

void CEventTypeSwitches::EnableSuspiciousEvent(bool bEnable)
{
    LOG_ENTER(L"ISystemAdapterInterface::EnableSuspiciousEvent") << L"bEnable = " << (bEnable ? L"1" : L"0");
    Send(SUSPICIOUS_EVENT_TYPE, bEnable);
    LOG_LEAVE(L"ISystemAdapterInterface::EnableSuspiciousEvent");
}

void CEventTypeSwitches::EnableSuspiciousFilelessEvent(bool bEnable)
{
    LOG_ENTER(L"ISystemAdapterInterface::EnableSuspiciousFilelessEvent") << L"bEnable = " << (bEnable ? L"1" : L"0");
    Send(SUSPICIOUS_FILELESS_EVENT_TYPE, bEnable);
    LOG_LEAVE(L"ISystemAdapterInterface::EnableSuspiciousFilelessEvent");
}

// From {4, 8} to the list "8,15" it sends 4 as on, then 8 and 15 as off; 8 is sent again although
// it was off already. An empty list turns each type of the old set back on.
void CEventTypeSwitches::DisableDornEventInList(const std::wstring& list)
{
    LOG_ENTER(L"ISystemAdapterInterface::DisableDornEventInList") << L"List = " << list;
    std::set<int32_t> types;
    if (!ParseDisabledDornEventList(list, types)) {
        LOG_ERROR << L"Get DisableDornEventList failed. List = " << list;
        return;
    }
    {
        // Held over the sends too, so RunIfEnabled cannot act on the old set while the driver is
        // being switched.
        CLockEventGuard guard(m_lockDisabledDornEvents);
        for (const int32_t type : m_setDisabledDornEvents)
            if (!types.count(type))
                Send(static_cast<uint32_t>(type), true);
        for (const int32_t type : types)
            Send(static_cast<uint32_t>(type), false);
        // Comes last because the first loop needs the old set, and the move leaves types without a
        // dependable content.
        m_setDisabledDornEvents = std::move(types);
    }
    LOG_LEAVE(L"ISystemAdapterInterface::DisableDornEventInList");
}

// True means the type is disabled and whileEnabled did not run. IsDisabled takes the same lock
// again, so the lock must let its owning thread re-enter. The callback runs with the lock held and
// delays a new list for as long as it takes.
bool CEventTypeSwitches::RunIfEnabled(uint32_t rawType, const std::function<void()>& whileEnabled) const
{
    CLockEventGuard guard(m_lockDisabledDornEvents);
    if (IsDisabled(rawType))
        return true;
    whileEnabled();
    return false;
}

bool CEventTypeSwitches::IsDisabled(uint32_t rawType) const
{
    // Types from 336 up are never in the set. Testing this first also keeps the cast below from
    // turning a large value negative.
    if (rawType >= static_cast<uint32_t>(DORN_EVENT_TYPE_LIMIT))
        return false;
    CLockEventGuard guard(m_lockDisabledDornEvents);
    return m_setDisabledDornEvents.count(static_cast<int32_t>(rawType)) != 0;
}
