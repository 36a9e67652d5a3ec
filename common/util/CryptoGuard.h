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

#if defined(__GNUC__) && !defined(__clang__)
// MinGW's GCC, which the coverage build uses, has no __try. There a vectored
// handler, armed only while this thread is inside the call, jumps back to the
// guard on a system fault; C++ exceptions and notices pass it by.
namespace CryptoGuardDetail {
struct Frame {
    void* jump[5];
    DWORD code;
};
Frame*& CurrentFrame() noexcept;
LONG CALLBACK JumpBack(EXCEPTION_POINTERS* info) noexcept;
}  // namespace CryptoGuardDetail

template <typename Call>
__attribute__((noinline)) bool GuardedCrypt(Call&& call)
{
    CryptoGuardDetail::Frame frame{};
    CryptoGuardDetail::Frame* const outer = CryptoGuardDetail::CurrentFrame();
    PVOID const handler = AddVectoredExceptionHandler(1, CryptoGuardDetail::JumpBack);
    BOOL result = FALSE;
    bool raised = true;
    if (__builtin_setjmp(frame.jump) == 0) {
        CryptoGuardDetail::CurrentFrame() = &frame;
        result = call();
        raised = false;
    }
    CryptoGuardDetail::CurrentFrame() = outer;
    if (handler)
        RemoveVectoredExceptionHandler(handler);
    if (raised) {
        LogCryptException(frame.code);
        return false;
    }
    return result != FALSE;
}
#else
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
#endif
