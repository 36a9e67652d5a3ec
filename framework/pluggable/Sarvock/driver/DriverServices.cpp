// The system platform of driver start-up: the service control manager for
// service qxdorn, opened with the rights start-up uses, and no crash-loop check.
// To be folded into the common service utility when it lands.
#include "BraskSysEvtHelper.h"
#include "UniqueHandle.h"

namespace {

constexpr DWORD kManagerAccess = 0x80000000;  // GENERIC_READ
constexpr DWORD kServiceAccess = 0xE01FF;

unique_service OpenDriverService(const wchar_t* serviceName, unique_service& manager)
{
    manager.reset(OpenSCManagerW(nullptr, nullptr, kManagerAccess));
    if (!manager)
        return unique_service();
    return unique_service(OpenServiceW(manager.get(), serviceName, kServiceAccess));
}

class CSystemDriverPlatform final : public IDriverPlatform {
public:
    bool StartDriverService(const wchar_t* serviceName) override
    {
        unique_service manager;
        unique_service service = OpenDriverService(serviceName, manager);
        return service && (StartServiceW(service.get(), 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING);
    }
    bool StopDriverService(const wchar_t* serviceName) override
    {
        unique_service manager;
        unique_service service = OpenDriverService(serviceName, manager);
        SERVICE_STATUS status{};
        return service && ControlService(service.get(), SERVICE_CONTROL_STOP, &status);
    }
    bool IsDornStoppedByBLP(CBraskSysEvtHelper&) override { return false; }
};

}  // namespace

IDriverPlatform& SystemDriverPlatform()
{
    static CSystemDriverPlatform platform;
    return platform;
}
