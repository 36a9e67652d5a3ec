#pragma once
// Platform event-id bits, their notify ids and names.
#include <cstdint>

enum VESK_EVENT_ID : uint32_t {
    VESK_EVENT_ID_PROCESS = 1,
    VESK_EVENT_ID_LOAD_IMAGE = 2,
    VESK_EVENT_ID_REGISTRY = 4,
    VESK_EVENT_ID_FILEIO = 8,
    VESK_EVENT_ID_DRIVER = 16,
    VESK_EVENT_ID_SDT = 32,
    VESK_EVENT_ID_API = 64,
    VESK_EVENT_ID_USER_MODE = 128,  // has no notify id
    VESK_EVENT_ID_VOLUME_EVENT = 256,
    VESK_EVENT_ID_PORT = 512,
    VESK_EVENT_ID_DUMMY = 1024,
    VESK_EVENT_ID_EXPLOIT = 2048,
    VESK_EVENT_ID_SUSPICIOUS = 4096,
    VESK_EVENT_ID_WMI = 8192,
    VESK_EVENT_ID_AMSI = 16384,
    VESK_EVENT_ID_INTEGRATION = 32768,
    VESK_EVENT_ID_SYSTEM_ALL = 0xFFFFFFFF,
};

// Notify ids (0x100020xx).
inline constexpr uint32_t NOTIFY_ID_EVENT_PROCESS = 0x10002001;
inline constexpr uint32_t NOTIFY_ID_EVENT_LOAD_IMAGE = 0x10002002;
inline constexpr uint32_t NOTIFY_ID_EVENT_REGISTRY = 0x10002003;
inline constexpr uint32_t NOTIFY_ID_EVENT_FILEIO = 0x10002004;
inline constexpr uint32_t NOTIFY_ID_EVENT_DRIVER = 0x10002005;
inline constexpr uint32_t NOTIFY_ID_EVENT_SDT = 0x10002006;
inline constexpr uint32_t NOTIFY_ID_EVENT_API = 0x10002007;
inline constexpr uint32_t NOTIFY_ID_EVENT_FILEIO_EX = 0x10002008;
inline constexpr uint32_t NOTIFY_ID_EVENT_VOLUME = 0x10002009;
inline constexpr uint32_t NOTIFY_ID_EVENT_PORT = 0x1000200A;
inline constexpr uint32_t NOTIFY_ID_EVENT_DUMMY = 0x1000200B;
inline constexpr uint32_t NOTIFY_ID_EVENT_ASK = 0x1000200C;  // driver events of class 2
inline constexpr uint32_t VESK_EVENT_ID_POWER_STATE_CHANGE = 0x1000200E;
inline constexpr uint32_t VESK_EVENT_ID_SYSTEM_STATE_CHANGE = 0x10002010;
inline constexpr uint32_t NOTIFY_ID_EVENT_EXPLOIT = 0x10002011;
inline constexpr uint32_t NOTIFY_ID_EVENT_SUSPICIOUS = 0x10002012;
inline constexpr uint32_t NOTIFY_ID_EVENT_VIOLATION = 0x10002013;
inline constexpr uint32_t NOTIFY_ID_EVENT_WMI = 0x10002014;
inline constexpr uint32_t NOTIFY_ID_EVENT_AMSI = 0x10002015;
inline constexpr uint32_t NOTIFY_ID_EVENT_INTEGRATION = 0x10002016;
inline constexpr uint32_t NOTIFY_ID_EVENT_SYSTEM_ALL = 0x10002FFF;
inline constexpr uint32_t NOTIFY_ID_EVENT_UNKNOWN = 0xFF001;

// Admission sub-type of a class-2 event.
inline constexpr uint32_t ASK_EVENT_SUBTYPE_CLASS2 = 9;

struct EventIdInfo {
    uint32_t uiEventBit;
    uint32_t uiNotifyId;
    const wchar_t* pwszName;
};

inline constexpr EventIdInfo EVENT_ID_TABLE[] = {
    {VESK_EVENT_ID_PROCESS, NOTIFY_ID_EVENT_PROCESS, L"VESK_EVENT_ID_PROCESS"},
    {VESK_EVENT_ID_LOAD_IMAGE, NOTIFY_ID_EVENT_LOAD_IMAGE, L"VESK_EVENT_ID_LOAD_IMAGE"},
    {VESK_EVENT_ID_REGISTRY, NOTIFY_ID_EVENT_REGISTRY, L"VESK_EVENT_ID_REGISTRY"},
    {VESK_EVENT_ID_FILEIO, NOTIFY_ID_EVENT_FILEIO, L"VESK_EVENT_ID_FILEIO"},
    {VESK_EVENT_ID_DRIVER, NOTIFY_ID_EVENT_DRIVER, L"VESK_EVENT_ID_DRIVER"},
    {VESK_EVENT_ID_SDT, NOTIFY_ID_EVENT_SDT, L"VESK_EVENT_ID_SDT"},
    {VESK_EVENT_ID_API, NOTIFY_ID_EVENT_API, L"VESK_EVENT_ID_API"},
    {VESK_EVENT_ID_VOLUME_EVENT, NOTIFY_ID_EVENT_VOLUME, L"VESK_EVENT_ID_VOLUME_EVENT"},
    {VESK_EVENT_ID_PORT, NOTIFY_ID_EVENT_PORT, L"VESK_EVENT_ID_PORT"},
    {VESK_EVENT_ID_DUMMY, NOTIFY_ID_EVENT_DUMMY, L"VESK_EVENT_ID_DUMMY"},
    {VESK_EVENT_ID_EXPLOIT, NOTIFY_ID_EVENT_EXPLOIT, L"VESK_EVENT_ID_EXPLOIT"},
    {VESK_EVENT_ID_SUSPICIOUS, NOTIFY_ID_EVENT_SUSPICIOUS, L"VESK_EVENT_ID_SUSPICIOUS"},
    {VESK_EVENT_ID_WMI, NOTIFY_ID_EVENT_WMI, L"VESK_EVENT_ID_WMI"},
    {VESK_EVENT_ID_AMSI, NOTIFY_ID_EVENT_AMSI, L"VESK_EVENT_ID_AMSI"},
    {VESK_EVENT_ID_INTEGRATION, NOTIFY_ID_EVENT_INTEGRATION, L"VESK_EVENT_ID_INTEGRATION"},
    {VESK_EVENT_ID_SYSTEM_ALL, NOTIFY_ID_EVENT_SYSTEM_ALL, L"VESK_EVENT_ID_SYSTEM_ALL"},
};

constexpr const EventIdInfo* FindEventIdInfo(uint32_t eventBit) noexcept
{
    for (const EventIdInfo& info : EVENT_ID_TABLE)
        if (info.uiEventBit == eventBit)
            return &info;
    return nullptr;
}

// The notify id of an event-id bit; 0xFF001 for anything not in the table.
constexpr uint32_t EventIdToNotifyId(uint32_t eventBit) noexcept
{
    const EventIdInfo* info = FindEventIdInfo(eventBit);
    return info ? info->uiNotifyId : NOTIFY_ID_EVENT_UNKNOWN;
}

// The printable name of an event-id bit; static, never freed.
constexpr const wchar_t* EventIdToName(uint32_t eventBit) noexcept
{
    const EventIdInfo* info = FindEventIdInfo(eventBit);
    return info ? info->pwszName : L"VESK_EVENT_ID_UNKNOWN";
}
