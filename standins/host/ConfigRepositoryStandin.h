#pragma once
// The host's configuration repository behind the stand-in host: it answers the
// batches of the configuration helper with the values a test stored, and
// leaves unknown ids unanswered. MakeChangeMessage builds the message of a
// configuration-change event naming some settings with new values.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

#include "DataHandleWrapper.h"
#include "VeskConfig.h"

using ConfigStandinValue = std::variant<bool, uint32_t, uint64_t, std::wstring>;

class CConfigRepositoryStandin {
public:
    // Puts itself behind the configuration manager's key; HostStandin_Reset removes it.
    void Install();
    void Set(ConfigId id, ConfigStandinValue value);
    void Erase(ConfigId id);
    // Ids asked for, in the order of the batches.
    std::vector<ConfigId> Queried();
    uint32_t Exchanges();

private:
    static VESKSTATUS Call(void* context, uint32_t functionId, void* in, void* out);
    VESKSTATUS Answer(const VESK_DataHandleWrapper& request, VESK_DataHandleWrapper& answer);

    std::mutex m_lock;
    std::map<ConfigId, ConfigStandinValue> m_values;  // under m_lock
    std::vector<ConfigId> m_queried;                  // under m_lock
    uint32_t m_uiExchanges = 0;                       // under m_lock
};

void MakeChangeMessage(const std::map<ConfigId, ConfigStandinValue>& changes, VESK_DataHandleWrapper& message);
