#pragma once
// A message a caller of another module passes as its own wrapper object: only
// the handle that follows the object's table pointer is read or written here.
#include "DataHandleWrapper.h"

// A wrapper of this module sharing the caller's handle.
inline VESK_DataHandleWrapper SharedMessage(void* wrapper) noexcept
{
    return VESK_DataHandleWrapper(&static_cast<VESK_DataHandleWrapperLayout*>(wrapper)->handle);
}
