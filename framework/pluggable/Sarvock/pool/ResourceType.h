#pragma once
// The seven resource types: every worker serves one, every queue holds one.
#include <cstddef>
#include <cstdint>

enum ResourceType : uint32_t {
    RESOURCE_PROCESS = 0,
    RESOURCE_FILE = 1,
    RESOURCE_REG = 2,
    RESOURCE_OTH = 3,
    RESOURCE_ASYNC = 4,
    RESOURCE_ASK = 5,
    RESOURCE_SERVICE = 6,
};
inline constexpr size_t RESOURCE_TYPE_COUNT = 7;

struct ResourceTypeInfo {
    const wchar_t* pwszSettingKey;  // names the type's weight in the thread-pool setting
    ResourceType type;
    uint64_t ullDefaultWeight;
};

// In type order, which is also the order in which threads are numbered.
inline constexpr ResourceTypeInfo RESOURCE_TYPE_TABLE[RESOURCE_TYPE_COUNT] = {
    {L"Process=", RESOURCE_PROCESS, 4}, {L"File=", RESOURCE_FILE, 6},   {L"Reg=", RESOURCE_REG, 4},
    {L"Oth=", RESOURCE_OTH, 2},         {L"Async=", RESOURCE_ASYNC, 3}, {L"Ask=", RESOURCE_ASK, 1},
    {L"Service=", RESOURCE_SERVICE, 6},
};

inline constexpr uint64_t MAX_QUEUE_LIMIT = 2500;
inline constexpr uint32_t ASK_QUEUE_SLOTS = 50;
