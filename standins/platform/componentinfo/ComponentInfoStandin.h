#pragma once
// Test controls of the stand-in component-info library.
#include "VeskComponentInfo.h"

extern "C" {
VESK_COMPONENTINFO_API void ComponentInfoStandin_Reset();  // no components, initialisation succeeds
VESK_COMPONENTINFO_API void ComponentInfoStandin_SetInitializeResult(VESKSTATUS status);
VESK_COMPONENTINFO_API void ComponentInfoStandin_AddComponent(uint32_t type, uint32_t auid, const wchar_t* name);
}
