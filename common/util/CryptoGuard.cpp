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
