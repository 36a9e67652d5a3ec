// Driver start-up: apply the configuration file and start the service,
// initialise the helper library, and recover or repair a driver that does not
// come up. Stop Mode and a stop by crash-loop prevention leave the driver
// unavailable without failing start-up.
#include "BraskSysEvtHelper.h"
#include "LogLine.h"
#include "VeskInstall.h"

namespace {

// Brings the driver up in rising steps under one lock: configure and start, initialise, recover
// the driver file and restart, then check integrity and reinstall. Each step runs only if the one
// before left a failure that it may be able to cure. The helper routines pass results through the
// same two status pointers, and InitializeEx also sets the flag that marks the driver unavailable.
// The outcome for RCM is kept apart from the returned status.
constexpr wchar_t kDornService[] = L"qxdorn";
constexpr uint32_t kDornComponentId = 0x48000241;
constexpr uint32_t kSarvockComponentType = 9;
constexpr uint32_t kSarvockComponentId = 934;

}  // namespace

VESKSTATUS CBraskSysEvtHelper::Initialize()
{
    LOG_ENTER(L"CBraskSysEvtHelper::Initialize");
    // Held until return, so the whole sequence, service restarts and reinstall included, runs as
    // one unit under this lock.
    CLockEventGuard guard(m_lock);
    VESKSTATUS status = VESK_E_HELPER_CALL_FAILED;
    QXCESTATUS helperStatus = QXCE_E_UNSUCCESSFUL;

    ApplyConfigAndStartDriver();
    InitializeEx(&status, &helperStatus);
    // VESK_E_HELPER_CALL_FAILED ends the attempts: it is what an unbound export gives, and no
    // restart or reinstall step follows it.
    if (Failed(status) && status != VESK_E_HELPER_CALL_FAILED)
        RecoverDornDriver(&status, &helperStatus);
    // Tested afresh, because recovery may have cured the failure or set the code that ends the
    // attempts.
    if (Failed(status) && status != VESK_E_HELPER_CALL_FAILED)
        RepairIntegrity(&status, &helperStatus);

    if (Failed(status)) {
        VESKSTATUS current = m_asRCMStatus.load();
        // Only a success is replaced, so an earlier failure is kept. The exchange takes effect
        // only if the value is still the one just read; a change made meanwhile wins.
        if (Succeeded(current))
            m_asRCMStatus.compare_exchange_strong(current, status);
    } else if (IsDriverUnavailable()) {
        // Start-up itself succeeded, yet RCM records Stop Mode here, also when crash-loop
        // prevention was the cause. InitializeRCM is not run without a driver.
        m_asRCMStatus.exchange(VESK_E_DRIVER_STOP_MODE);
    } else {
        m_asRCMStatus.exchange(InitializeRCM());
    }
    LOG_LEAVE(L"CBraskSysEvtHelper::Initialize") << L"asRet = " << status << L", RCM status = " << m_asRCMStatus.load();
    return status;
}

void CBraskSysEvtHelper::ApplyConfigAndStartDriver()
{
    // A failed comparison is treated like "nothing to do": the driver is still started, with the
    // configuration it has.
    if (NeedToSetConfig() == VESK_S_DRIVER_CONFIG_REQUIRED) {
        LOG_INFO << L"Set driver config and start Dorn driver.";
        // A stopped driver reads the new configuration when it starts again.
        if (Succeeded(SetDriverConfig()) && m_bAllowToStopDornDriver)
            m_pPlatform->StopDriverService(kDornService);
    }
    // Runs in every case, since the driver may have been stopped just above or may not have been
    // running.
    m_pPlatform->StartDriverService(kDornService);
}

void CBraskSysEvtHelper::InitializeEx(VESKSTATUS* pasStatus, QXCESTATUS* pqxStatus)
{
    const auto pfInitializeEx = ReadOnce(m_api.pfInitializeEx);
    if (!pfInitializeEx) {
        *pasStatus = VESK_E_HELPER_CALL_FAILED;
        return;
    }
    *pqxStatus = pfInitializeEx(QXSYSEVT_INITIALIZE_VERSION);
    if (Succeeded(*pqxStatus)) {
        // Clears a mark left by an earlier attempt, so a driver that comes up on retry is
        // available again.
        m_bDriverUnavailable.store(false, std::memory_order_release);
        *pasStatus = VESK_OK;
        return;
    }
    // Tested before the crash-loop question, so the platform is asked only about failures that
    // Stop Mode does not explain.
    if (*pqxStatus == QXCE_E_STOP_MODE) {
        LOG_NOTICE << L"Dorn is in Stop Mode!";
        m_bDriverUnavailable.store(true, std::memory_order_release);
        *pasStatus = VESK_OK;
        return;
    }
    if (IsDornStoppedByBLP()) {
        LOG_NOTICE << L"Dorn is in BSOD loop prevention!";
        m_bDriverUnavailable.store(true, std::memory_order_release);
        *pasStatus = VESK_OK;
        return;
    }
    LOG_ERROR << L"QXSYSEVT_InitializeEx() returns: " << *pqxStatus;
    *pasStatus = TranslateStatus(*pqxStatus);
}

bool CBraskSysEvtHelper::IsDornStoppedByBLP()
{
    return m_pPlatform->IsDornStoppedByBLP(*this);
}

void CBraskSysEvtHelper::RecoverDornDriver(VESKSTATUS* pasStatus, QXCESTATUS* pqxStatus)
{
    SERVICE_STATUS service{};
    uint32_t error = 0;
    // A failed query counts as not running. The zeroed structure gives the log line a defined
    // state in that case.
    if (!QueryStatus(kDornService, service, error) || !IsStarted(service)) {
        LOG_ERROR << L"[Unexpected] Dorn drivers not running!! QXDORN status=" << service.dwCurrentState << L", err="
                  << error;
        // The file is put back before the restart, so that the service starts from the restored
        // copy. If that fails, the code set below also keeps the integrity repair from running.
        if (Failed(RecoveryDriverFileToWindowsDrvDirByAUID(kDornComponentId))) {
            LOG_ERROR << L"RecoveryDriverFile() failed!";
            *pasStatus = VESK_E_HELPER_CALL_FAILED;
            return;
        }
        RestartDornDriver();
    }
    // Also reached when the service was running all along; recovery is then just a second attempt
    // to initialise.
    InitializeEx(pasStatus, pqxStatus);
}

void CBraskSysEvtHelper::RestartDornDriver()
{
    LOG_ENTER(L"CBraskSysEvtHelper::RestartDornDriver");
    // Without permission to stop, only the start request is made.
    if (m_bAllowToStopDornDriver)
        m_pPlatform->StopDriverService(kDornService);
    m_pPlatform->StartDriverService(kDornService);
    LOG_LEAVE(L"CBraskSysEvtHelper::RestartDornDriver");
}

void CBraskSysEvtHelper::RepairIntegrity(VESKSTATUS* pasStatus, QXCESTATUS* pqxStatus)
{
    const auto pfIntegrityCheck = ReadOnce(m_api.pfIntegrityCheck);
    if (!pfIntegrityCheck) {
        LOG_ERROR << L"m_pfBraskHelpeIntegrityCheck is NULL!";
        *pasStatus = VESK_E_HELPER_CALL_FAILED;
        return;
    }
    *pqxStatus = pfIntegrityCheck(1);
    // Any other answer leaves *pasStatus as it came in, so the failure that led here is what
    // start-up returns.
    if (*pqxStatus == QXCE_E_REINSTALL_REQUIRED) {
        *pasStatus = ReinstallAdapterDrivers();
        // Done even after a failed reinstall, so the driver is configured and started as far as
        // possible. Only a successful reinstall leads to another initialisation, whose result then
        // replaces the status.
        ApplyConfigAndStartDriver();
        if (Succeeded(*pasStatus))
            InitializeEx(pasStatus, pqxStatus);
    }
    LOG_INFO << L"QXSYSEVT_IntegrityCheck() returns: " << *pqxStatus;
}

VESKSTATUS CBraskSysEvtHelper::ReinstallAdapterDrivers()
{
    LOG_ENTER(L"ReinstallAdapterDrivers") << L"uiSarvockAUID = " << kSarvockComponentId;
    const VESKSTATUS result = [&]() -> VESKSTATUS {
        std::wstring folder;
        if (!GetInstalledFolder(folder)) {
            LOG_ERROR << L"Failed to get VESK installed folder.";
            return VESK_E_NOT_INITIALIZED;
        }
        CComponentInfo componentInfo(folder);
        if (const VESKSTATUS status = componentInfo.Initialize(); Failed(status)) {
            LOG_ERROR << L"Failed to initialize componentInfoHelper. asRet = " << status;
            return status;
        }
        COMPONENT_INFO component{};
        if (!componentInfo.SearchComponentByTypeAndAUID(kSarvockComponentType, kSarvockComponentId, component)) {
            LOG_ERROR << L"Failed to find the component info entry of Sarvock";
            return VESK_E_NOT_INITIALIZED;
        }
        InstallComm::DriverWrapper wrapper(folder, componentInfo, component, nullptr);
        if (const VESKSTATUS status = wrapper.Initialize(); Failed(status)) {
            LOG_ERROR << L"driverWrapper.Initialize() fail, asRet = " << status;
            return status;
        }
        // Uninstall must succeed without a pending reboot before the install is tried; otherwise
        // the install is skipped.
        VESKSTATUS status = wrapper.DoAction(INSTALL_ACTION_UNINSTALL, false);
        if (Failed(status)) {
            LOG_ERROR << L"driverWrapper.DoAction(UNINSTALL) fail, asRet = " << status;
        } else if (status == VESK_S_REBOOT_TO_UNINSTALL) {
            // The reboot code is a success code. It is turned into an error so that the caller
            // does not go on to initialise drivers that were not replaced.
            status = VESK_E_REINSTALL_NEEDS_REBOOT;
            LOG_ERROR << L"Cannot reinstall drivers because reboot is required to uninstall drivers.";
        } else {
            status = wrapper.DoAction(INSTALL_ACTION_INSTALL, false);
            if (Failed(status))
                LOG_ERROR << L"driverWrapper.DoAction(INSTALL) fail, asRet = " << status;
        }
        // Reached on all three branches, so an initialised wrapper is closed whatever the actions
        // returned.
        wrapper.Uninitialize();
        return status;
    }();
    LOG_LEAVE(L"ReinstallAdapterDrivers") << L"asRet = " << result;
    return result;
}
