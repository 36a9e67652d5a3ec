#pragma once
// A batch of configuration commands keyed by configuration id (one command per
// id, the first added stays), with its context record and batch word, written
// to and read from one message layout: a 0x70001 handle holding the batch word,
// the 0x20515 context child and one 0x70002 child per command in ascending id order.
#include <map>
#include <memory>
#include <string>

#include "ConfigBatchContext.h"
#include "ConfigCommand.h"

class CConfigBatchCommandsImp {
public:
    CConfigBatchCommandsImp() noexcept = default;
    virtual ~CConfigBatchCommandsImp() = default;
    CConfigBatchCommandsImp(const CConfigBatchCommandsImp&) = delete;
    CConfigBatchCommandsImp& operator=(const CConfigBatchCommandsImp&) = delete;

    // 0xE0FF0007 for a null command; a command for an id already present is
    // dropped, and the answer is still success.
    VESKSTATUS AddCommand(const std::shared_ptr<IConfigCommand>& command) noexcept;
    IConfigCommand* FindCommand(ConfigId id) const noexcept;

    ConfigBatchContext m_context{};
    uint32_t m_uiBatchWord = 0;
    std::map<ConfigId, std::shared_ptr<IConfigCommand>> m_mapCommands;
};

class CConfigBatchCommands {
public:
    // An empty batch. Without memory for its implementation the batch has none,
    // and every operation answers 0xE0FF0007.
    CConfigBatchCommands() noexcept;
    // A batch read from a message as far as its items go.
    explicit CConfigBatchCommands(const VESK_DataHandleWrapper& message) noexcept;
    virtual ~CConfigBatchCommands() = default;
    CConfigBatchCommands(const CConfigBatchCommands&) = delete;
    CConfigBatchCommands& operator=(const CConfigBatchCommands&) = delete;

    // The out wrapper ends up sharing a new 0x70001 handle. The answer is
    // success or the status of the last command that could not be written.
    VESKSTATUS PutToMessage(VESK_DataHandleWrapper& out) const noexcept;
    // A command whose value is the wide string.
    VESKSTATUS AddCommand(uint32_t kind, ConfigId id, const std::wstring& value) noexcept;

    CConfigBatchCommandsImp* Impl() const noexcept { return m_pImpl.get(); }
    IConfigCommand* FindCommand(ConfigId id) const noexcept { return m_pImpl ? m_pImpl->FindCommand(id) : nullptr; }

private:
    std::shared_ptr<CConfigBatchCommandsImp> m_pImpl;
};
