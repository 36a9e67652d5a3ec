#pragma once
// VESK_DataHandleWrapper: owner of one reference to a platform message data
// handle for the length of a scope. A receiver that gets a wrapper by address
// reads only the 16-byte handle that follows the object's table pointer.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "VeskMsg.h"
#include "VeskMsgItems.h"

class VESK_DataHandleWrapper {
public:
    explicit VESK_DataHandleWrapper(uint32_t nameId = 0) noexcept;
    explicit VESK_DataHandleWrapper(const VESK_DataHandle* shared) noexcept;
    virtual ~VESK_DataHandleWrapper();
    VESK_DataHandleWrapper(const VESK_DataHandleWrapper&) = delete;
    VESK_DataHandleWrapper& operator=(const VESK_DataHandleWrapper&) = delete;

    void Release() noexcept;

    VESK_DataHandle& Handle() noexcept { return m_handle; }
    const VESK_DataHandle& Handle() const noexcept { return m_handle; }

    VESKSTATUS PutData(const VESK_DataHandleWrapper& child) noexcept;
    VESKSTATUS PutUInt32(uint32_t nameId, uint32_t value) noexcept;
    VESKSTATUS PutInt32(uint32_t nameId, int32_t value) noexcept;
    VESKSTATUS PutWString(uint32_t nameId, const std::wstring& value) noexcept;
    VESKSTATUS PutString(uint32_t nameId, const std::string& value) noexcept;
    VESKSTATUS PutBinary(uint32_t nameId, const void* bytes, uint32_t size) noexcept;

    VESKSTATUS GetUInt32At(uint32_t nameId, uint32_t* value) const noexcept;
    VESKSTATUS GetStringAt(uint32_t nameId, std::string& value) const;
    VESKSTATUS GetWStringAt(uint32_t nameId, std::wstring& value) const;
    // The first byte array of the registration array name id.
    VESKSTATUS GetBinaryAt(std::vector<uint8_t>& value) const;
    VESKSTATUS GetBinaryAt(uint32_t nameId, uint32_t index, std::vector<uint8_t>& value) const;

    // Sequential read of the next child item of a name id.
    VESKSTATUS ReadDataAt(uint32_t nameId, VESK_DataHandleWrapper& child) noexcept;
    uint32_t ReadCursor(uint32_t nameId) const noexcept;

private:
    VESK_DataHandle m_handle{};
    std::map<uint32_t, uint32_t> m_readCursors;
};
