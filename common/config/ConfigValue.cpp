#include "ConfigValue.h"

#include <new>

#include "ConfigValueTypes.h"

CConfigValue::CConfigValue(uint32_t typeCode) noexcept : m_uiType(typeCode) {}

CConfigValue::~CConfigValue() = default;

uint32_t CConfigValue::GetType() const noexcept
{
    return m_uiType;
}

// What a class does not override is not supported.
VESKSTATUS CConfigValue::GetValue(std::wstring&) const noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::GetValue(unsigned long long&) const noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::GetValue(unsigned int&) const noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::GetValue(unsigned short&) const noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::GetValue(unsigned char&) const noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::GetValue(long long&) const noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::GetValue(int&) const noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::GetValue(short&) const noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::GetValue(char&) const noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::GetValue(bool&) const noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::GetValue(VESK_DataHandleWrapper&) const noexcept
{
    return VESK_E_INVALID_ARG;
}

VESKSTATUS CConfigValue::SetValue(const std::wstring&) noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::SetValue(unsigned long long) noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::SetValue(unsigned int) noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::SetValue(unsigned short) noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::SetValue(unsigned char) noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::SetValue(long long) noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::SetValue(int) noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::SetValue(short) noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::SetValue(char) noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::SetValue(bool) noexcept
{
    return VESK_E_INVALID_ARG;
}
VESKSTATUS CConfigValue::SetValue(const VESK_DataHandleWrapper&) noexcept
{
    return VESK_E_INVALID_ARG;
}

VESKSTATUS CConfigValue::PutToMessage(VESK_DataHandleWrapper& message) const noexcept
{
    if (m_uiType == CONFIG_TYPE_NONE)
        return VESK_E_INVALID_ARG;
    message.PutInt32(CONFIG_ITEM_VALUE_TYPE, static_cast<int32_t>(m_uiType));
    message.PutData(m_data);
    return VESK_OK;
}

void CConfigValue::ShareData(const VESK_DataHandle& source) noexcept
{
    m_data.Release();
    VESK_Msg_ShareDataHandle(source, &m_data.Handle());
}

namespace {
template <typename T>
std::shared_ptr<CConfigValue> Make() noexcept
{
    try {
        return std::make_shared<T>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
}  // namespace

std::shared_ptr<CConfigValue> MakeConfigValue(uint32_t typeCode) noexcept
{
    switch (typeCode) {
        case CONFIG_TYPE_COMPLEX:
            return Make<CConfigValueComplex>();
        case CONFIG_TYPE_BOOL:
            return Make<CConfigValueBool>();
        case CONFIG_TYPE_INT8:
            return Make<CConfigValueInt<char>>();
        case CONFIG_TYPE_INT16:
            return Make<CConfigValueInt<short>>();
        case CONFIG_TYPE_INT32:
            return Make<CConfigValueInt<int>>();
        case CONFIG_TYPE_INT64:
            return Make<CConfigValueInt<long long>>();
        case CONFIG_TYPE_UINT8:
            return Make<CConfigValueInt<unsigned char>>();
        case CONFIG_TYPE_UINT16:
            return Make<CConfigValueInt<unsigned short>>();
        case CONFIG_TYPE_UINT32:
            return Make<CConfigValueInt<unsigned int>>();
        case CONFIG_TYPE_UINT64:
            return Make<CConfigValueInt<unsigned long long>>();
        case CONFIG_TYPE_WSTR:
            return Make<CConfigValueWstr>();
        default:
            return nullptr;
    }
}

std::shared_ptr<CConfigValue> MakeConfigValueFromMessage(const VESK_DataHandleWrapper& message) noexcept
{
    int32_t typeCode = 0;
    VESK_Msg_GetInt32At(message.Handle(), CONFIG_ITEM_VALUE_TYPE, 0, &typeCode);
    std::shared_ptr<CConfigValue> value = MakeConfigValue(static_cast<uint32_t>(typeCode));
    if (!value)
        return nullptr;

    // A command without its storage child keeps an empty value, which reads as 0.
    VESK_DataHandleWrapper child;
    if (Succeeded(VESK_Msg_GetDataAt(message.Handle(), CONFIG_ITEM_VALUE, 0, &child.Handle()))) {
        value->ShareData(child.Handle());
        value->OnSharedFromMessage();
    }
    return value;
}
