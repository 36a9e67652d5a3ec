#pragma once
// The receiver of the configuration repository's commands: each command's
// value is a message naming an on-access action, which the adapter manager
// performs; its reply becomes the command's new value. Lives on the
// dispatcher's stack for one batch.
#include "ConfigCommand.h"

class CSystemAdapterMgr;

class SystemAdapterConfigCmdHandler final : public IConfigCommandHandler {
public:
    // Without a manager every command fails with 0xE0FF0001.
    explicit SystemAdapterConfigCmdHandler(CSystemAdapterMgr* pManager) noexcept : m_pManager(pManager) {}

    VESKSTATUS OnKind1(IConfigCommand* command) noexcept override { return HandleCommand(command); }
    VESKSTATUS OnKind2(IConfigCommand* command) noexcept override { return HandleCommand(command); }
    VESKSTATUS OnKind3(IConfigCommand* command) noexcept override { return RefuseCommand(command); }
    VESKSTATUS OnQuery(IConfigCommand* command) noexcept override { return HandleCommand(command); }
    VESKSTATUS OnKind5(IConfigCommand* command) noexcept override { return RefuseCommand(command); }
    VESKSTATUS OnKind6(IConfigCommand* command) noexcept override { return RefuseCommand(command); }

    VESKSTATUS HandleCommand(IConfigCommand* command) noexcept;
    static VESKSTATUS RefuseCommand(IConfigCommand* command) noexcept;

private:
    CSystemAdapterMgr* m_pManager;  // not owned
};
