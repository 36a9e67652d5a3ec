#pragma once
// Binding a module's functions: the one cast from an export's address to the
// function type its caller names.
#include <windows.h>

// Through void*, as FARPROC and the named type are unrelated function types.
template <typename F>
F FunctionCast(FARPROC address) noexcept
{
    return reinterpret_cast<F>(reinterpret_cast<void*>(address));
}

// An export by name, or by ordinal through MAKEINTRESOURCEA; null when absent.
template <typename F>
F ModuleExport(HMODULE module, const char* name) noexcept
{
    return FunctionCast<F>(GetProcAddress(module, name));
}
