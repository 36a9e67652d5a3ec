#include "EventIdMap.h"

#include <iterator>

#include "LogLine.h"
#include "RegistrationTable.h"
#include "VeskEventIds.h"

namespace {

// By process operation 0..27.
constexpr uint32_t PROCESS_IDS[] = {18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32,
                                    35, 36, 37, 38, 33, 34, 39, 40, 41, 50, 51, 52, 53, 54};
// By file access type 1..21.
constexpr uint32_t FILE_IDS[] = {0,   1,   2,   3,   46,  47,  48,  49,  56,  114, 112,
                                 113, 115, 116, 288, 315, 316, 317, 318, 324, 325};
struct IdPair {
    uint32_t uiKey;
    uint32_t uiId;
};
constexpr IdPair REGISTRY_IDS[] = {{10, 4},  {11, 5},  {12, 6},  {13, 7},  {15, 8},  {16, 9},  {17, 10}, {18, 11},
                                   {19, 12}, {20, 13}, {21, 42}, {22, 43}, {23, 44}, {24, 45}, {31, 332}};
// Exploit type 0..15.
constexpr uint32_t EXPLOIT_IDS[] = {104, 105, 106, 106, 106, 107, 108, 109, 110, 111, 147, 148, 149, 150, 285, 286};

template <size_t N>
uint32_t ByIndex(const uint32_t (&table)[N], uint32_t index) noexcept
{
    return index < N ? table[index] : EVENT_ID_NONE;
}

uint32_t ApiPreId(int32_t api) noexcept
{
    if ((api >= 1 && api <= 13) || (api >= 18 && api <= 20))
        return static_cast<uint32_t>(2 * api + 55);
    if ((api >= 25 && api <= 50) || (api >= 53 && api <= 81))
        return static_cast<uint32_t>(2 * api + 102);
    if (api >= 86 && api <= 98)
        return static_cast<uint32_t>(2 * api + 117);
    switch (api) {
        case 14:
            return 97;
        case 15:
            return 83;
        case 16:
            return 85;
        case 17:
            return 87;
        case 21:
            return 89;
        case 23:
            return 99;
        case 24:
            return 101;
        case 51:
        case 52:
            return 204;
        case 82:
            return 268;
        case 83:
            return 266;
        case 84:
            return 270;
        case 99:
            return 319;
        case 100:
            return 322;
        default:
            return EVENT_ID_NONE;
    }
}

}  // namespace

uint32_t GetApiEventId(uint32_t phase, int32_t api) noexcept
{
    if (phase > 1 || api < 1 || api > 100)
        return EVENT_ID_NONE;
    if (api == 85)
        return 287;
    if (api == 22)
        return phase == 0 ? 41 : EVENT_ID_NONE;
    const uint32_t pre = ApiPreId(api);
    return pre == EVENT_ID_NONE ? pre : pre + phase;
}

uint32_t GetEventId(const EVENT_REPORT* report) noexcept
{
    if (!report)
        return EVENT_ID_NONE;
    switch (report->ulEventType) {
        case VESK_EVENT_ID_PROCESS:
            return ByIndex(PROCESS_IDS, report->process.ulOperation);
        case VESK_EVENT_ID_REGISTRY:
            for (const IdPair& pair : REGISTRY_IDS)
                if (pair.uiKey == report->registry.ulAccessType)
                    return pair.uiId;
            return EVENT_ID_NONE;
        case VESK_EVENT_ID_FILEIO:
            return report->file.ulAccessType >= 1 ? ByIndex(FILE_IDS, report->file.ulAccessType - 1) : EVENT_ID_NONE;
        case VESK_EVENT_ID_API:
            return GetApiEventId(report->api.ulOperation, static_cast<int32_t>(report->api.ulApiNumber));
        case VESK_EVENT_ID_VOLUME_EVENT:
            return report->subtyped.ulSubType == 1 ? 14 : report->subtyped.ulSubType == 2 ? 15 : EVENT_ID_NONE;
        case VESK_EVENT_ID_DUMMY:
            LOG_INFO << L"QXCE_DUMMY_EVENT_TYPE subtype: " << report->subtyped.ulSubType;
            return EVENT_ID_NONE;
        case VESK_EVENT_ID_EXPLOIT:
            return ByIndex(EXPLOIT_IDS, report->subtyped.ulSubType);
        case VESK_EVENT_ID_SUSPICIOUS:
            // The id is a raw event type; the ids above those are the integration events'.
            return report->subtyped.ulSubType < RAW_EVENT_TYPE_COUNT ? report->subtyped.ulSubType : EVENT_ID_NONE;
        case VESK_EVENT_ID_AMSI:
            return report->subtyped.ulSubType <= 1 ? 321 : EVENT_ID_NONE;
        case VESK_EVENT_ID_INTEGRATION:
            if (CRegistrationTable::IsSupportedIntegrationEvent(report->integration.ulCategory,
                                                                report->integration.ulSubId))
                return INTEGRATION_EVENT_BASE + report->integration.ulCategory + report->integration.ulSubId;
            return EVENT_ID_NONE;
        default:
            LOG_ERROR << L"ERROR! unknown QXCE_EVENT_TYPE " << report->ulEventType;
            return EVENT_ID_NONE;
    }
}
