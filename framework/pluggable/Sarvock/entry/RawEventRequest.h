#pragma once
// Reading a raw-event registration message: which records it names, for
// which handler, and whether it can be applied at all.
#include <cstdint>
#include <vector>

#include "DataHandleWrapper.h"
#include "EventRegistration.h"
#include "VeskMsgItems.h"
#include "VeskModule.h"

struct RawEventRequest {
    enum class Kind : uint8_t {
        Records,         // vecRecords go to RegRawEvents / UnregRawEvents
        Integration,     // vecIntegration goes to RegRawEventsEx / UnregRawEventsEx
        BadFormat,       // neither format 1 nor 2
        BadIntegration,  // integration records that fail validation
    };
    Kind kind = Kind::BadFormat;
    uint32_t uiEventId = 0;
    InterfaceKey handler{};
    std::vector<VESK_SysEventInfo> vecRecords;
    std::vector<QXENG_EVENT_SEND_CONFIG2> vecIntegration;
};

// bRegister: the priority (filter word) of bare ids is read from the message; for a
// withdrawal it is 0. The arrays are copied out of the message.
RawEventRequest ReadRawEventRequest(const VESK_DataHandleWrapper& message, bool bRegister);

bool ValidateEventSendConfig2(const QXENG_EVENT_SEND_CONFIG2* records, uint32_t count);
