#pragma once
// The platform message-buffer library: reference-counted trees of typed items
// addressed by (name id, index). A handle is 16 opaque bytes, zero before creation.
#include <cstdint>

#include "VeskApi.h"
#include "VeskStatus.h"

struct VESK_DataHandle {
    uint64_t ullOpaque[2];
};
static_assert(sizeof(VESK_DataHandle) == 16);

#ifdef VESK_MSG_EXPORTS
#define VESK_MSG_API VESK_DLLEXPORT
#else
#define VESK_MSG_API VESK_DLLIMPORT
#endif

extern "C" {
VESK_MSG_API VESKSTATUS VESK_Msg_CreateDataHandle(uint32_t nameId, VESK_DataHandle* handle);
VESK_MSG_API VESKSTATUS VESK_Msg_ShareDataHandle(VESK_DataHandle source, VESK_DataHandle* handle);
VESK_MSG_API VESKSTATUS VESK_Msg_DuplicateDataHandle(VESK_DataHandle source, VESK_DataHandle* handle);
VESK_MSG_API VESKSTATUS VESK_Msg_DestroyDataHandle(VESK_DataHandle* handle);
VESK_MSG_API VESKSTATUS VESK_Msg_GetNameID(VESK_DataHandle handle, uint32_t* nameId);
VESK_MSG_API VESKSTATUS VESK_Msg_GetSizeOf(VESK_DataHandle handle, uint32_t nameId, uint32_t* count);
VESK_MSG_API VESKSTATUS VESK_Msg_PutInt32(VESK_DataHandle handle, uint32_t nameId, int32_t value);
VESK_MSG_API VESKSTATUS VESK_Msg_PutUInt32(VESK_DataHandle handle, uint32_t nameId, uint32_t value);
VESK_MSG_API VESKSTATUS VESK_Msg_GetInt32At(VESK_DataHandle handle, uint32_t nameId, uint32_t index, int32_t* value);
VESK_MSG_API VESKSTATUS VESK_Msg_GetUInt32At(VESK_DataHandle handle, uint32_t nameId, uint32_t index, uint32_t* value);
VESK_MSG_API VESKSTATUS VESK_Msg_PutString(VESK_DataHandle handle, uint32_t nameId, const char* text, uint32_t length);
VESK_MSG_API VESKSTATUS VESK_Msg_PutWString(VESK_DataHandle handle, uint32_t nameId, const wchar_t* text,
                                            uint32_t length);
VESK_MSG_API VESKSTATUS VESK_Msg_GetStringAt(VESK_DataHandle handle, uint32_t nameId, uint32_t index, char* buffer,
                                             uint32_t bufferChars, uint32_t* length);
VESK_MSG_API VESKSTATUS VESK_Msg_GetWStringAt(VESK_DataHandle handle, uint32_t nameId, uint32_t index, wchar_t* buffer,
                                              uint32_t bufferChars, uint32_t* length);
VESK_MSG_API const wchar_t* VESK_Msg_GetConstWstrAt(VESK_DataHandle handle, uint32_t nameId, uint32_t index,
                                                    uint32_t reserved);
VESK_MSG_API VESKSTATUS VESK_Msg_PutBinary(VESK_DataHandle handle, uint32_t nameId, const void* bytes, uint32_t size);
VESK_MSG_API VESKSTATUS VESK_Msg_GetBinaryAt(VESK_DataHandle handle, uint32_t nameId, uint32_t index, void* buffer,
                                             uint32_t bufferSize, uint32_t* size);
VESK_MSG_API VESKSTATUS VESK_Msg_PutData(VESK_DataHandle parent, VESK_DataHandle child);
VESK_MSG_API VESKSTATUS VESK_Msg_GetDataAt(VESK_DataHandle parent, uint32_t nameId, uint32_t index,
                                           VESK_DataHandle* child);
VESK_MSG_API VESKSTATUS VESK_Msg_ReadDataAt(VESK_DataHandle parent, uint32_t nameId, uint32_t index,
                                            VESK_DataHandle* child);
}

// How a message wrapper object that a caller passes by address appears to the
// receiver: a table pointer, then the 16-byte handle. Receivers read the handle only.
struct VESK_DataHandleWrapperLayout {
    const void* pTable;
    VESK_DataHandle handle;
};
static_assert(sizeof(VESK_DataHandleWrapperLayout) == 24);
