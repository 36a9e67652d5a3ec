#include "ConfigRepositoryStandin.h"

#include <memory>

#include "ConfigBatchCommands.h"
#include "ConfigCommand.h"
#include "HostStandin.h"
#include "VeskModule.h"

namespace {

void Store(IConfigCommand& command, const ConfigStandinValue& value)
{
    std::visit([&](const auto& v) { command.SetValue(v); }, value);
}

}  // namespace

void CConfigRepositoryStandin::Install()
{
    HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_CONFIG_MANAGER), &CConfigRepositoryStandin::Call, this);
}

void CConfigRepositoryStandin::Set(ConfigId id, ConfigStandinValue value)
{
    std::lock_guard guard(m_lock);
    m_values[id] = std::move(value);
}

void CConfigRepositoryStandin::Erase(ConfigId id)
{
    std::lock_guard guard(m_lock);
    m_values.erase(id);
}

std::vector<ConfigId> CConfigRepositoryStandin::Queried()
{
    std::lock_guard guard(m_lock);
    return m_queried;
}

uint32_t CConfigRepositoryStandin::Exchanges()
{
    std::lock_guard guard(m_lock);
    return m_uiExchanges;
}

VESKSTATUS CConfigRepositoryStandin::Call(void* context, uint32_t functionId, void* in, void* out)
{
    if ((functionId != CONFIG_FUNC_BATCH_REQUEST && functionId != CONFIG_FUNC_BATCH_REQUEST_ALT) || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    return static_cast<CConfigRepositoryStandin*>(context)->Answer(*static_cast<VESK_DataHandleWrapper*>(in),
                                                                   *static_cast<VESK_DataHandleWrapper*>(out));
}

VESKSTATUS CConfigRepositoryStandin::Answer(const VESK_DataHandleWrapper& request, VESK_DataHandleWrapper& answer)
{
    const CConfigBatchCommands batch(request);
    CConfigBatchCommands reply;
    std::lock_guard guard(m_lock);
    ++m_uiExchanges;
    if (!batch.Impl() || !reply.Impl())
        return VESK_E_OUT_OF_MEMORY;
    for (const auto& [id, command] : batch.Impl()->m_mapCommands) {
        m_queried.push_back(id);
        const auto it = m_values.find(id);
        if (it == m_values.end())
            continue;
        auto answered = std::make_shared<CConfigCommand>(command->GetCommandType(), id);
        Store(*answered, it->second);
        reply.Impl()->AddCommand(answered);
    }
    return reply.PutToMessage(answer);
}

void MakeChangeMessage(const std::map<ConfigId, ConfigStandinValue>& changes, VESK_DataHandleWrapper& message)
{
    CConfigBatchCommands batch;
    for (const auto& [id, value] : changes) {
        auto command = std::make_shared<CConfigCommand>(CONFIG_COMMAND_KIND_FIRST, id);
        Store(*command, value);
        batch.Impl()->AddCommand(command);
    }
    batch.PutToMessage(message);
}
