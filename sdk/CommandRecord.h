#pragma once
// CommandRecord: the command manager's record through which a command reaches
// the plug-in (as in) and its reply goes back (as out). The record belongs to
// the command manager; only these three fields are ours to read or write.
#include <cstddef>
#include <cstdint>

#include "VeskMsg.h"

struct CommandRecord {
    uint8_t reserved0[52];
    uint32_t uiReplyNameId;  // 52: name id of the reply handle
    VESK_DataHandle hReply;  // 56: the handler puts a duplicate or share of its reply here
    uint8_t reserved72[896];
    VESK_DataHandle hRequest;  // 968: the command's input message
};
static_assert(offsetof(CommandRecord, uiReplyNameId) == 52 && offsetof(CommandRecord, hReply) == 56);
static_assert(offsetof(CommandRecord, hRequest) == 968 && sizeof(CommandRecord) == 984);
