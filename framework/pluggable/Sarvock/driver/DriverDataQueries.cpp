// Data the driver holds: backups of reported files read in bounded pieces, and
// requests of other plug-ins passed through unchanged.
#include "BraskSysEvtHelper.h"
#include "LogLine.h"

namespace {

// Copies a backup out of the driver piece by piece into the caller's buffer, and forwards other
// requests with their pointers untouched. A backup read is checked once against file size and
// buffer room; the loop then keeps its running total inside those limits. The forwarding methods
// bind their arguments in a lambda and leave status translation and logging to one template. The
// limit here is 63 MiB for each call.
constexpr uint32_t kBackupPieceBytes = 0x3F00000;

constexpr bool IsErrorStatus(QXCESTATUS status)
{
    // Stricter than Failed as used in the status query: it takes both top bits.
    return (status & 0xC0000000) == 0xC0000000;
}

}  // namespace

VESKSTATUS CBraskSysEvtHelper::BackupReadFile(const BackupReadFileInParam* pInParam, BackupReadFileOutParam* pOutParam)
{
    // One copy of the pointer is both tested and called, so a change of the member in between has
    // no effect on this read.
    const auto pfBackupReadFile = ReadOnce(m_api.pfBackupReadFile);
    if (!CanCall(pfBackupReadFile)) {
        LOG_ERROR << L"m_pfBraskHelperBackupReadFile is NULL";
        return VESK_E_HELPER_CALL_FAILED;
    }
    if (!pInParam || !pOutParam) {
        LOG_ERROR << L"Invalid BackupReadFile parameter! pInParam or pOutParam is NULL";
        return VESK_E_INVALID_ARG;
    }
    const uint32_t fileSize = pInParam->BackupInfo.FileSize;
    const uint32_t offset = pInParam->ulOffsetLow;
    const uint32_t wanted = pInParam->ulBytesToRead;
    const uint32_t room = pInParam->ulOutputBufferSize;
    // Past this test wanted is at least 1 and fits the buffer, and offset lies inside the file.
    // The loop relies on all of these for its unsigned subtractions.
    if (!pOutParam->pOutputBuffer || offset >= fileSize || room < wanted || wanted == 0 || fileSize == 0) {
        LOG_ERROR << L"Invalid BackupReadFile parameter! ulOffsetLow = " << offset << L" ulFileSize = " << fileSize
                  << L" ulOutputBufferSize = " << room << L" ulBytesToRead = " << wanted;
        return VESK_E_INVALID_ARG;
    }

    auto* buffer = static_cast<uint8_t*>(pOutParam->pOutputBuffer);
    uint32_t total = 0;
    // A request for 80 MiB takes two calls: 63 MiB first, then the remaining 17 MiB.
    uint32_t piece = wanted < kBackupPieceBytes ? wanted : kBackupPieceBytes;
    for (;;) {
        uint32_t read = 0;
        // Buffer position and file offset advance by the same total. The sum cannot overflow,
        // because the loop goes on only while total is below fileSize - offset.
        const QXCESTATUS status = pfBackupReadFile(&pInParam->BackupInfo, sizeof(EVENT_REPORT_BACKUP_INFO),
                                                   buffer + total, 0, offset + total, piece, piece, &read);
        if (Failed(status)) {
            // Pieces read before the failure stay in the buffer, and their byte count is reported
            // along with the error.
            pOutParam->ulBytesRead = total;
            const VESKSTATUS translated = TranslateStatus(status);
            LOG_ERROR << L"m_pfBraskHelperBackupReadFile failed! QXCESTATUS = " << status << L" VESKSTATUS = "
                      << translated;
            return translated;
        }
        // Compared by subtraction, since total never exceeds room and total + read could wrap. It
        // runs before total is changed, which keeps that rule true.
        if (read > room - total) {
            LOG_ERROR << L"BackupReadFile unknown error ! ulBytesRead > ulOutputBufferSize";
            return VESK_E_NOT_INITIALIZED;
        }
        total += read;
        // A short piece means the driver has no more to give. With a file of 100 bytes, offset 90
        // and 50 bytes wanted, the driver can return 10, and the read ends as a success with 10
        // bytes.
        if (read < piece || total >= fileSize - offset || total >= wanted)
            break;
        const uint32_t left = wanted - total;
        piece = left < kBackupPieceBytes ? left : kBackupPieceBytes;
    }
    pOutParam->ulBytesRead = total;
    return VESK_OK;
}

namespace {

// Runs the call and reduces any success code to VESK_OK, so callers cannot tell one success from
// another. The name serves only the log line.
template <typename Call>
VESKSTATUS PassThrough(const wchar_t* name, Call call)
{
    const QXCESTATUS status = call();
    if (Succeeded(status))
        return VESK_OK;
    const VESKSTATUS translated = CBraskSysEvtHelper::TranslateStatus(status);
    LOG_ERROR << L"m_pfBraskHelper" << name << L" failed! QXCESTATUS = " << status << L" VESKSTATUS = " << translated;
    return translated;
}

}  // namespace

VESKSTATUS CBraskSysEvtHelper::GetProcessForensicData(void* pIn, void* pOut)
{
    const auto pfGetProcessForensicData = ReadOnce(m_api.pfGetProcessForensicData);
    if (!CanCall(pfGetProcessForensicData))
        return VESK_E_HELPER_CALL_FAILED;
    // The lambda captures by reference and is run before PassThrough returns, so the locals it
    // uses are still alive.
    return PassThrough(L"GetProcessForensicData", [&] { return pfGetProcessForensicData(pIn, pOut); });
}

VESKSTATUS CBraskSysEvtHelper::ADCSetExtInclusion(const void* pData, uint32_t ulValue)
{
    const auto pfADCSetExtInclusion = ReadOnce(m_api.pfADCSetExtInclusion);
    if (!CanCall(pfADCSetExtInclusion))
        return VESK_E_HELPER_CALL_FAILED;
    return PassThrough(L"ADCSetExtInclusion", [&] { return pfADCSetExtInclusion(pData, ulValue); });
}

VESKSTATUS CBraskSysEvtHelper::FileCSISetPidInclusion(const void* pData, uint32_t ulValue)
{
    const auto pfFileCSISetPidInclusion = ReadOnce(m_api.pfFileCSISetPidInclusion);
    if (!CanCall(pfFileCSISetPidInclusion))
        return VESK_E_HELPER_CALL_FAILED;
    return PassThrough(L"FileCSISetPidInclusion", [&] { return pfFileCSISetPidInclusion(pData, ulValue); });
}

// Like the numbered commands, the dump needs only the command export.
VESKSTATUS CBraskSysEvtHelper::DumpExploitProcess(uint64_t ProcessId, const std::wstring& dumpPath)
{
    const auto pfExecuteCommand = ReadOnce(m_api.pfExecuteCommand);
    if (!pfExecuteCommand) {
        LOG_ERROR << L"m_pfBraskHelperExecuteCommand is NULL";
        return VESK_E_HELPER_CALL_FAILED;
    }
    // The request points into dumpPath without copying it, so the string must not change during
    // the call.
    const ExploitDumpRequest request{ProcessId, 0, dumpPath.c_str()};
    const QXCESTATUS status =
        pfExecuteCommand(SYS_CMD_DUMP_EXPLOIT_PROCESS, &request, sizeof request, nullptr, nullptr);
    const VESKSTATUS translated = TranslateStatus(status);
    if (IsErrorStatus(status))
        LOG_ERROR << L"DumpExploitProcess failed! QXCESTATUS = " << status << L" VESKSTATUS = " << translated;
    return translated;
}
