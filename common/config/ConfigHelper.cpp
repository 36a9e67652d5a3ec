#include "ConfigHelper.h"

#include <new>

#include "PluginInterfaceClass.h"
#include "VeskModule.h"

ConfigHelper::ConfigHelper(PluginInterfaceOrganizer* host, VESKSTATUS* status) noexcept
    : m_pHost(host), m_pBatch(new(std::nothrow) CConfigBatchCommands())
{
    if (m_pBatch && m_pBatch->Impl())
        m_pBatch->Impl()->m_uiBatchWord = CONFIG_BATCH_WORD_QUERY;
    if (status)
        *status = m_pBatch ? VESK_OK : VESK_E_OUT_OF_MEMORY;
}

ConfigHelper::ConfigHelper(const VESK_DataHandleWrapper& batchMessage, VESKSTATUS* status) noexcept
    : m_pBatch(new(std::nothrow) CConfigBatchCommands(batchMessage))
{
    if (status)
        *status = m_pBatch ? VESK_OK : VESK_E_OUT_OF_MEMORY;
}

ConfigHelper::~ConfigHelper() = default;

template <typename T>
VESKSTATUS ConfigHelper::AddQuery(ConfigId id, T* value, VESKSTATUS* status) noexcept
{
    if (!m_pBatch)
        return VESK_E_OUT_OF_MEMORY;
    if (!m_pBatch->Impl() || !value || !status)
        return VESK_E_INVALID_ARG;

    VESKSTATUS result = VESK_OK;
    if constexpr (std::is_same_v<T, std::wstring>) {
        result = m_pBatch->AddCommand(CONFIG_COMMAND_KIND_QUERY, id, *value);
    } else {
        std::shared_ptr<CConfigCommand> command;
        try {
            command = std::make_shared<CConfigCommand>(CONFIG_COMMAND_KIND_QUERY, id, VESK_OK);
        } catch (const std::bad_alloc&) {
            return VESK_E_OUT_OF_MEMORY;
        }
        result = command->SetValue(*value);
        if (Succeeded(result))
            result = m_pBatch->Impl()->AddCommand(command);
    }
    if (Failed(result))
        return result;

    try {
        m_vecItems.push_back({id, CONFIG_COMMAND_KIND_QUERY, ConfigTypeCodeOf<T>, status, value});
    } catch (const std::bad_alloc&) {
        return VESK_E_OUT_OF_MEMORY;
    }
    return result;
}

VESKSTATUS ConfigHelper::AddConfigItemUInt32(ConfigId id, unsigned int* value, VESKSTATUS* status) noexcept
{
    return AddQuery(id, value, status);
}

VESKSTATUS ConfigHelper::AddConfigItemUInt64(ConfigId id, unsigned long long* value, VESKSTATUS* status) noexcept
{
    return AddQuery(id, value, status);
}

VESKSTATUS ConfigHelper::AddConfigItemBool(ConfigId id, bool* value, VESKSTATUS* status) noexcept
{
    return AddQuery(id, value, status);
}

VESKSTATUS ConfigHelper::AddConfigItemWstr(ConfigId id, std::wstring* value, VESKSTATUS* status) noexcept
{
    return AddQuery(id, value, status);
}

VESKSTATUS ConfigHelper::AddConfigItem(ConfigId id, uint32_t kind, std::wstring* value, VESKSTATUS* status) noexcept
{
    if (!m_pBatch)
        return VESK_E_OUT_OF_MEMORY;
    if (!value || !status)
        return VESK_E_INVALID_ARG;
    try {
        m_vecItems.push_back({id, kind, CONFIG_TYPE_WSTR, status, value});
    } catch (const std::bad_alloc&) {
        return VESK_E_OUT_OF_MEMORY;
    }
    return VESK_OK;
}

VESKSTATUS ConfigHelper::Execute() noexcept
{
    if (!m_pBatch)
        return VESK_E_OUT_OF_MEMORY;

    VESK_DataHandleWrapper request;
    VESK_DataHandleWrapper answer;
    if (const VESKSTATUS status = m_pBatch->PutToMessage(request); Failed(status))
        return status;

    // The holder releases the interface through the host when it goes.
    PluginInterfaceClass repository(m_pHost, ID_INTERFACE_CONFIG_MANAGER);
    const uint32_t functionId = m_bRequestFlag ? CONFIG_FUNC_BATCH_REQUEST : CONFIG_FUNC_BATCH_REQUEST_ALT;
    VESKSTATUS status = repository.CallFunc(functionId, &request, &answer);
    if (Succeeded(status)) {
        const CConfigBatchCommands answered(answer);
        Distribute(answered);
        status = VESK_OK;
    }
    return status;
}

void ConfigHelper::Distribute(const CConfigBatchCommands& answer) noexcept
{
    for (const ConfigHelperItem& item : m_vecItems) {
        if (item.uiKind == 0 || item.uiValueType < CONFIG_TYPE_COMPLEX || item.uiValueType > CONFIG_TYPE_LAST)
            continue;
        const IConfigCommand* command = answer.FindCommand(item.uiConfigId);
        if (!command) {
            *item.pStatus = VESK_E_INVALID_ARG;
            continue;
        }
        // A query delivers the converted answer; other kinds only report whether
        // the answer would convert.
        std::visit(
            [&](auto* target) {
                if (item.uiKind == CONFIG_COMMAND_KIND_QUERY) {
                    *item.pStatus = command->GetValue(*target);
                } else {
                    std::remove_pointer_t<decltype(target)> scratch{};
                    *item.pStatus = command->GetValue(scratch);
                }
            },
            item.value);
    }
}

template <typename T>
VESKSTATUS ConfigHelper::Lookup(ConfigId id, T& value) const noexcept
{
    if (!m_pBatch)
        return VESK_E_OUT_OF_MEMORY;
    const IConfigCommand* command = m_pBatch->FindCommand(id);
    if (!command)
        return VESK_E_INVALID_ARG;
    return command->GetValue(value);
}

VESKSTATUS ConfigHelper::GetConfigValue(ConfigId id, std::wstring& value) const noexcept
{
    return Lookup(id, value);
}

VESKSTATUS ConfigHelper::GetConfigValue(ConfigId id, bool& value) const noexcept
{
    return Lookup(id, value);
}

VESKSTATUS ConfigHelper::GetConfigValue(ConfigId id, unsigned int& value) const noexcept
{
    return Lookup(id, value);
}
