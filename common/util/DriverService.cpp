#include "DriverService.h"

#include <cstdarg>
#include <cstdio>

#include "LogLine.h"
#include "StringFormat.h"
#include "UniqueHandle.h"

void DebugPrintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    fflush(stdout);
}

DWORD ServicePollIntervalMs(DWORD waitHint) noexcept
{
    const DWORD interval = waitHint / 10;
    return interval < 1000 ? 1000 : interval > 10000 ? 10000 : interval;
}

bool WaitForServiceState(SC_HANDLE service, DWORD desiredState, SERVICE_STATUS* status, DWORD timeoutMs)
{
    LOG_ENTER(L"WaitForServiceState") << L"timeout value: " << timeoutMs;
    const auto finish = [](bool ok) {
        LOG_LEAVE(L"WaitForServiceState") << L"Is Service Ok: " << ok;
        return ok;
    };
    SERVICE_STATUS local{};
    SERVICE_STATUS& current = status != nullptr ? *status : local;
    // 64-bit milliseconds: the wait is unaffected by the 32-bit counter's wrap.
    const ULONGLONG started = GetTickCount64();
    if (!QueryServiceStatus(service, &current))
        return finish(false);

    bool firstPass = true;
    DWORD lastState = 0;
    DWORD lastCheckPoint = 0;
    while (current.dwCurrentState != desiredState) {
        if (timeoutMs != INFINITE && GetTickCount64() - started >= timeoutMs) {
            SetLastError(ERROR_TIMEOUT);
            return finish(false);
        }
        if (firstPass) {
            lastState = current.dwCurrentState;
            firstPass = false;
        } else if (current.dwCurrentState != lastState) {
            lastState = current.dwCurrentState;
        } else if (current.dwCheckPoint < lastCheckPoint) {
            return finish(false);  // no progress: the service went back
        }
        Sleep(ServicePollIntervalMs(current.dwWaitHint));
        lastCheckPoint = current.dwCheckPoint;
        if (!QueryServiceStatus(service, &current))
            return finish(false);
    }
    return finish(true);
}

bool StartServiceAndWait(SC_HANDLE manager, const wchar_t* serviceName, DWORD serviceAccess)
{
    const unique_service service(OpenServiceW(manager, serviceName, serviceAccess));
    if (!service) {
        LOG_ERROR << L"OpenService failed, err=" << GetLastError() << L" ,DriverName = " << serviceName;
        return false;
    }
    if (StartServiceW(service.get(), 0, nullptr)) {
        if (WaitForServiceState(service.get(), SERVICE_RUNNING, nullptr, SERVICE_STATE_TIMEOUT_MS))
            return true;
        LOG_NOTICE << L"WaitForServiceState(SERVICE_RUNNING) timeout!" << L" DriverName = " << serviceName;
        SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
        return false;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SERVICE_ALREADY_RUNNING) {
        LOG_INFO << serviceName << L" is already running. ERROR_SERVICE_ALREADY_RUNNING";
        return true;
    }
    DebugPrintf("ControlService failed! function:StartService Error = %d \n", static_cast<int>(error));
    LOG_ERROR << L"ControlService failed! function:StartService Error = " << error << L" ,DriverName = " << serviceName;
    return false;
}

bool StopServiceAndWait(SC_HANDLE manager, const wchar_t* serviceName, DWORD serviceAccess)
{
    const unique_service service(OpenServiceW(manager, serviceName, serviceAccess));
    if (!service) {
        LOG_ERROR << L"OpenService failed, err=" << GetLastError() << L" ,DriverName = " << serviceName;
        return false;
    }
    SERVICE_STATUS status{};
    if (ControlService(service.get(), SERVICE_CONTROL_STOP, &status)) {
        if (WaitForServiceState(service.get(), SERVICE_STOPPED, nullptr, SERVICE_STATE_TIMEOUT_MS))
            return true;
        LOG_ERROR << L"ControlService SERVICE_CONTROL_STOP timed out!" << L" DriverName = " << serviceName;
        SetLastError(ERROR_SERVICE_REQUEST_TIMEOUT);
        return false;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_SERVICE_NOT_ACTIVE) {
        LOG_INFO << serviceName << L" is already stop. ERROR_SERVICE_NOT_ACTIVE";
        return true;
    }
    DebugPrintf("ControlService failed! function:StopDriver Error = %d \n", static_cast<int>(error));
    LOG_ERROR << L"ControlService SERVICE_CONTROL_STOP failed, err=" << error << L" ,DriverName = " << serviceName;
    return false;
}

bool StartDriverService(const wchar_t* serviceName, DWORD managerAccess, DWORD serviceAccess)
{
    if (serviceName == nullptr || *serviceName == L'\0')
        return false;
    LOG_ENTER(L"StartDriverService") << L"Driver Name:" << serviceName;
    bool result = false;
    if (const unique_service manager(OpenSCManagerW(nullptr, nullptr, managerAccess)); !manager)
        LOG_ERROR << L"OpenSCManager failed, err=" << GetLastError();
    else
        result = StartServiceAndWait(manager.get(), serviceName, serviceAccess);
    LOG_LEAVE(L"StartDriverService") << L"bResult: " << result;
    return result;
}

bool StopDriverService(const wchar_t* serviceName, DWORD managerAccess, DWORD serviceAccess)
{
    if (serviceName == nullptr || *serviceName == L'\0')
        return false;
    LOG_ENTER(L"StopDriverService") << L"Stop Driver Name:" << serviceName;
    bool result = false;
    if (!NoDriverInstance(serviceName)) {
        LOG_ERROR << L"driver instance found, cannot stop qxdorn service.";
        SetLastError(ERROR_SERVICE_ALREADY_RUNNING);
    } else if (const unique_service manager(OpenSCManagerW(nullptr, nullptr, managerAccess)); !manager) {
        LOG_ERROR << L"OpenSCManager failed, err=" << GetLastError();
    } else {
        result = StopServiceAndWait(manager.get(), serviceName, serviceAccess);
    }
    const DWORD error = GetLastError();  // the exit line keeps the caller's last error
    LOG_LEAVE(L"StopDriverService");
    SetLastError(error);
    return result;
}

std::wstring DriverInstanceMailslot(const wchar_t* serviceName, uint32_t instance)
{
    std::wstring name;
    Format(name, L"\\\\.\\mailslot\\%ls_INSTANCE%d", serviceName, static_cast<int>(instance));
    return name;
}

bool NoDriverInstance(const wchar_t* serviceName)
{
    uint32_t found = 0;
    for (uint32_t instance = 0; instance < DRIVER_INSTANCE_SLOTS; ++instance) {
        const unique_file slot(CreateFileW(DriverInstanceMailslot(serviceName, instance).c_str(), GENERIC_READ,
                                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (slot)
            ++found;
    }
    if (found == 0)
        return true;
    LOG_ERROR << found << L" driver instance(s) found. Driver Name : " << serviceName;
    return false;
}
