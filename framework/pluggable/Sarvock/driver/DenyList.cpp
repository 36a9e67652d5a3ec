// The deny list: paths other plug-ins add, remove or clear, kept here and, on
// request, mirrored into the driver. The two copies change independently.
#include "BraskSysEvtHelper.h"
#include "Locks.h"
#include "LogLine.h"
#include "VeskEventIds.h"

namespace {

// Keeps a set of denied paths behind a reader-writer lock and answers whether a file event hits
// it. Each change request carries two flags that choose the local set, the driver or both; the
// local change comes first and stays even if the driver call then fails. Lookups read only the
// local set, so an entry sent to the driver alone never gives a hit here.
constexpr uint32_t kFileAccessDenyCheck = 20;  // the file operation the deny list answers for

}  // namespace

VESKSTATUS CBraskSysEvtHelper::AddDenyListEntry(const DenyListRequest* pRequest)
{
    if (!pRequest || !pRequest->pwszEntry)
        return VESK_E_INVALID_ARG;
    if (pRequest->bKeepLocalCopy) {
        // The guard ends with this block, so the lock is not held during the driver call below.
        CSrwExclusiveGuard guard(m_lockDenyList);
        m_setDenyList.insert(pRequest->pwszEntry);
    }
    if (pRequest->bSendToDriver)
        return SetConfigToDevice(DEVICE_CONFIG_DENY_LIST_ADD, const_cast<wchar_t*>(pRequest->pwszEntry));
    // Also reached with neither flag set: the request then succeeds and changes nothing.
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::RemoveDenyListEntry(const DenyListRequest* pRequest)
{
    if (!pRequest || !pRequest->pwszEntry)
        return VESK_E_INVALID_ARG;
    if (pRequest->bKeepLocalCopy) {
        CSrwExclusiveGuard guard(m_lockDenyList);
        m_setDenyList.erase(pRequest->pwszEntry);
    }
    if (pRequest->bSendToDriver)
        return SetConfigToDevice(DEVICE_CONFIG_DENY_LIST_REMOVE, const_cast<wchar_t*>(pRequest->pwszEntry));
    return VESK_OK;
}

VESKSTATUS CBraskSysEvtHelper::ClearDenyListEntries(const DenyListRequest* pRequest)
{
    if (!pRequest)
        return VESK_E_INVALID_ARG;
    if (pRequest->bKeepLocalCopy) {
        CSrwExclusiveGuard guard(m_lockDenyList);
        m_setDenyList.clear();
    }
    if (pRequest->bSendToDriver)
        return SetConfigToDevice(DEVICE_CONFIG_DENY_LIST_CLEAR, nullptr);
    return VESK_OK;
}

bool CBraskSysEvtHelper::IsInDenyList(const EVENT_REPORT* pEvent)
{
    // The tests run left to right, so the file fields are read only once the event type is known
    // to be file I/O.
    if (!pEvent || pEvent->ulEventType != VESK_EVENT_ID_FILEIO || pEvent->file.ulAccessType != kFileAccessDenyCheck ||
        !pEvent->file.path)
        return false;
    LOG_INFO << L"[IsInDenyList] Start to search list...";
    bool hit = false;
    {
        CSrwSharedGuard guard(m_lockDenyList);
        hit = !m_setDenyList.empty() && m_setDenyList.count(pEvent->file.path) != 0;
    }
    if (hit)
        LOG_INFO << L"Hit deny list: " << pEvent->file.path;
    return hit;
}
