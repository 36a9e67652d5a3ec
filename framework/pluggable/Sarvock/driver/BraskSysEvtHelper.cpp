// Binding of the helper library's exports, and the helper's tear-down.
#include "BraskSysEvtHelper.h"

#include <string_view>

#include "LogLine.h"
#include "ModuleExport.h"
#include "RegistryValues.h"

CBraskSysEvtHelper* g_pBraskSysEvtHelper = nullptr;

namespace {

constexpr wchar_t kVeskKey[] = L"SOFTWARE\\Orlith\\VESK";
constexpr wchar_t kDornService[] = L"qxdorn";

constexpr bool IsOptionalExport(std::string_view name)
{
    return name == "CheckEventValid";
}

template <typename F>
void Bind(HMODULE module, const char* name, F& slot)
{
    slot = ModuleExport<F>(module, name);
}

}  // namespace

CBraskSysEvtHelper::CBraskSysEvtHelper(VESKSTATUS* pasConstructStatus)
    : CBraskSysEvtHelper(pasConstructStatus, OwnModuleDir(), nullptr)
{
}

CBraskSysEvtHelper::CBraskSysEvtHelper(VESKSTATUS* pasConstructStatus, std::wstring moduleDir,
                                       IDriverPlatform* platform)
    : CBraskHelper(pasConstructStatus, std::move(moduleDir)), m_pPlatform(platform ? platform : &SystemDriverPlatform())
{
    ClearFunctionTable();

    uint32_t notStop = 0;
    if (ReadRegistryDWORD(notStop, kVeskKey, L"NotStopDornDriver") && notStop != 0) {
        LOG_INFO << L"bAllowToStopDornDriver = false. Not allow to stop dorn driver.";
        m_bAllowToStopDornDriver = false;
    }

    if (Failed(*m_pasConstructStatus)) {
        LOG_ERROR << L"construct BraskHelper base failed. asStatus = " << *m_pasConstructStatus;
        *m_pasConstructStatus = VESK_E_INVALID_ARG;
        return;
    }

    HMODULE module = Module();
#define QXSYSEVT_BIND(name) Bind(module, "QXSYSEVT_" #name, m_api.pf##name);
    QXSYSEVT_EXPORT_TABLE(QXSYSEVT_BIND)
#undef QXSYSEVT_BIND

    if (!m_api.pfCheckEventValid)
        LOG_INFO << L"No report check api";

    // Every export but the event check is required; the bound ones stay bound.
    bool requiredBound = true;
#define QXSYSEVT_REQUIRED(name) requiredBound = requiredBound && (IsOptionalExport(#name) || m_api.pf##name != nullptr);
    QXSYSEVT_EXPORT_TABLE(QXSYSEVT_REQUIRED)
#undef QXSYSEVT_REQUIRED
    if (!requiredBound) {
        *m_pasConstructStatus = VESK_E_HELPER_EXPORT_MISSING;
        LOG_ERROR << L"Get dorn function pointer failed";
        return;
    }

    *m_pasConstructStatus = VESK_S_HELPER_BOUND;
    m_asRCMStatus.exchange(GetRCMfunctPointer());
    if (Failed(m_asRCMStatus.load()))
        LOG_ERROR << L"Get RCM function table pointer failed! status = " << m_asRCMStatus.load();
}

CBraskSysEvtHelper::~CBraskSysEvtHelper()
{
    ClearFunctionTable();
    FreeRCMTable();
}

void CBraskSysEvtHelper::ClearFunctionTable() noexcept {
// Slot by slot through the same atomic view the wrappers read with.
#define QXSYSEVT_CLEAR(name) std::atomic_ref(m_api.pf##name).store(nullptr, std::memory_order_release);
    QXSYSEVT_EXPORT_TABLE(QXSYSEVT_CLEAR)
#undef QXSYSEVT_CLEAR
}

VESKSTATUS CBraskSysEvtHelper::DeInitialize()
{
    CLockEventGuard guard(m_lock);
    m_asDeInitializeStatus = DeInitializeLocked();
    return m_asDeInitializeStatus;
}

VESKSTATUS CBraskSysEvtHelper::DeInitializeLocked()
{
    if (IsDriverUnavailable())
        return VESK_OK;

    EnableAMSILog(false);
    DeInitializeRCM();

    const auto pfDeInitialize = ReadOnce(m_api.pfDeInitialize);
    if (!pfDeInitialize)
        return VESK_E_HELPER_CALL_FAILED;
    const QXCESTATUS status = pfDeInitialize();
    LOG_FORMAT(LOG_LEVEL_INFO, L"BraskHelperDeInitialize, status=%x\n", status);
    if (Failed(status))
        return VESK_E_HELPER_CALL_FAILED;
    ClearFunctionTable();
    return VESK_OK;
}

void CBraskSysEvtHelper::StopDriver()
{
    if (!m_bExecutionStopped || Failed(m_asDeInitializeStatus))
        return;
    LOG_INFO << L"Stop Dorn driver.";
    if (m_bAllowToStopDornDriver)
        m_pPlatform->StopDriverService(kDornService);
}
