#include "ConfigBatchCommands.h"

#include <new>

VESKSTATUS CConfigBatchCommandsImp::AddCommand(const std::shared_ptr<IConfigCommand>& command) noexcept
{
    if (!command)
        return VESK_E_INVALID_ARG;
    try {
        m_mapCommands.emplace(command->GetConfigId(), command);
    } catch (const std::bad_alloc&) {
        return VESK_E_OUT_OF_MEMORY;
    }
    return VESK_OK;
}

IConfigCommand* CConfigBatchCommandsImp::FindCommand(ConfigId id) const noexcept
{
    const auto it = m_mapCommands.find(id);
    return it == m_mapCommands.end() ? nullptr : it->second.get();
}

CConfigBatchCommands::CConfigBatchCommands() noexcept
{
    try {
        m_pImpl = std::make_shared<CConfigBatchCommandsImp>();
    } catch (const std::bad_alloc&) {
        m_pImpl.reset();
    }
}

CConfigBatchCommands::CConfigBatchCommands(const VESK_DataHandleWrapper& message) noexcept : CConfigBatchCommands()
{
    if (!m_pImpl)
        return;
    message.GetUInt32At(CONFIG_ITEM_BATCH_WORD, &m_pImpl->m_uiBatchWord);

    VESK_DataHandleWrapper context;
    if (Succeeded(GetChildAt(message, CONFIG_ITEM_BATCH_CONTEXT, 0, context)))
        ReadConfigBatchContext(context, m_pImpl->m_context);

    uint32_t count = 0;
    VESK_Msg_GetSizeOf(message.Handle(), CONFIG_ITEM_COMMAND, &count);
    for (uint32_t index = 0; index < count; ++index) {
        VESK_DataHandleWrapper item;
        if (Failed(GetChildAt(message, CONFIG_ITEM_COMMAND, index, item)))
            continue;  // an item of another kind under the command name id
        m_pImpl->AddCommand(CConfigCommand::FromMessage(item));
    }
}

VESKSTATUS CConfigBatchCommands::PutToMessage(VESK_DataHandleWrapper& out) const noexcept
{
    if (!m_pImpl)
        return VESK_E_INVALID_ARG;

    VESK_DataHandleWrapper batch(CONFIG_ITEM_BATCH);
    VESK_DataHandleWrapper context(CONFIG_ITEM_BATCH_CONTEXT);
    WriteConfigBatchContext(m_pImpl->m_context, context);
    batch.PutUInt32(CONFIG_ITEM_BATCH_WORD, m_pImpl->m_uiBatchWord);
    batch.PutData(context);

    VESKSTATUS result = VESK_OK;
    for (const auto& [id, command] : m_pImpl->m_mapCommands) {
        VESK_DataHandleWrapper item(CONFIG_ITEM_COMMAND);
        if (const VESKSTATUS status = command->PutToMessage(item); Failed(status))
            result = status;  // the empty item is still appended
        batch.PutData(item);
    }

    out.Release();
    VESK_Msg_ShareDataHandle(batch.Handle(), &out.Handle());
    return result;
}

VESKSTATUS CConfigBatchCommands::AddCommand(uint32_t kind, ConfigId id, const std::wstring& value) noexcept
{
    if (!m_pImpl)
        return VESK_E_INVALID_ARG;
    std::shared_ptr<CConfigCommand> command;
    try {
        command = std::make_shared<CConfigCommand>(kind, id, VESK_OK);
    } catch (const std::bad_alloc&) {
        return VESK_E_OUT_OF_MEMORY;
    }
    command->SetValue(value);
    return m_pImpl->AddCommand(command);
}
