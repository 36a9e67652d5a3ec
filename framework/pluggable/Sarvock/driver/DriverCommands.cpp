// The numbered driver commands the plug-in sends itself: AMSI logging and the
// driver's crash-loop prevention. They test only that the command export is
// bound: the driver's own prevention must be reachable while it is unavailable.
#include <algorithm>
#include <memory>
#include <new>

#include "BraskSysEvtHelper.h"
#include "LogLine.h"
#include "VeskInstall.h"

namespace {

// Sends numbered commands through the one command export of the helper library and translates each
// answer to a VESKSTATUS. The AMSI switch remembers its last accepted state and skips repeated
// requests; the four BLP setters share one send routine; the status query retries with a growing
// buffer. Each path copies the export pointer once, then tests and calls that same copy.
constexpr wchar_t kAmsiLogSuffix[] = L"Debug\\20001\\AMSI_Log.%d.etl";  // the driver formats the number
constexpr uint64_t kStatusFirstSize = 0x400;
constexpr uint32_t kStatusMaxRounds = 8;
constexpr uint64_t kStatusMaxSize = 64ull << 20;

// Error severity: both top bits set.
constexpr bool IsErrorStatus(QXCESTATUS status)
{
    // A status with only the top bit set does not count: 0xC0000001 is an error here, 0x80000005
    // is not.
    return (status & 0xC0000000) == 0xC0000000;
}

}  // namespace

VESKSTATUS CBraskSysEvtHelper::EnableAMSILog(bool bEnable)
{
    LOG_INFO << L"CBraskSysEvtHelper::EnableAMSILog" << L" : bEnable = " << (bEnable ? L"1" : L"0");
    const auto pfExecuteCommand = ReadOnce(m_api.pfExecuteCommand);
    if (!pfExecuteCommand) {
        LOG_ERROR << L"m_pfBraskHelperExecuteCommand is NULL";
        return VESK_E_HELPER_CALL_FAILED;
    }
    // This comes after the export test, so an unbound export fails even when nothing would change.
    // With the flag already true, a second call with true returns here and sends nothing.
    if (bEnable == m_bAMSILogEnabled.load())
        return VESK_OK;

    std::wstring path;
    if (!GetInstalledFolder(path)) {
        LOG_ERROR << L"Failed to get VESK installed folder.";
        return VESK_E_NOT_INITIALIZED;
    }
    // The suffix has no leading separator, so the path is right only if the folder ends in one.
    path += kAmsiLogSuffix;
    // The request holds a bare pointer into path, so path must stay alive and unchanged until the
    // call returns.
    const AmsiLogRequest request{bEnable ? 1u : 0u, AMSI_LOG_REQUEST_KIND, path.c_str()};
    const QXCESTATUS status = pfExecuteCommand(SYS_CMD_TOGGLE_AMSI_LOGGING, &request, sizeof request, nullptr, nullptr);
    const VESKSTATUS translated = TranslateStatus(status);
    if (IsErrorStatus(status)) {
        LOG_ERROR << L"QXSYSEVT_ExecuteCommand(SYS_CMD_TOGGLE_AMSI_LOGGING) failed! status = " << status
                  << L", VESK status = " << translated;
        return translated;
    }
    // The new state is recorded only after the driver took it; after an error the old value stays
    // and the same request can be sent again.
    m_bAMSILogEnabled.exchange(bEnable);
    return translated;
}

VESKSTATUS CBraskSysEvtHelper::SendBlpCommand(const wchar_t* operation, uint32_t command, const void* input,
                                              uint64_t inputSize)
{
    const auto pfExecuteCommand = ReadOnce(m_api.pfExecuteCommand);
    if (!pfExecuteCommand) {
        LOG_ERROR << L"m_pfBraskHelperExecuteCommand is NULL";
        return VESK_E_HELPER_CALL_FAILED;
    }
    const QXCESTATUS status = pfExecuteCommand(command, input, inputSize, nullptr, nullptr);
    if (IsErrorStatus(status))
        LOG_ERROR << operation << L" Failed! ret=" << status;
    // The log line is for error severity only, but the caller gets the translated status in every
    // case.
    return TranslateStatus(status);
}

VESKSTATUS CBraskSysEvtHelper::ResetBLPFailureCount()
{
    // This command takes a bare 32-bit value, unlike the other three, which send a BlpRequest.
    const uint32_t one = 1;
    return SendBlpCommand(L"CBraskSysEvtHelper::ResetBLPFailureCount", SYS_CMD_BLP_RESET_FAILURE_COUNT, &one,
                          sizeof one);
}

VESKSTATUS CBraskSysEvtHelper::SetBLPThreshold(uint32_t value)
{
    const BlpRequest request{1, value};
    return SendBlpCommand(L"CBraskSysEvtHelper::SetBLPThreshold", SYS_CMD_BLP_SET_THRESHOLD, &request, sizeof request);
}

VESKSTATUS CBraskSysEvtHelper::EnableBLP(uint32_t value)
{
    const BlpRequest request{1, value};
    return SendBlpCommand(L"CBraskSysEvtHelper::EnableBLP", SYS_CMD_BLP_ENABLE, &request, sizeof request);
}

VESKSTATUS CBraskSysEvtHelper::SetBLPSeconds(uint32_t value)
{
    const BlpRequest request{1, value};
    return SendBlpCommand(L"CBraskSysEvtHelper::SetBLPSeconds", SYS_CMD_BLP_SET_SECONDS, &request, sizeof request);
}

// A buffer that keeps asking for more is given a few doublings and no more,
// and only the bytes that the buffer holds are ever read.
VESKSTATUS CBraskSysEvtHelper::QueryDriverStatus(std::wstring& document)
{
    const auto pfExecuteCommand = ReadOnce(m_api.pfExecuteCommand);
    if (!pfExecuteCommand) {
        LOG_ERROR << L"m_pfBraskHelperExecuteCommand is NULL";
        return VESK_E_HELPER_CALL_FAILED;
    }
    uint64_t capacity = kStatusFirstSize;
    uint64_t size = capacity;
    // Stands as the result if the first allocation fails, because the loop body then never runs.
    QXCESTATUS status = QXCE_E_NO_MEMORY;
    std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[capacity]);
    for (uint32_t round = 0; buffer && round < kStatusMaxRounds; ++round) {
        std::fill_n(buffer.get(), capacity, uint8_t{0});
        const uint32_t input = 1;
        // The call overwrites size, so it is set back to the real capacity before each round.
        size = capacity;
        status = pfExecuteCommand(SYS_CMD_BLP_QUERY_DRIVER_STATUS, &input, sizeof input, buffer.get(), &size);
        if (status != QXCE_E_BUFFER_TOO_SMALL)
            break;
        // Doubles the size the driver asked for; the test keeps the doubling from overflowing. A
        // reported 0x1000 gives 0x2000, while a reported 0x100 gives 0x200, which is below the
        // first capacity of 0x400, so 0x800 is used instead.
        uint64_t grown = size <= kStatusMaxSize ? size * 2 : 0;
        if (grown <= capacity)
            grown = capacity * 2;  // a size that does not grow the buffer would never end
        LOG_ERROR << L"CBraskSysEvtHelper::QueryDriverStatus" << L" Buffer too small, resize=" << grown;
        if (grown > kStatusMaxSize)
            break;
        // If this allocation fails the loop ends on the null buffer, and the status is still
        // "buffer too small", so capacity is not used again.
        buffer.reset(new (std::nothrow) uint8_t[grown]);
        capacity = grown;
    }
    if (Failed(status)) {
        if (status != QXCE_E_BUFFER_TOO_SMALL && status != QXCE_E_NO_MEMORY)
            LOG_ERROR << L"CBraskSysEvtHelper::QueryDriverStatus" << L" Failed! ret=" << status;
    } else if (buffer) {
        // The reported size may exceed the buffer, so the smaller of the two bounds the read. Each
        // byte becomes one wide character; document is left untouched on failure.
        const uint64_t length = size < capacity ? size : capacity;
        document.assign(buffer.get(), buffer.get() + length);
    }
    return TranslateStatus(status);
}
