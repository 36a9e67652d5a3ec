#include "CryptoGuard.h"

#include "LogLine.h"

namespace {
constexpr uint32_t kExceptionLevel = 4;
constexpr wchar_t kExceptionText[] = L"[wincrypt] VeskDataCrypto hits exception!! code =  ";
}  // namespace

void LogCryptException(DWORD code) noexcept
{
    // Once whenever a log exists, whatever its level, and once more as an error.
    if (VESK_LOG_HANDLE handle = Log_GetDefaultHandle()) {
        try {
            CWideStream text;
            text << kExceptionText << code;
            CLogLine(handle, VESK_LOG_MODULE, kExceptionLevel, VESK_SOURCE_FILE, __LINE__).Flush(text);
        } catch (const std::exception&) {
        }
    }
    LOG_ERROR << kExceptionText << code;
}

#if defined(__GNUC__) && !defined(__clang__)
CryptoGuardDetail::Frame*& CryptoGuardDetail::CurrentFrame() noexcept
{
    static thread_local Frame* current = nullptr;
    return current;
}

LONG CALLBACK CryptoGuardDetail::JumpBack(EXCEPTION_POINTERS* info) noexcept
{
    // System faults only: a C++ exception or a debugger notice has its
    // customer bit set or is not an error.
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    Frame* const frame = CurrentFrame();
    if (frame == nullptr || (code & 0xE0000000u) != 0xC0000000u)
        return EXCEPTION_CONTINUE_SEARCH;
    frame->code = code;
    CurrentFrame() = nullptr;
    __builtin_longjmp(frame->jump, 1);
}
#endif
