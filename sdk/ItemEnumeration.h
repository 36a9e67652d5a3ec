#pragma once
// The item-enumeration plug-in (ID_INTERFACE_ITEM_ENUMERATION): function 0
// takes a JSON request (a null-terminated wide string) as input and the
// callback pair as output, and calls the callback once per item with a JSON
// object, before the call returns.
#include <cstddef>
#include <cstdint>

#include "VeskStatus.h"

inline constexpr uint32_t ITEM_ENUM_FUNC_ENUMERATE = 0;

using PFN_OnSystemItemJson = VESKSTATUS (*)(const wchar_t* itemJson, void* context);

struct ItemEnumerationCallback {
    PFN_OnSystemItemJson pfOnItem;
    void* pContext;
};
static_assert(sizeof(ItemEnumerationCallback) == 16 && offsetof(ItemEnumerationCallback, pContext) == 8);
