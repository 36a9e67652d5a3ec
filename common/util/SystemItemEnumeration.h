#pragma once
// The client of the platform's item-enumeration plug-in: sends the request,
// turns each reported item into its typed record and hands it to the caller.
#include "PluginHost.h"
#include "SystemItemRecords.h"

// 0xE0FF0007 for a missing argument, 0xE0FF000F when the plug-in is not
// available, otherwise the plug-in's status.
VESKSTATUS EnumerateSystemItems(PluginInterfaceOrganizer* host, const SystemItemRequest* request,
                                PFN_SystemItemCallback callback);

// What the plug-in calls for each item. Items that do not parse, have no known
// type or hold members of the wrong kind are skipped with 0x20FF0000.
VESKSTATUS OnSystemItemJson(const wchar_t* itemJson, void* context);

SystemItemType ParseSystemItemType(const wchar_t* typeText);
