// The two components of the crash-loop prevention: the kernel event driver,
// reached through the driver helper, and the user-mode hooking component,
// reached through the host table.
#include <memory>
#include <new>

#include "BLPManager.h"
#include "BLPModule.h"
#include "BraskSysEvtHelper.h"
#include "CodePage.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "VeskModule.h"

namespace {

constexpr uint32_t kOskResetFailureCount = 0x2440000E;
constexpr uint32_t kOskSetThreshold = 0x2440000F;
constexpr uint32_t kOskSetSwitch = 0x24400010;
constexpr uint32_t kOskSetAutoResetSeconds = 0x24400011;
constexpr uint32_t kOskGetDriverStatus = 0x24400012;

// The driver helper of the manager; null after shut-down, when nothing is sent.
CBraskSysEvtHelper* HelperOf(BLPManager* context, const wchar_t* operation)
{
    CBraskSysEvtHelper* helper = context ? context->DriverHelper() : nullptr;
    if (!helper)
        LOG_ERROR << operation << L" parameter is nullptr";
    return helper;
}

}  // namespace

void BLPModuleQXDORN::ResetFailureCount(BLPManager* context)
{
    LOG_INFO << L"BLPModuleQXDORN::ResetFailureCount";
    if (CBraskSysEvtHelper* helper = HelperOf(context, L"BLPModuleQXDORN::ResetFailureCount"))
        helper->ResetBLPFailureCount();
}

void BLPModuleQXDORN::SetSetting(BLPManager* context, const BLPModuleSettings& settings)
{
    CBraskSysEvtHelper* helper = HelperOf(context, L"BLPModuleQXDORN::SetSetting");
    if (!helper)
        return;
    StoreSetting(L"BLPModuleQXDORN::SetSetting", settings);
    helper->EnableBLP(EffectiveSwitch(m_setting));
    helper->SetBLPThreshold(m_setting.Threshold);
    helper->SetBLPSeconds(m_setting.AutoResetSeconds);
}

void BLPModuleQXDORN::RetriveDriverStatus(BLPManager* context, std::wstring& document)
{
    CBraskSysEvtHelper* helper = HelperOf(context, L"BLPModuleQXDORN::RetriveDriverStatus");
    if (!helper)
        return;
    helper->QueryDriverStatus(document);
    LOG_INFO << L"BLPModuleQXDORN::RetriveDriverStatus Json: " << document;
}

void BLPModuleQXOSK::ResetFailureCount(BLPManager* context)
{
    LOG_INFO << L"BLPModuleQXOSK::ResetFailureCount";
    if (!context) {
        LOG_ERROR << L"BLPModuleQXOSK::ResetFailureCount parameter is nullptr";
        return;
    }
    PluginInterfaceClass osk(context->HostTable(), ID_INTERFACE_QXOSK_ADAPTER);
    if (!osk.IsAvailable()) {
        LOG_ERROR << L"BLPModuleQXOSK::ResetFailureCount ID_INTERFACE_QXOSK_ADAPTER is not ready.";
        return;
    }
    if (const VESKSTATUS status = osk.CallFunc(kOskResetFailureCount, nullptr, nullptr); Failed(status))
        LOG_NOTICE << L"BLPModuleQXOSK::ResetFailureCount failed, ret=" << status;
}

void BLPModuleQXOSK::SetSetting(BLPManager* context, const BLPModuleSettings& settings)
{
    if (!context) {
        LOG_ERROR << L"BLPModuleQXOSK::SetSetting parameter is nullptr";
        return;
    }
    StoreSetting(L"BLPModuleQXOSK::SetSetting", settings);
    PluginInterfaceClass osk(context->HostTable(), ID_INTERFACE_QXOSK_ADAPTER);
    if (!osk.IsAvailable()) {
        LOG_ERROR << L"BLPModuleQXOSK::SetSetting ID_INTERFACE_QXOSK_ADAPTER is not ready.";
        return;
    }
    uint32_t enabled = EffectiveSwitch(m_setting);
    uint32_t threshold = m_setting.Threshold;
    uint32_t seconds = m_setting.AutoResetSeconds;
    if (const VESKSTATUS status = osk.CallFunc(kOskSetSwitch, &enabled, nullptr); Failed(status))
        LOG_NOTICE << L"BLPModuleQXOSK::SetSetting Set Enable failed, ret=" << status;
    if (const VESKSTATUS status = osk.CallFunc(kOskSetThreshold, &threshold, nullptr); Failed(status))
        LOG_NOTICE << L"BLPModuleQXOSK::SetSetting Set Threshold failed, ret=" << status;
    if (const VESKSTATUS status = osk.CallFunc(kOskSetAutoResetSeconds, &seconds, nullptr); Failed(status))
        LOG_NOTICE << L"BLPModuleQXOSK::SetSetting Set AutoResetSeconds failed, ret=" << status;
}

void BLPModuleQXOSK::RetriveDriverStatus(BLPManager* context, std::wstring& document)
{
    LOG_INFO << L"BLPModuleQXOSK::RetriveDriverStatus";
    if (!context) {
        LOG_ERROR << L"BLPModuleQXOSK::RetriveDriverStatus parameter is nullptr";
        return;
    }
    PluginInterfaceClass osk(context->HostTable(), ID_INTERFACE_QXOSK_ADAPTER);
    if (!osk.IsAvailable()) {
        LOG_ERROR << L"BLPModuleQXOSK::RetriveDriverStatus ID_INTERFACE_QXOSK_ADAPTER is not ready.";
        return;
    }
    uint64_t size = 0;
    if (const VESKSTATUS status = osk.CallFunc(kOskGetDriverStatus, nullptr, &size); Failed(status)) {
        LOG_NOTICE << L"BLPModuleQXOSK::RetriveDriverStatus Fail to query size, ret=" << status;
        return;
    }
    LOG_INFO << L"BLPModuleQXOSK::RetriveDriverStatus ulBufferSize: " << size;
    const size_t allocated = static_cast<size_t>(size);
    std::unique_ptr<char[]> buffer(allocated ? new (std::nothrow) char[allocated]() : nullptr);
    if (!buffer) {
        LOG_ERROR << L"BLPModuleQXOSK::RetriveDriverStatus Failed to allocate buffer";
        return;
    }
    if (const VESKSTATUS status = osk.CallFunc(kOskGetDriverStatus, buffer.get(), &size); Failed(status)) {
        LOG_ERROR << L"BLPModuleQXOSK::RetriveDriverStatus Failed, ret=" << status;
        return;
    }
    // Up to the first zero byte, never past the buffer the component was given.
    size_t length = 0;
    const size_t capacity = static_cast<size_t>(size) < allocated ? static_cast<size_t>(size) : allocated;
    while (length < capacity && buffer[length] != '\0')
        ++length;
    NS_StringUtils::MultiByteToWide(std::string(buffer.get(), length), document, CP_UTF8);
    LOG_INFO << L"BLPModuleQXOSK::RetriveDriverStatus Json: " << document;
}
