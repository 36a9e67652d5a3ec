/*
 * Plays the configuration manager for a plug-in: Install registers Call behind that manager's key,
 * and Call hands each batch request to Answer. Answer records the commands, keeps the values that
 * write-backs carry and builds the reply from stored values or, when told to, from the defaults in
 * the queries. Tests prepare and read the same maps and lists, which m_lock guards. The write-back
 * hook is the exception: it is read without the lock, so it must be in place before requests
 * arrive.
 */
#include "ConfigRepositoryStandin.h"

#include <memory>
#include <optional>

#include "ConfigBatchCommands.h"
#include "ConfigCommand.h"
#include "ConfigValue.h"
#include "HostStandin.h"
#include "VeskModule.h"

namespace {

// The repository's command that stores the value it carries.
constexpr uint32_t kWriteBackKind = 2;

void Store(IConfigCommand& command, const ConfigStandinValue& value)
{
    // The visit picks the SetValue overload by the type the variant holds, so a stored bool is
    // passed as a bool, not as a number.
    std::visit([&](const auto& v) { command.SetValue(v); }, value);
}

// The value a command carries, in the types the repository keeps.
std::optional<ConfigStandinValue> CarriedValue(const IConfigCommand& command)
{
    switch (command.GetValueType()) {
        case ConfigTypeCodeOf<bool>: {
            bool value = false;
            if (Succeeded(command.GetValue(value)))
                return value;
            break;
        }
        case ConfigTypeCodeOf<unsigned int>: {
            unsigned int value = 0;
            if (Succeeded(command.GetValue(value)))
                return static_cast<uint32_t>(value);
            break;
        }
        case ConfigTypeCodeOf<std::wstring>: {
            std::wstring value;
            if (Succeeded(command.GetValue(value)))
                return value;
            break;
        }
        // Other type codes, like a failed read, give no value: Answer still records the command
        // but has nothing to keep or echo.
        default:
            break;
    }
    return std::nullopt;
}

}  // namespace

void CConfigRepositoryStandin::Install()
{
    // The host keeps a bare pointer to this object, which must therefore outlive its registration.
    HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_CONFIG_MANAGER), &CConfigRepositoryStandin::Call, this);
}

void CConfigRepositoryStandin::Set(ConfigId id, ConfigStandinValue value)
{
    std::lock_guard guard(m_lock);
    m_values[id] = std::move(value);
    m_unanswered.erase(id);
}

void CConfigRepositoryStandin::Erase(ConfigId id)
{
    std::lock_guard guard(m_lock);
    m_values.erase(id);
    // Removing the value is not enough: with defaults switched on, Answer would echo the one in
    // the query. Set or a write-back lifts the mark.
    m_unanswered.insert(id);
}

std::vector<CConfigRepositoryStandin::SentCommand> CConfigRepositoryStandin::Sent()
{
    std::lock_guard guard(m_lock);
    return m_sent;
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

std::optional<ConfigStandinValue> CConfigRepositoryStandin::Value(ConfigId id)
{
    std::lock_guard guard(m_lock);
    const auto it = m_values.find(id);
    if (it == m_values.end())
        return std::nullopt;
    return it->second;
}

void CConfigRepositoryStandin::AnswerWithDefaults(bool bOn)
{
    std::lock_guard guard(m_lock);
    m_bAnswerDefaults = bOn;
}

void CConfigRepositoryStandin::OnWriteBack(std::function<void(ConfigId)> hook)
{
    m_onWriteBack = std::move(hook);
}

VESKSTATUS CConfigRepositoryStandin::Call(void* context, uint32_t functionId, void* in, void* out)
{
    if ((functionId != CONFIG_FUNC_BATCH_REQUEST && functionId != CONFIG_FUNC_BATCH_REQUEST_ALT) || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    auto* repository = static_cast<CConfigRepositoryStandin*>(context);
    std::vector<ConfigId> written;
    const VESKSTATUS status = repository->Answer(*static_cast<VESK_DataHandleWrapper*>(in),
                                                 *static_cast<VESK_DataHandleWrapper*>(out), written);
    // Answer has released m_lock by now, so a hook may call Set or Value without deadlock. It runs
    // for each stored id, even if the reply could not be written.
    if (repository->m_onWriteBack)
        for (const ConfigId id : written)
            repository->m_onWriteBack(id);
    return status;
}

VESKSTATUS CConfigRepositoryStandin::Answer(const VESK_DataHandleWrapper& request, VESK_DataHandleWrapper& answer,
                                            std::vector<ConfigId>& written)
{
    const CConfigBatchCommands batch(request);
    CConfigBatchCommands reply;
    std::lock_guard guard(m_lock);
    ++m_uiExchanges;
    if (!batch.Impl() || !reply.Impl())
        return VESK_E_OUT_OF_MEMORY;
    for (const auto& [id, command] : batch.Impl()->m_mapCommands) {
        m_queried.push_back(id);
        const uint32_t kind = command->GetCommandType();
        const std::optional<ConfigStandinValue> carried = CarriedValue(*command);
        m_sent.push_back({id, kind, carried});
        // Storing comes before the lookup below, so the reply shows the new value: if 3 is stored
        // and a write-back carries 5, the answer is 5.
        if (kind == kWriteBackKind && carried) {
            m_values[id] = *carried;
            m_unanswered.erase(id);
            written.push_back(id);
        }
        std::optional<ConfigStandinValue> value;
        if (const auto it = m_values.find(id); it != m_values.end())
            value = it->second;
        else if (m_bAnswerDefaults && kind == CONFIG_COMMAND_KIND_QUERY && !m_unanswered.count(id))
            value = carried;
        // An id without a value is left out of the reply; the rest of the batch is still answered.
        if (!value)
            continue;
        auto answered = std::make_shared<CConfigCommand>(kind, id);
        Store(*answered, *value);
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
