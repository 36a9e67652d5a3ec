#pragma once
// The host's configuration repository behind the stand-in host: it answers the
// batches of the configuration helper with the values a test stored, keeps
// what a write-back (kind 2) sends, and leaves unknown ids unanswered, or
// answers them with the query's default when told to. MakeChangeMessage builds
// the message of a configuration-change event naming some settings with new values.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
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
    // The id is left unanswered, whatever the query carries.
    void Erase(ConfigId id);
    // Ids asked for, in the order of the batches.
    std::vector<ConfigId> Queried();
    // Every command received, in the order of the batches, with the value it carried.
    struct SentCommand {
        ConfigId uiId;
        uint32_t uiKind;
        std::optional<ConfigStandinValue> value;
    };
    std::vector<SentCommand> Sent();
    uint32_t Exchanges();
    // The value kept for an id (stored by the test or written back), if any.
    std::optional<ConfigStandinValue> Value(ConfigId id);
    // A query for an id without a value is answered with the default it carries.
    void AnswerWithDefaults(bool bOn);
    // Runs after each write-back has been kept, on the writer's thread and
    // outside the repository's lock, before the exchange returns.
    void OnWriteBack(std::function<void(ConfigId)> hook);

private:
    static VESKSTATUS Call(void* context, uint32_t functionId, void* in, void* out);
    VESKSTATUS Answer(const VESK_DataHandleWrapper& request, VESK_DataHandleWrapper& answer,
                      std::vector<ConfigId>& written);

    std::mutex m_lock;
    std::map<ConfigId, ConfigStandinValue> m_values;  // under m_lock
    std::vector<ConfigId> m_queried;                  // under m_lock
    std::vector<SentCommand> m_sent;                  // under m_lock
    std::set<ConfigId> m_unanswered;                  // under m_lock
    uint32_t m_uiExchanges = 0;                       // under m_lock
    bool m_bAnswerDefaults = false;                   // under m_lock
    std::function<void(ConfigId)> m_onWriteBack;      // set before the plug-in runs
};

void MakeChangeMessage(const std::map<ConfigId, ConfigStandinValue>& changes, VESK_DataHandleWrapper& message);
