// TEMPORARY: the handling of platform events (0x5E25 and 0x5E27) belongs to
// the dispatcher's event and task handlers, which are not in this tree yet.
// Until they land, this route passes the configuration-change event to its
// handler and accepts every other event unhandled. Remove it, and its two
// table rows, when the real handlers arrive.
#include "DataHandleWrapper.h"
#include "HostRecords.h"
#include "LogLine.h"
#include "SystemAdapterInterface.h"
#include "VeskFunctionIds.h"

HandlerResult ISystemAdapterInterface::OnPlatformEventConfigChange(void* in, void*)
{
    if (!in) {
        LOG_FORMAT(LOG_LEVEL_INFO, L"Receive invalid event.");
        return HandlerResult::Store(VESK_E_INVALID_ARG);
    }
    auto* record = static_cast<EventNotifyRecord*>(in);
    if (record->uiEventId != VESK_EVENT_ID_CONFIG_CHANGE)
        return HandlerResult::Store(VESK_OK);
    const VESK_DataHandleWrapper message(&record->hEvent);
    return HandlerResult::Store(SystemConfigChange(message));
}
