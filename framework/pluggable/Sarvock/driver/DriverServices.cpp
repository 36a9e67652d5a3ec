// The system platform of driver start-up: the service control manager for
// service qxdorn, opened with the rights start-up uses, and no crash-loop check.
#include "BraskSysEvtHelper.h"
#include "DriverService.h"

namespace {

constexpr DWORD kManagerAccess = 0x80000000;  // GENERIC_READ
constexpr DWORD kServiceAccess = 0xE01FF;

class CSystemDriverPlatform final : public IDriverPlatform {
public:
    bool StartDriverService(const wchar_t* serviceName) override
    {
        return ::StartDriverService(serviceName, kManagerAccess, kServiceAccess);
    }
    bool StopDriverService(const wchar_t* serviceName) override
    {
        return ::StopDriverService(serviceName, kManagerAccess, kServiceAccess);
    }
    bool IsDornStoppedByBLP(CBraskSysEvtHelper&) override { return false; }
};

}  // namespace

void IDriverPlatform::PauseBeforeRetry(uint32_t milliseconds)
{
    Sleep(milliseconds);
}

IDriverPlatform& SystemDriverPlatform()
{
    static CSystemDriverPlatform platform;
    return platform;
}
