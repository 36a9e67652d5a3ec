#pragma once
// One typed configuration value held in a message data handle of its own
// (name id 0x70005 once set), with range-checked conversions to and from
// every other value type. Values are shared through std::shared_ptr and never
// copied; no exception leaves an operation.
#include <cstdint>
#include <memory>
#include <string>

#include "DataHandleWrapper.h"
#include "VeskConfig.h"
#include "VeskStatus.h"

class CConfigValue {
public:
    explicit CConfigValue(uint32_t typeCode) noexcept;
    virtual ~CConfigValue() = 0;
    CConfigValue(const CConfigValue&) = delete;
    CConfigValue& operator=(const CConfigValue&) = delete;

    virtual uint32_t GetType() const noexcept;

    // Getters leave the target as it was on failure. Every pair a class does
    // not support answers 0xE0FF0007.
    virtual VESKSTATUS GetValue(std::wstring& out) const noexcept;
    virtual VESKSTATUS GetValue(unsigned long long& out) const noexcept;
    virtual VESKSTATUS GetValue(unsigned int& out) const noexcept;
    virtual VESKSTATUS GetValue(unsigned short& out) const noexcept;
    virtual VESKSTATUS GetValue(unsigned char& out) const noexcept;
    virtual VESKSTATUS GetValue(long long& out) const noexcept;
    virtual VESKSTATUS GetValue(int& out) const noexcept;
    virtual VESKSTATUS GetValue(short& out) const noexcept;
    virtual VESKSTATUS GetValue(char& out) const noexcept;
    virtual VESKSTATUS GetValue(bool& out) const noexcept;
    virtual VESKSTATUS GetValue(VESK_DataHandleWrapper& out) const noexcept;

    // Setters leave the value as it was on failure.
    virtual VESKSTATUS SetValue(const std::wstring& in) noexcept;
    virtual VESKSTATUS SetValue(unsigned long long in) noexcept;
    virtual VESKSTATUS SetValue(unsigned int in) noexcept;
    virtual VESKSTATUS SetValue(unsigned short in) noexcept;
    virtual VESKSTATUS SetValue(unsigned char in) noexcept;
    virtual VESKSTATUS SetValue(long long in) noexcept;
    virtual VESKSTATUS SetValue(int in) noexcept;
    virtual VESKSTATUS SetValue(short in) noexcept;
    virtual VESKSTATUS SetValue(char in) noexcept;
    virtual VESKSTATUS SetValue(bool in) noexcept;
    virtual VESKSTATUS SetValue(const VESK_DataHandleWrapper& in) noexcept;

    // Writes the type code (item 0x70007) and then the value's handle as a child.
    virtual VESKSTATUS PutToMessage(VESK_DataHandleWrapper& message) const noexcept;

    const VESK_DataHandleWrapper& Data() const noexcept { return m_data; }

protected:
    // Makes this value's handle a further reference to another tree.
    void ShareData(const VESK_DataHandle& source) noexcept;

    VESK_DataHandleWrapper m_data;

private:
    friend std::shared_ptr<CConfigValue> MakeConfigValueFromMessage(const VESK_DataHandleWrapper& message) noexcept;
    // Called once on a value made from a message, after its handle is shared.
    virtual void OnSharedFromMessage() noexcept {}

    uint32_t m_uiType;
};

// The class of a type code (1 to 11); null for any other code.
std::shared_ptr<CConfigValue> MakeConfigValue(uint32_t typeCode) noexcept;

// The value a command message carries (items 0x70007 and 0x70005), sharing its
// handle; null for an unknown type code.
std::shared_ptr<CConfigValue> MakeConfigValueFromMessage(const VESK_DataHandleWrapper& message) noexcept;

// The type code of the C++ type a getter or setter takes.
template <typename T>
inline constexpr uint32_t ConfigTypeCodeOf = CONFIG_TYPE_NONE;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<VESK_DataHandleWrapper> = CONFIG_TYPE_COMPLEX;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<bool> = CONFIG_TYPE_BOOL;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<char> = CONFIG_TYPE_INT8;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<short> = CONFIG_TYPE_INT16;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<int> = CONFIG_TYPE_INT32;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<long long> = CONFIG_TYPE_INT64;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<unsigned char> = CONFIG_TYPE_UINT8;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<unsigned short> = CONFIG_TYPE_UINT16;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<unsigned int> = CONFIG_TYPE_UINT32;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<unsigned long long> = CONFIG_TYPE_UINT64;
template <>
inline constexpr uint32_t ConfigTypeCodeOf<std::wstring> = CONFIG_TYPE_WSTR;
