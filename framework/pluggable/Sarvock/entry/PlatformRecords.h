#pragma once
// The records the platform's power-state and system-state events, and the
// state-check task, carry as child items of their messages. Each reader takes
// the message's next child of its name (the wrapper's sequential read); with
// no further child the record stays as it was.
#include <cstdint>

#include "DataHandleWrapper.h"

struct PowerStateRecord {
    uint32_t uiVersion = 0;
    uint64_t ullValue = 0;  // read, not used
    uint32_t uiCode = 0;    // read, not used
    uint32_t uiFlags = 0;   // POWER_STATE_* bits; read only from version 1 on
};

struct SystemStateRecord {
    uint32_t uiVersion = 0;
    uint32_t uiBusyStateMask = 0;  // VESK_SYSTEM_IO_BUSY_* bits
};

void ReadPowerStateRecord(VESK_DataHandleWrapper& message, PowerStateRecord& record);
void ReadSystemStateRecord(VESK_DataHandleWrapper& message, SystemStateRecord& record);
