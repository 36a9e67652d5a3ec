#include "ConfigCommand.h"

#include <array>
#include <new>

CConfigCommand::CConfigCommand(uint32_t kind, ConfigId id, VESKSTATUS status) noexcept
    : m_uiKind(kind), m_uiConfigId(id), m_status(status)
{
}

std::shared_ptr<CConfigCommand> CConfigCommand::FromMessage(const VESK_DataHandleWrapper& message) noexcept
{
    // Missing items leave the fields as made; the status stays "not initialised"
    // until its own item is read.
    int32_t kind = 0;
    uint32_t id = 0;
    int32_t status = static_cast<int32_t>(VESK_E_NOT_INITIALIZED);
    VESK_Msg_GetInt32At(message.Handle(), CONFIG_ITEM_KIND, 0, &kind);
    VESK_Msg_GetUInt32At(message.Handle(), CONFIG_ITEM_CONFIG_ID, 0, &id);
    VESK_Msg_GetInt32At(message.Handle(), CONFIG_ITEM_STATUS, 0, &status);

    std::shared_ptr<CConfigCommand> command;
    try {
        command = std::make_shared<CConfigCommand>(static_cast<uint32_t>(kind), id, static_cast<VESKSTATUS>(status));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    command->m_pValue = MakeConfigValueFromMessage(message);
    return command;
}

uint32_t CConfigCommand::GetValueType() const noexcept
{
    return m_pValue ? m_pValue->GetType() : CONFIG_TYPE_NONE;
}

VESKSTATUS CConfigCommand::SetStatus(VESKSTATUS status) noexcept
{
    m_status = status;
    return VESK_OK;
}

VESKSTATUS CConfigCommand::PutToMessage(VESK_DataHandleWrapper& message) const noexcept
{
    if (!m_pValue)
        return VESK_E_INVALID_ARG;
    message.PutInt32(CONFIG_ITEM_KIND, static_cast<int32_t>(m_uiKind));
    message.PutUInt32(CONFIG_ITEM_CONFIG_ID, m_uiConfigId);
    message.PutInt32(CONFIG_ITEM_STATUS, static_cast<int32_t>(m_status));
    m_pValue->PutToMessage(message);
    return VESK_OK;
}

VESKSTATUS CConfigCommand::Execute(IConfigCommandHandler* handler) noexcept
{
    using Operation = VESKSTATUS (IConfigCommandHandler::*)(IConfigCommand*) noexcept;
    static constexpr std::array<Operation, CONFIG_COMMAND_KIND_LAST> kOperationOfKind{
        &IConfigCommandHandler::OnKind1, &IConfigCommandHandler::OnKind2, &IConfigCommandHandler::OnKind3,
        &IConfigCommandHandler::OnQuery, &IConfigCommandHandler::OnKind5, &IConfigCommandHandler::OnKind6,
    };

    if (!handler || !m_pValue)
        return VESK_E_INVALID_ARG;
    if (m_uiKind < CONFIG_COMMAND_KIND_FIRST || m_uiKind > CONFIG_COMMAND_KIND_LAST) {
        m_status = VESK_E_NOT_INITIALIZED;
        return m_status;
    }
    m_status = (handler->*kOperationOfKind[m_uiKind - 1])(this);
    return m_status;
}
