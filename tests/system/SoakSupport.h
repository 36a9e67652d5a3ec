#pragma once
// What the two seeded soak programs share: their size and seed, taken from the
// environment so that a long run or a replay needs no rebuild, and the
// registration message another plug-in would build.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "CommonPluginInterface.h"
#include "HostStandin.h"
#include "VeskMsg.h"
#include "VeskMsgItems.h"

// SARVOCK_SOAK_COUNT sets the number of events or inputs, SARVOCK_SOAK_SEED
// replays a run. Without a seed each run draws its own and prints it.
struct SoakSize {
    uint64_t ullCount;
    uint64_t ullSeed;
};

inline uint64_t SoakEnvironmentNumber(const char* name, uint64_t fallback)
{
    char text[32] = {};
    const DWORD length = GetEnvironmentVariableA(name, text, sizeof text);
    if (length == 0 || length >= sizeof text)
        return fallback;
    return std::strtoull(text, nullptr, 0);
}

inline SoakSize ReadSoakSize(uint64_t ciCount)
{
    const uint64_t drawn = std::random_device{}() ^ (uint64_t{GetTickCount()} << 32);
    return {SoakEnvironmentNumber("SARVOCK_SOAK_COUNT", ciCount), SoakEnvironmentNumber("SARVOCK_SOAK_SEED", drawn)};
}

inline std::string SoakReplayNote(const SoakSize& size)
{
    return "replay with SARVOCK_SOAK_SEED=" + std::to_string(size.ullSeed) +
           " SARVOCK_SOAK_COUNT=" + std::to_string(size.ullCount);
}

// A message as another plug-in hands it over: the wrapper's layout, a null
// table and the handle. The caller destroys it.
struct SoakMessage {
    const void* pTable = nullptr;
    VESK_DataHandle handle{};

    SoakMessage() { VESK_Msg_CreateDataHandle(0, &handle); }
    ~SoakMessage() { VESK_Msg_DestroyDataHandle(&handle); }
    SoakMessage(const SoakMessage&) = delete;
    SoakMessage& operator=(const SoakMessage&) = delete;
};

inline VESKSTATUS SoakRawRegistration(const HostStandinPlugin& plugin, ICommonPluginInterface* object,
                                      uint32_t functionId, uint32_t eventId, uint32_t format, uint32_t module,
                                      uint32_t iface, const std::vector<uint8_t>& array)
{
    SoakMessage message;
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_EVENT_ID, eventId);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_REGISTRATION_FORMAT, format);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_MODULE_ID, module);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_INTERFACE_ID, iface);
    if (!array.empty())
        VESK_Msg_PutBinary(message.handle, MSG_ITEM_REGISTRATION_ARRAY, array.data(),
                           static_cast<uint32_t>(array.size()));
    return plugin.pfCallFunc(object, functionId, &message, nullptr);
}
