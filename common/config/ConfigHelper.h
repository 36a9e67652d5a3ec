#pragma once
// Reads a set of settings from the host's configuration repository in one
// exchange: each added query carries the caller's variable as its default, and
// Execute writes back the answer and a status per query. A setting that is not
// answered keeps its default. Made on the caller's stack and used by one thread;
// the caller's variables must live until Execute has returned.
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "ConfigBatchCommands.h"
#include "PluginHost.h"

class ConfigHelper {
public:
    // A helper that sends to the configuration plug-in through the host table.
    // *status is 0xE0190016 when the batch cannot be made; every later call then
    // answers that too.
    ConfigHelper(PluginInterfaceOrganizer* host, VESKSTATUS* status) noexcept;
    // A helper that is not connected to the host: its batch is the one read
    // from the message, and only its look-ups are of use.
    ConfigHelper(const VESK_DataHandleWrapper& batchMessage, VESKSTATUS* status) noexcept;
    ~ConfigHelper();
    ConfigHelper(const ConfigHelper&) = delete;
    ConfigHelper& operator=(const ConfigHelper&) = delete;

    VESKSTATUS AddConfigItemUInt32(ConfigId id, unsigned int* value, VESKSTATUS* status) noexcept;
    VESKSTATUS AddConfigItemUInt64(ConfigId id, unsigned long long* value, VESKSTATUS* status) noexcept;
    VESKSTATUS AddConfigItemBool(ConfigId id, bool* value, VESKSTATUS* status) noexcept;
    VESKSTATUS AddConfigItemWstr(ConfigId id, std::wstring* value, VESKSTATUS* status) noexcept;

    // Records an item for a command the caller put into Batch() itself. For a
    // kind other than a query, Execute writes only the item's status: whether
    // the answer carried a value of the item's type.
    VESKSTATUS AddConfigItem(ConfigId id, uint32_t kind, std::wstring* value, VESKSTATUS* status) noexcept;

    // Sends the batch (request 0x2011, or 0x2012 with the request flag cleared)
    // and hands out the answers. The answer says whether the exchange happened;
    // when it did not, no item's variables are written.
    VESKSTATUS Execute() noexcept;

    // The value of the batch's command for an id, converted to the caller's type.
    VESKSTATUS GetConfigValue(ConfigId id, std::wstring& value) const noexcept;
    VESKSTATUS GetConfigValue(ConfigId id, bool& value) const noexcept;
    VESKSTATUS GetConfigValue(ConfigId id, unsigned int& value) const noexcept;

    void SetRequestFlag(bool flag) noexcept { m_bRequestFlag = flag; }
    CConfigBatchCommands* Batch() const noexcept { return m_pBatch.get(); }

private:
    using Target = std::variant<unsigned int*, unsigned long long*, bool*, std::wstring*>;
    struct ConfigHelperItem {
        ConfigId uiConfigId;
        uint32_t uiKind;
        uint32_t uiValueType;
        VESKSTATUS* pStatus;
        Target value;
    };

    template <typename T>
    VESKSTATUS AddQuery(ConfigId id, T* value, VESKSTATUS* status) noexcept;
    template <typename T>
    VESKSTATUS Lookup(ConfigId id, T& value) const noexcept;
    void Distribute(const CConfigBatchCommands& answer) noexcept;

    std::vector<ConfigHelperItem> m_vecItems;
    PluginInterfaceOrganizer* m_pHost = nullptr;  // not owned
    std::unique_ptr<CConfigBatchCommands> m_pBatch;
    bool m_bRequestFlag = true;
};
