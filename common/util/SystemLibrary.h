#pragma once
// Loading a system library from the system folder only, never from the
// current folder or the search path.
#include <windows.h>

HMODULE LoadSystemLibrary(const wchar_t* name);
