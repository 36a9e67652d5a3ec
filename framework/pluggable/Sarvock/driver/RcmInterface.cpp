// The file-operation (RCM) interface: the process-wide function table that
// other plug-ins receive a copy of, the RCM side's initialisation, its switch,
// and RcmCreateFile, which prefers the RCM open and falls back to the plain one.
//
// Other plug-ins may call RcmCreateFile through their copy at any time, even
// after the helper is gone; it reads only the two open slots, which are atomics
// cleared before the table is freed.
#include <memory>

#include "BraskSysEvtHelper.h"
#include "LogLine.h"
#include "ModuleExport.h"
#include "OSVersion.h"
#include "OplockSetting.h"

std::atomic<bool> g_bRcmEnabled{true};

namespace {

constexpr DWORD kErrorOplockNotBroken = 802;
constexpr DWORD kErrorDeviceReinitialize = 1164;  // the device needs reinitialisation
constexpr DWORD kErrorStopMode = 629;
constexpr uint32_t kInitializeRetries = 10;
constexpr DWORD kInitializeRetryMs = 1000;

std::unique_ptr<RCM_API_TABLE> g_pRcmTable;  // m_pRCM_API; built once, under the helper's construction
std::atomic<PFN_RcmOpenFile> g_pfPlainOpen{nullptr};
std::atomic<PFN_RcmOpenFile> g_pfRcmOpen{nullptr};

template <typename F>
F Ordinal(HMODULE module, uint16_t ordinal)
{
    return ModuleExport<F>(module, MAKEINTRESOURCEA(static_cast<ULONG_PTR>(ordinal)));
}

bool IsVolumePath(const wchar_t* path)
{
    return path && path[0] == L'\\' && path[1] == L'\\' && path[2] == L'.' && path[3] == L'\\' &&
           ((path[4] >= L'A' && path[4] <= L'Z') || (path[4] >= L'a' && path[4] <= L'z')) && path[5] == L':' &&
           path[6] == L'\0';
}

bool FallsBackToPlainOpen(DWORD error)
{
    switch (error) {
        case ERROR_INVALID_FUNCTION:
        case ERROR_NOT_SUPPORTED:
        case ERROR_INVALID_PARAMETER:
        case ERROR_CALL_NOT_IMPLEMENTED:
        case ERROR_OPLOCK_NOT_GRANTED:
            return true;
        case kErrorOplockNotBroken:
            return ReadRetryOpenLockFileSetting();
        default:
            return false;
    }
}

}  // namespace

HANDLE RcmCreateFile(const wchar_t* path, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                     DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile)
{
    const PFN_RcmOpenFile plainOpen = g_pfPlainOpen.load();
    const PFN_RcmOpenFile rcmOpen = g_pfRcmOpen.load();
    auto plain = [&] {
        return plainOpen ? plainOpen(path, desiredAccess, shareMode, security, creationDisposition, flagsAndAttributes,
                                     templateFile)
                         : INVALID_HANDLE_VALUE;
    };
    if (!g_bRcmEnabled.load() || IsVolumePath(path))
        return plain();
    if (!rcmOpen)
        return INVALID_HANDLE_VALUE;
    if (desiredAccess == 0xFFFFFFFF)
        return rcmOpen(path, GENERIC_READ, FILE_SHARE_READ, security, creationDisposition, flagsAndAttributes,
                       templateFile);
    HANDLE handle =
        rcmOpen(path, desiredAccess, shareMode, security, creationDisposition, flagsAndAttributes, templateFile);
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
        return handle;
    return FallsBackToPlainOpen(GetLastError()) ? plain() : handle;
}

VESKSTATUS CBraskSysEvtHelper::GetRCMfunctPointer()
{
    LOG_ENTER(L"CBraskSysEvtHelper::GetRCMfunctPointer");
    HMODULE module = Module();
    if (!module) {
        LOG_ERROR << L"m_hDLLModule handle is NULL.";
        return VESK_E_HELPER_EXPORT_MISSING;
    }
    if (g_pRcmTable) {
        LOG_NOTICE << L"RCM function table is already initialized.";
    } else {
        auto table = std::make_unique<RCM_API_TABLE>();
        table->uiVersion = RCM_TABLE_VERSION;
        table->uiMinorVersion = RCM_TABLE_MINOR_VERSION;
        table->pfPlainOpen = Ordinal<PFN_RcmOpenFile>(module, QXTAPI_ORDINAL_PLAIN_OPEN);
        table->pfRcmOpen = Ordinal<PFN_RcmOpenFile>(module, QXTAPI_ORDINAL_RCM_OPEN);
        table->pfCreateFile = &RcmCreateFile;
        table->pfOrdinal40 = Ordinal<FARPROC>(module, 40);
        for (uint16_t i = 0; i < 8; ++i)
            table->apfOrdinal69To76[i] = Ordinal<FARPROC>(module, static_cast<uint16_t>(69 + i));
        table->pfOrdinal79 = Ordinal<FARPROC>(module, 79);
        table->pfOrdinal82 = Ordinal<FARPROC>(module, 82);
        table->pfOrdinal83 = Ordinal<FARPROC>(module, 83);
        table->pfOrdinal88 = Ordinal<FARPROC>(module, 88);
        g_pfPlainOpen.store(table->pfPlainOpen);
        g_pfRcmOpen.store(table->pfRcmOpen);
        g_pRcmTable = std::move(table);
    }
    m_bCheckSharePath = GetOSVersion() == OS_VERSION_7;
    LOG_LEAVE(L"CBraskSysEvtHelper::GetRCMfunctPointer") << L"asStatus = " << VESK_S_HELPER_BOUND;
    return VESK_S_HELPER_BOUND;
}

void CBraskSysEvtHelper::FreeRCMTable() noexcept
{
    g_pfPlainOpen.store(nullptr);
    g_pfRcmOpen.store(nullptr);
    g_pRcmTable.reset();
}

VESKSTATUS CBraskSysEvtHelper::InitializeRCM()
{
    HMODULE module = Module();
    if (!module) {
        LOG_ERROR << L"m_hDLLModule handle is NULL.";
        return VESK_E_NOT_INITIALIZED;
    }
    if (!g_pRcmTable) {
        LOG_ERROR << L"m_pRCM_API allocate memory failed.";
        return VESK_E_HELPER_EXPORT_MISSING;
    }
    auto initialize = Ordinal<PFN_QXTAPI_InitializeTAPI>(module, QXTAPI_ORDINAL_INITIALIZE);
    auto attempt = [&]() -> DWORD {
        if (initialize && initialize() == TRUE)
            return ERROR_SUCCESS;
        const DWORD error = GetLastError();
        return error == ERROR_SUCCESS ? ERROR_GEN_FAILURE : error;
    };
    DWORD error = attempt();
    for (uint32_t retry = 0; error == kErrorDeviceReinitialize && retry < kInitializeRetries; ++retry) {
        m_pPlatform->PauseBeforeRetry(kInitializeRetryMs);
        error = attempt();
    }
    if (error == ERROR_SUCCESS)
        return VESK_OK;
    if (error == kErrorStopMode) {
        LOG_NOTICE << L"Dorn is in Stop Mode!";
        return VESK_E_DRIVER_STOP_MODE;
    }
    if (error == kErrorDeviceReinitialize) {
        LOG_NOTICE << L"call QXTAPI_InitializeTAPI() failure!, the Dorn driver requires reinitialization due to "
                      L"hardware errors.";
        return VESK_E_DRIVER_NEEDS_REINIT;
    }
    LOG_ERROR << L"call QXTAPI_InitializeTAPI() failure!, GetLastError() = " << error;
    return VESK_E_NOT_INITIALIZED;
}

bool CBraskSysEvtHelper::DeInitializeRCM()
{
    const VESKSTATUS status = m_asRCMStatus.load();
    if (Failed(status) && status != VESK_E_RCM_DISABLED) {
        LOG_NOTICE << L"No need to uninit driver since m_asRCMStatus = " << status;
        return false;
    }
    HMODULE module = Module();
    if (!module)
        return false;
    auto deinitialize = Ordinal<PFN_QXTAPI_DeInitializeTAPI>(module, QXTAPI_ORDINAL_DEINITIALIZE);
    if (deinitialize && deinitialize() == TRUE)
        return true;
    LOG_ERROR << L"call QXTAPI_DeInitializeTAPI() failure!, GetLastError() = " << GetLastError();
    return false;
}

void CBraskSysEvtHelper::SetEnableRCM(bool bEnableRCM)
{
    VESKSTATUS current = m_asRCMStatus.load();
    if (!bEnableRCM && Succeeded(current))
        m_asRCMStatus.compare_exchange_strong(current, VESK_E_RCM_DISABLED);
    else if (bEnableRCM && current == VESK_E_RCM_DISABLED)
        m_asRCMStatus.compare_exchange_strong(current, VESK_OK);
    LOG_INFO << L"SetEnableRCM. bEnableRCM = " << static_cast<uint32_t>(bEnableRCM ? 1 : 0) << L",m_asRCMStatus = "
             << m_asRCMStatus.load();
}

VESKSTATUS CBraskSysEvtHelper::CopyRCMData(RCM_API_TABLE* pDest)
{
    if (const VESKSTATUS status = m_asRCMStatus.load(); Failed(status))
        return status;
    const RCM_API_TABLE* source = g_pRcmTable.get();
    if (!pDest || !source) {
        LOG_ERROR << L"NULL pointer checking: pDest = " << static_cast<uint32_t>(pDest ? 1 : 0) << L", pSource = "
                  << static_cast<uint32_t>(source ? 1 : 0);
        return VESK_E_INVALID_ARG;
    }
    if (pDest->uiMinorVersion != source->uiMinorVersion) {
        LOG_ERROR << L"Minor version error, should be win" << source->uiMinorVersion << L" not win"
                  << pDest->uiMinorVersion;
        return VESK_E_INVALID_ARG;
    }
    if (pDest->uiVersion != RCM_TABLE_VERSION) {
        LOG_ERROR << L"RCM function not support version : " << pDest->uiVersion;
        return VESK_E_INVALID_ARG;
    }
    *pDest = *source;
    return VESK_OK;
}
