#include "RawEventRequest.h"

#include <cstring>

#include "LogLine.h"
#include "VeskEventIds.h"
#include "VeskMsgItems.h"

namespace {

uint32_t ReadOr(const VESK_DataHandleWrapper& message, uint32_t nameId, uint32_t fallback)
{
    uint32_t value = 0;
    return Succeeded(message.GetUInt32At(nameId, &value)) ? value : fallback;
}

// Whole records only: a remainder of the array is ignored.
template <typename Record>
std::vector<Record> RecordsOf(const std::vector<uint8_t>& bytes)
{
    std::vector<Record> records(bytes.size() / sizeof(Record));
    if (!records.empty())
        std::memcpy(records.data(), bytes.data(), records.size() * sizeof(Record));
    return records;
}

}  // namespace

bool ValidateEventSendConfig2(const QXENG_EVENT_SEND_CONFIG2* records, uint32_t count)
{
    if (!records) {
        LOG_ERROR << L"Input is nullptr";
        return false;
    }
    if (count == 0) {
        LOG_ERROR << L"Event count is 0";
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (records[i].uiSize != sizeof(QXENG_EVENT_SEND_CONFIG2)) {
            LOG_ERROR << L"Invalid QXENG_EVENT_SEND_CONFIG2[" << i << L"] size = " << records[i].uiSize;
            return false;
        }
        if (records[i].uiInfoSize != sizeof(VESK_SysEventInfoEx)) {
            LOG_ERROR << L"Invalid VESK_SysEventInfoEx[" << i << L"] size = " << records[i].uiInfoSize;
            return false;
        }
    }
    return true;
}

RawEventRequest ReadRawEventRequest(const VESK_DataHandleWrapper& message, bool bRegister)
{
    RawEventRequest request;
    request.uiEventId = ReadOr(message, MSG_ITEM_EVENT_ID, 0);
    const uint32_t format = ReadOr(message, MSG_ITEM_REGISTRATION_FORMAT, 0);
    const uint32_t priority = bRegister ? ReadOr(message, MSG_ITEM_REGISTRATION_FILTER, RAW_EVENT_DEFAULT_PRIORITY) : 0;
    request.handler = {ReadOr(message, MSG_ITEM_MODULE_ID, 0), ReadOr(message, MSG_ITEM_INTERFACE_ID, 0)};
    std::vector<uint8_t> bytes;
    message.GetBinaryAt(MSG_ITEM_REGISTRATION_ARRAY, 0, bytes);

    if (format != RAW_EVENT_FORMAT_IDS && format != RAW_EVENT_FORMAT_RECORDS)
        return request;  // BadFormat

    request.kind = RawEventRequest::Kind::Records;
    if (bytes.empty()) {
        for (const uint32_t rawType : RAW_EVENT_DEFAULT_TYPES)
            request.vecRecords.push_back({rawType, priority});
    } else if (format == RAW_EVENT_FORMAT_IDS) {
        for (const uint32_t rawType : RecordsOf<uint32_t>(bytes))
            request.vecRecords.push_back({rawType, priority});
    } else if (request.uiEventId != NOTIFY_ID_EVENT_INTEGRATION) {
        request.vecRecords = RecordsOf<VESK_SysEventInfo>(bytes);
    } else {
        request.vecIntegration = RecordsOf<QXENG_EVENT_SEND_CONFIG2>(bytes);
        // An array shorter than one record is there but holds none: its count is 0.
        static constexpr QXENG_EVENT_SEND_CONFIG2 kNoRecord{};
        const bool valid =
            ValidateEventSendConfig2(request.vecIntegration.empty() ? &kNoRecord : request.vecIntegration.data(),
                                     static_cast<uint32_t>(request.vecIntegration.size()));
        request.kind = valid ? RawEventRequest::Kind::Integration : RawEventRequest::Kind::BadIntegration;
    }
    return request;
}
