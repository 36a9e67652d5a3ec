#pragma once
// The structured-exception guard around each call into the cryptographic
// provider: true when the call returned non-zero, false when it returned zero
// or raised. A raised exception is logged with its code.
#include <windows.h>

void LogCryptException(DWORD code) noexcept;

namespace CryptoGuardDetail {
// Reads the code in the filter: in the handler's body it is not available.
inline int Capture(DWORD code, DWORD* out) noexcept
{
    *out = code;
    return EXCEPTION_EXECUTE_HANDLER;
}
}  // namespace CryptoGuardDetail

// Not noexcept, and kept out of line: a frame that is both noexcept and
// guarded hands a raised exception to the C++ runtime, which terminates.
template <typename Call>
__attribute__((noinline)) bool GuardedCrypt(Call&& call)
{
    DWORD code = 0;
    bool raised = false;
    BOOL result = FALSE;
    __try {
        result = call();
    } __except (CryptoGuardDetail::Capture(GetExceptionCode(), &code)) {
        raised = true;
    }
    if (raised) {
        LogCryptException(code);
        return false;
    }
    return result != FALSE;
}
