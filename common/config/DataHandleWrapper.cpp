#include "DataHandleWrapper.h"

#include <memory>
#include <new>

namespace {
constexpr uint32_t kStackChars = 1024;

// The two-call pattern: ask the length, then read into a buffer one longer.
template <typename Char, typename Getter>
VESKSTATUS ReadTwoCall(std::basic_string<Char>& value, Getter get)
{
    value.clear();
    uint32_t length = 0;
    VESKSTATUS status = get(nullptr, 0, &length);
    if (length == 0)
        return status;

    Char stackBuffer[kStackChars + 1] = {};
    std::unique_ptr<Char[]> heapBuffer;
    Char* buffer = stackBuffer;
    if (length > kStackChars) {
        heapBuffer.reset(new (std::nothrow) Char[static_cast<size_t>(length) + 1]());
        if (!heapBuffer)
            return VESK_E_OUT_OF_MEMORY;
        buffer = heapBuffer.get();
    }
    uint32_t written = 0;
    status = get(buffer, length + 1, &written);
    buffer[length] = 0;
    value.assign(buffer);
    return status;
}
}  // namespace

VESK_DataHandleWrapper::VESK_DataHandleWrapper(uint32_t nameId) noexcept
{
    VESK_Msg_CreateDataHandle(nameId, &m_handle);
}

VESK_DataHandleWrapper::VESK_DataHandleWrapper(const VESK_DataHandle* shared) noexcept
{
    if (shared)
        VESK_Msg_ShareDataHandle(*shared, &m_handle);
}

VESK_DataHandleWrapper::~VESK_DataHandleWrapper()
{
    Release();
}

void VESK_DataHandleWrapper::Release() noexcept
{
    VESK_Msg_DestroyDataHandle(&m_handle);
    m_handle = {};
    m_readCursors.clear();
}

VESKSTATUS VESK_DataHandleWrapper::PutData(const VESK_DataHandleWrapper& child) noexcept
{
    return VESK_Msg_PutData(m_handle, child.m_handle);
}

VESKSTATUS VESK_DataHandleWrapper::PutUInt32(uint32_t nameId, uint32_t value) noexcept
{
    return VESK_Msg_PutUInt32(m_handle, nameId, value);
}

VESKSTATUS VESK_DataHandleWrapper::PutInt32(uint32_t nameId, int32_t value) noexcept
{
    return VESK_Msg_PutInt32(m_handle, nameId, value);
}

VESKSTATUS VESK_DataHandleWrapper::PutWString(uint32_t nameId, const std::wstring& value) noexcept
{
    return VESK_Msg_PutWString(m_handle, nameId, value.c_str(), static_cast<uint32_t>(value.size()));
}

VESKSTATUS VESK_DataHandleWrapper::PutString(uint32_t nameId, const std::string& value) noexcept
{
    return VESK_Msg_PutString(m_handle, nameId, value.c_str(), static_cast<uint32_t>(value.size()));
}

VESKSTATUS VESK_DataHandleWrapper::PutBinary(uint32_t nameId, const void* bytes, uint32_t size) noexcept
{
    return VESK_Msg_PutBinary(m_handle, nameId, bytes, size);
}

VESKSTATUS VESK_DataHandleWrapper::GetUInt32At(uint32_t nameId, uint32_t* value) const noexcept
{
    return VESK_Msg_GetUInt32At(m_handle, nameId, 0, value);
}

VESKSTATUS VESK_DataHandleWrapper::GetStringAt(uint32_t nameId, std::string& value) const
{
    return ReadTwoCall<char>(value, [&](char* buffer, uint32_t size, uint32_t* length) {
        return VESK_Msg_GetStringAt(m_handle, nameId, 0, buffer, size, length);
    });
}

VESKSTATUS VESK_DataHandleWrapper::GetWStringAt(uint32_t nameId, std::wstring& value) const
{
    return ReadTwoCall<wchar_t>(value, [&](wchar_t* buffer, uint32_t size, uint32_t* length) {
        return VESK_Msg_GetWStringAt(m_handle, nameId, 0, buffer, size, length);
    });
}

VESKSTATUS VESK_DataHandleWrapper::GetBinaryAt(std::vector<uint8_t>& value) const
{
    return GetBinaryAt(MSG_ITEM_REGISTRATION_ARRAY, 0, value);
}

VESKSTATUS VESK_DataHandleWrapper::GetBinaryAt(uint32_t nameId, uint32_t index, std::vector<uint8_t>& value) const
{
    uint32_t size = 0;
    VESKSTATUS status = VESK_Msg_GetBinaryAt(m_handle, nameId, index, nullptr, 0, &size);
    value.clear();
    if (size == 0)
        return status;

    uint8_t stackBuffer[kStackChars] = {};
    std::unique_ptr<uint8_t[]> heapBuffer;
    uint8_t* buffer = stackBuffer;
    if (size > kStackChars) {
        heapBuffer.reset(new (std::nothrow) uint8_t[size]());
        if (!heapBuffer)
            return VESK_E_OUT_OF_MEMORY;
        buffer = heapBuffer.get();
    }
    uint32_t written = 0;
    status = VESK_Msg_GetBinaryAt(m_handle, nameId, index, buffer, size, &written);
    value.assign(buffer, buffer + size);
    return status;
}

VESKSTATUS VESK_DataHandleWrapper::ReadDataAt(uint32_t nameId, VESK_DataHandleWrapper& child) noexcept
{
    const uint32_t index = ReadCursor(nameId);
    const VESKSTATUS status = VESK_Msg_ReadDataAt(m_handle, nameId, index, &child.m_handle);
    if (Succeeded(status)) {
        try {
            m_readCursors[nameId] = index + 1;
        } catch (...) {
            return VESK_E_OUT_OF_MEMORY;
        }
    }
    return status;
}

uint32_t VESK_DataHandleWrapper::ReadCursor(uint32_t nameId) const noexcept
{
    const auto it = m_readCursors.find(nameId);
    return it == m_readCursors.end() ? 0 : it->second;
}
