// The helper library's statuses as the plug-in's: a pure function of the value,
// given as ranges that map in order onto a range of this component's codes.
#include <iterator>

#include "BraskSysEvtHelper.h"
#include "LogLine.h"

namespace {

struct StatusRange {
    QXCESTATUS first;
    QXCESTATUS last;
    VESKSTATUS translatedFirst;
};

constexpr StatusRange kStatusRanges[] = {
    {0x20000000, 0x20000000, VESK_OK},
    {0x60000001, 0x60000003, 0x60030000},
    {0x60090001, 0x60090001, 0x6003004C},
    {0xE0090001, 0xE0090001, 0xE003004D},
    {0xE0090002, 0xE0090002, 0xE0030062},
    {0xE0000001, 0xE0000001, VESK_E_HELPER_UNSUCCESSFUL},
    {0xE0000002, 0xE0000002, 0xE0030020},
    {0xE0000004, 0xE000000C, 0xE0030021},
    {0xE000000D, 0xE0000019, 0xE0030030},
    {0xE0000020, 0xE0000020, 0xE003003D},
    {0xE0000021, 0xE0000021, 0xE0030044},
    {0xE0000022, 0xE0000026, VESK_E_HELPER_FILE_NOT_FOUND},
    {0xE0000031, 0xE0000037, VESK_E_DRIVER_STOP_MODE},
    {0xE0000038, 0xE000003B, 0xE003005E},
};

}  // namespace

VESKSTATUS CBraskSysEvtHelper::TranslateStatus(QXCESTATUS status)
{
    for (const StatusRange& range : kStatusRanges)
        if (status >= range.first && status <= range.last)
            return range.translatedFirst + (status - range.first);
    LOG_INFO << L"Invalid parameter " << status;
    return VESK_E_NOT_INITIALIZED;
}
