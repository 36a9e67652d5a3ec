#include "ConfigValueTypes.h"

#include <array>

#include "ConfigConvert.h"

using namespace ConfigConvert;

namespace {

// Storage of an integer of type T in item 0x70005: 32-bit ints as typed items,
// the other widths as little-endian byte arrays of their exact size.
template <typename T>
void PutStorage(VESK_DataHandleWrapper& data, T value) noexcept
{
    if constexpr (std::is_same_v<T, int>) {
        data.PutInt32(CONFIG_ITEM_VALUE, value);
    } else if constexpr (std::is_same_v<T, unsigned int>) {
        data.PutUInt32(CONFIG_ITEM_VALUE, value);
    } else {
        using U = std::make_unsigned_t<T>;
        auto bits = static_cast<U>(value);
        std::array<uint8_t, sizeof(T)> bytes{};
        for (uint8_t& byte : bytes) {
            byte = static_cast<uint8_t>(bits & 0xFF);
            bits = static_cast<U>(bits >> 4 >> 4);
        }
        data.PutBinary(CONFIG_ITEM_VALUE, bytes.data(), static_cast<uint32_t>(bytes.size()));
    }
}

// A missing item, or a byte array of another size, reads as 0.
template <typename T>
T GetStorage(const VESK_DataHandleWrapper& data) noexcept
{
    if constexpr (std::is_same_v<T, int>) {
        int32_t value = 0;
        VESK_Msg_GetInt32At(data.Handle(), CONFIG_ITEM_VALUE, 0, &value);
        return value;
    } else if constexpr (std::is_same_v<T, unsigned int>) {
        uint32_t value = 0;
        VESK_Msg_GetUInt32At(data.Handle(), CONFIG_ITEM_VALUE, 0, &value);
        return value;
    } else {
        uint32_t size = 0;
        if (Failed(VESK_Msg_GetBinaryAt(data.Handle(), CONFIG_ITEM_VALUE, 0, nullptr, 0, &size)) || size != sizeof(T))
            return 0;
        std::array<uint8_t, sizeof(T)> bytes{};
        if (Failed(VESK_Msg_GetBinaryAt(data.Handle(), CONFIG_ITEM_VALUE, 0, bytes.data(), size, &size)))
            return 0;
        using U = std::make_unsigned_t<T>;
        U bits = 0;
        for (size_t i = bytes.size(); i-- > 0;)
            bits = static_cast<U>((bits << 4 << 4) | bytes[i]);
        return static_cast<T>(bits);
    }
}

bool GetStoredBool(const VESK_DataHandleWrapper& data) noexcept
{
    int32_t value = 0;
    VESK_Msg_GetInt32At(data.Handle(), CONFIG_ITEM_VALUE, 0, &value);
    return value != 0;
}

VESKSTATUS GetStoredText(const VESK_DataHandleWrapper& data, std::wstring& text) noexcept
{
    try {
        data.GetWStringAt(CONFIG_ITEM_VALUE, text);
        return VESK_OK;
    } catch (const std::exception&) {
        return VESK_E_OUT_OF_MEMORY;
    }
}

}  // namespace

template <typename Derived>
template <typename Fill>
VESKSTATUS CConfigValueTyped<Derived>::Store(Fill fill) noexcept
{
    // The handle the value had before, and a message it was read from, stay as they were.
    VESK_DataHandleWrapper fresh(CONFIG_ITEM_VALUE);
    fill(fresh);
    ShareData(fresh.Handle());
    return VESK_OK;
}

// ---- bool --------------------------------------------------------------

template <typename U>
VESKSTATUS CConfigValueBool::Read(U& out) const noexcept
{
    const bool value = GetStoredBool(m_data);
    if constexpr (std::is_same_v<U, bool>) {
        out = value;
        return VESK_OK;
    } else if constexpr (IsInteger<U>) {
        out = value ? 1 : 0;
        return VESK_OK;
    } else if constexpr (std::is_same_v<U, std::wstring>) {
        return Format(value, out);
    } else {
        return VESK_E_INVALID_ARG;
    }
}

template <typename U>
VESKSTATUS CConfigValueBool::Write(const U& in) noexcept
{
    bool value = false;
    if constexpr (std::is_same_v<U, bool>) {
        value = in;
    } else if constexpr (IsInteger<U>) {
        value = in != 0;
    } else if constexpr (std::is_same_v<U, std::wstring>) {
        if (const VESKSTATUS status = ParseBool(in, value); Failed(status))
            return status;
    } else {
        return VESK_E_INVALID_ARG;
    }
    return Store([value](VESK_DataHandleWrapper& data) { data.PutInt32(CONFIG_ITEM_VALUE, value ? 1 : 0); });
}

// ---- integers ----------------------------------------------------------

template <typename T>
T CConfigValueInt<T>::Stored() const noexcept
{
    return GetStorage<T>(this->m_data);
}

template <typename T>
template <typename U>
VESKSTATUS CConfigValueInt<T>::Read(U& out) const noexcept
{
    if constexpr (std::is_same_v<U, bool>) {
        out = Stored() != 0;
        return VESK_OK;
    } else if constexpr (IsInteger<U>) {
        return Number(Stored(), out);
    } else if constexpr (std::is_same_v<U, std::wstring>) {
        return Format(Stored(), out);
    } else {
        return VESK_E_INVALID_ARG;
    }
}

template <typename T>
template <typename U>
VESKSTATUS CConfigValueInt<T>::Write(const U& in) noexcept
{
    T value = 0;
    if constexpr (std::is_same_v<U, bool> || IsInteger<U>) {
        if (const VESKSTATUS status = Number(in, value); Failed(status))
            return status;
    } else if constexpr (std::is_same_v<U, std::wstring> && !IsCharType<T>) {
        if (const VESKSTATUS status = ParseInteger(in, value); Failed(status))
            return status;
    } else {
        // Text to an 8-bit value and handles are not supported.
        return VESK_E_INVALID_ARG;
    }
    return this->Store([value](VESK_DataHandleWrapper& data) { PutStorage<T>(data, value); });
}

// ---- wide string -------------------------------------------------------

template <typename U>
VESKSTATUS CConfigValueWstr::Read(U& out) const noexcept
{
    if constexpr (std::is_same_v<U, VESK_DataHandleWrapper>) {
        return VESK_E_INVALID_ARG;
    } else {
        std::wstring text;
        if (const VESKSTATUS status = GetStoredText(m_data, text); Failed(status))
            return status;
        if constexpr (std::is_same_v<U, std::wstring>) {
            out.swap(text);
            return VESK_OK;
        } else if constexpr (std::is_same_v<U, bool>) {
            long long number = 0;
            if (const VESKSTATUS status = ParseInteger(text, number); Failed(status))
                return status;
            out = number != 0;
            return VESK_OK;
        } else if constexpr (std::is_signed_v<U>) {
            long long number = 0;
            if (const VESKSTATUS status = ParseInteger(text, number); Failed(status))
                return status;
            return Number(number, out);
        } else {
            unsigned long long number = 0;
            if (const VESKSTATUS status = ParseInteger(text, number); Failed(status))
                return status;
            return Number(number, out);
        }
    }
}

template <typename U>
VESKSTATUS CConfigValueWstr::Write(const U& in) noexcept
{
    if constexpr (std::is_same_v<U, VESK_DataHandleWrapper>) {
        return VESK_E_INVALID_ARG;
    } else {
        std::wstring text;
        if constexpr (std::is_same_v<U, std::wstring>) {
            try {
                text = in;
            } catch (const std::exception&) {
                return VESK_E_OUT_OF_MEMORY;
            }
        } else if (const VESKSTATUS status = Format(in, text); Failed(status)) {
            return status;
        }
        return Store([&text](VESK_DataHandleWrapper& data) { data.PutWString(CONFIG_ITEM_VALUE, text); });
    }
}

// ---- nested data handle ------------------------------------------------

template <typename U>
VESKSTATUS CConfigValueComplex::Read(U& out) const noexcept
{
    if constexpr (std::is_same_v<U, VESK_DataHandleWrapper>) {
        return VESK_Msg_GetDataAt(m_data.Handle(), m_uiNestedNameId, 0, &out.Handle());
    } else {
        return VESK_E_INVALID_ARG;
    }
}

template <typename U>
VESKSTATUS CConfigValueComplex::Write(const U& in) noexcept
{
    if constexpr (std::is_same_v<U, VESK_DataHandleWrapper>) {
        uint32_t nameId = 0;
        VESK_Msg_GetNameID(in.Handle(), &nameId);
        m_uiNestedNameId = nameId;
        return Store([&in, nameId](VESK_DataHandleWrapper& data) {
            data.PutUInt32(CONFIG_ITEM_VALUE, nameId);
            data.PutData(in);
        });
    } else {
        return VESK_E_INVALID_ARG;
    }
}

void CConfigValueComplex::OnSharedFromMessage() noexcept
{
    uint32_t nameId = 0;
    VESK_Msg_GetUInt32At(m_data.Handle(), CONFIG_ITEM_VALUE, 0, &nameId);
    m_uiNestedNameId = nameId;
}

template class CConfigValueTyped<CConfigValueBool>;
template class CConfigValueTyped<CConfigValueWstr>;
template class CConfigValueTyped<CConfigValueComplex>;
#define VESK_CONFIG_INT_INSTANTIATE(T) \
    template class CConfigValueInt<T>; \
    template class CConfigValueTyped<CConfigValueInt<T>>;
VESK_CONFIG_INT_INSTANTIATE(char)
VESK_CONFIG_INT_INSTANTIATE(short)
VESK_CONFIG_INT_INSTANTIATE(int)
VESK_CONFIG_INT_INSTANTIATE(long long)
VESK_CONFIG_INT_INSTANTIATE(unsigned char)
VESK_CONFIG_INT_INSTANTIATE(unsigned short)
VESK_CONFIG_INT_INSTANTIATE(unsigned int)
VESK_CONFIG_INT_INSTANTIATE(unsigned long long)
#undef VESK_CONFIG_INT_INSTANTIATE
