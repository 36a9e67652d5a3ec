#pragma once
// A configuration command: one configuration id, its kind, one typed value and,
// once answered, a status. A command whose status is negative never gives its
// value out; its getters answer that status.
#include <memory>
#include <string>

#include "ConfigValue.h"

class IConfigCommand;

// The receiver of executed commands: one operation per command kind 1 to 6.
class IConfigCommandHandler {
public:
    virtual ~IConfigCommandHandler() = default;
    virtual VESKSTATUS OnKind1(IConfigCommand* command) noexcept = 0;
    virtual VESKSTATUS OnKind2(IConfigCommand* command) noexcept = 0;
    virtual VESKSTATUS OnKind3(IConfigCommand* command) noexcept = 0;
    virtual VESKSTATUS OnQuery(IConfigCommand* command) noexcept = 0;  // kind 4
    virtual VESKSTATUS OnKind5(IConfigCommand* command) noexcept = 0;
    virtual VESKSTATUS OnKind6(IConfigCommand* command) noexcept = 0;
};

class IConfigCommand {
public:
    IConfigCommand() = default;
    virtual ~IConfigCommand() = default;
    IConfigCommand(const IConfigCommand&) = delete;
    IConfigCommand& operator=(const IConfigCommand&) = delete;

    virtual ConfigId GetConfigId() const noexcept = 0;
    virtual uint32_t GetCommandType() const noexcept = 0;
    // The value's type code; 0 for a command without a value.
    virtual uint32_t GetValueType() const noexcept = 0;
    virtual VESKSTATUS GetStatus() const noexcept = 0;
    virtual VESKSTATUS SetStatus(VESKSTATUS status) noexcept = 0;

    virtual VESKSTATUS GetValue(std::wstring& out) const noexcept = 0;
    virtual VESKSTATUS GetValue(unsigned long long& out) const noexcept = 0;
    virtual VESKSTATUS GetValue(unsigned int& out) const noexcept = 0;
    virtual VESKSTATUS GetValue(unsigned short& out) const noexcept = 0;
    virtual VESKSTATUS GetValue(unsigned char& out) const noexcept = 0;
    virtual VESKSTATUS GetValue(long long& out) const noexcept = 0;
    virtual VESKSTATUS GetValue(int& out) const noexcept = 0;
    virtual VESKSTATUS GetValue(short& out) const noexcept = 0;
    virtual VESKSTATUS GetValue(char& out) const noexcept = 0;
    virtual VESKSTATUS GetValue(bool& out) const noexcept = 0;
    virtual VESKSTATUS GetValue(VESK_DataHandleWrapper& out) const noexcept = 0;

    virtual VESKSTATUS SetValue(const std::wstring& in) noexcept = 0;
    virtual VESKSTATUS SetValue(unsigned long long in) noexcept = 0;
    virtual VESKSTATUS SetValue(unsigned int in) noexcept = 0;
    virtual VESKSTATUS SetValue(unsigned short in) noexcept = 0;
    virtual VESKSTATUS SetValue(unsigned char in) noexcept = 0;
    virtual VESKSTATUS SetValue(long long in) noexcept = 0;
    virtual VESKSTATUS SetValue(int in) noexcept = 0;
    virtual VESKSTATUS SetValue(short in) noexcept = 0;
    virtual VESKSTATUS SetValue(char in) noexcept = 0;
    virtual VESKSTATUS SetValue(bool in) noexcept = 0;
    virtual VESKSTATUS SetValue(const VESK_DataHandleWrapper& in) noexcept = 0;

    virtual VESKSTATUS PutToMessage(VESK_DataHandleWrapper& message) const noexcept = 0;
    // Runs the handler operation of the command's kind and keeps its answer as the status.
    virtual VESKSTATUS Execute(IConfigCommandHandler* handler) noexcept = 0;
};

class CConfigCommand final : public IConfigCommand {
public:
    CConfigCommand(uint32_t kind, ConfigId id, VESKSTATUS status = VESK_OK) noexcept;
    // A command read from a command message (a 0x70002 child of a batch).
    static std::shared_ptr<CConfigCommand> FromMessage(const VESK_DataHandleWrapper& message) noexcept;

    ConfigId GetConfigId() const noexcept override { return m_uiConfigId; }
    uint32_t GetCommandType() const noexcept override { return m_uiKind; }
    uint32_t GetValueType() const noexcept override;
    VESKSTATUS GetStatus() const noexcept override { return m_status; }
    VESKSTATUS SetStatus(VESKSTATUS status) noexcept override;

    VESKSTATUS GetValue(std::wstring& out) const noexcept override { return Get(out); }
    VESKSTATUS GetValue(unsigned long long& out) const noexcept override { return Get(out); }
    VESKSTATUS GetValue(unsigned int& out) const noexcept override { return Get(out); }
    VESKSTATUS GetValue(unsigned short& out) const noexcept override { return Get(out); }
    VESKSTATUS GetValue(unsigned char& out) const noexcept override { return Get(out); }
    VESKSTATUS GetValue(long long& out) const noexcept override { return Get(out); }
    VESKSTATUS GetValue(int& out) const noexcept override { return Get(out); }
    VESKSTATUS GetValue(short& out) const noexcept override { return Get(out); }
    VESKSTATUS GetValue(char& out) const noexcept override { return Get(out); }
    VESKSTATUS GetValue(bool& out) const noexcept override { return Get(out); }
    VESKSTATUS GetValue(VESK_DataHandleWrapper& out) const noexcept override { return Get(out); }

    VESKSTATUS SetValue(const std::wstring& in) noexcept override { return Set(in); }
    VESKSTATUS SetValue(unsigned long long in) noexcept override { return Set(in); }
    VESKSTATUS SetValue(unsigned int in) noexcept override { return Set(in); }
    VESKSTATUS SetValue(unsigned short in) noexcept override { return Set(in); }
    VESKSTATUS SetValue(unsigned char in) noexcept override { return Set(in); }
    VESKSTATUS SetValue(long long in) noexcept override { return Set(in); }
    VESKSTATUS SetValue(int in) noexcept override { return Set(in); }
    VESKSTATUS SetValue(short in) noexcept override { return Set(in); }
    VESKSTATUS SetValue(char in) noexcept override { return Set(in); }
    VESKSTATUS SetValue(bool in) noexcept override { return Set(in); }
    VESKSTATUS SetValue(const VESK_DataHandleWrapper& in) noexcept override { return Set(in); }

    VESKSTATUS PutToMessage(VESK_DataHandleWrapper& message) const noexcept override;
    VESKSTATUS Execute(IConfigCommandHandler* handler) noexcept override;

    const std::shared_ptr<CConfigValue>& Value() const noexcept { return m_pValue; }

private:
    template <typename U>
    VESKSTATUS Get(U& out) const noexcept
    {
        if (!m_pValue)
            return VESK_E_INVALID_ARG;
        if (Failed(m_status))
            return m_status;
        return m_pValue->GetValue(out);
    }

    // A command without a value gets one of the setter's own type first.
    template <typename U>
    VESKSTATUS Set(const U& in) noexcept
    {
        if (!m_pValue)
            m_pValue = MakeConfigValue(ConfigTypeCodeOf<U>);
        if (!m_pValue)
            return VESK_E_INVALID_ARG;
        return m_pValue->SetValue(in);
    }

    uint32_t m_uiKind;
    ConfigId m_uiConfigId;
    VESKSTATUS m_status;
    std::shared_ptr<CConfigValue> m_pValue;
};
