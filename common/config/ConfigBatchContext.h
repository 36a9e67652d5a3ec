#pragma once
// The context record of a configuration batch. Its meaning is the host's: the
// system writes zeros when it builds a batch and copies what it receives.
// Texts read from a message are cut to the room of their fields and terminated.
#include <cstdint>

#include "DataHandleWrapper.h"

struct ConfigBatchDetail {
    char szTextB[37];
    char szTextC[37];
    wchar_t wszTextD[128];
    uint32_t uiNumberE;
    uint32_t uiNumberF;
    uint32_t uiNumberG;
    uint32_t uiNumberH;
};

struct ConfigBatchContext {
    char szTextA[37];
    ConfigBatchDetail detail;
};

// Fill a context handle (0x20515) or a detail handle (0x10002).
void WriteConfigBatchContext(const ConfigBatchContext& context, VESK_DataHandleWrapper& contextHandle) noexcept;
void WriteConfigBatchDetail(const ConfigBatchDetail& detail, VESK_DataHandleWrapper& detailHandle) noexcept;

// Read them back; the record is zeroed first and missing items stay zero.
void ReadConfigBatchContext(const VESK_DataHandleWrapper& contextHandle, ConfigBatchContext& context) noexcept;
void ReadConfigBatchDetail(const VESK_DataHandleWrapper& detailHandle, ConfigBatchDetail& detail) noexcept;

// The first child of a name id into an empty wrapper; the library's status.
VESKSTATUS GetChildAt(const VESK_DataHandleWrapper& parent, uint32_t nameId, uint32_t index,
                      VESK_DataHandleWrapper& child) noexcept;
