// A small program the utility tests start: as a child process with a known
// exit code, or as a Windows service of the test prefix.
//   exit N                 ends with exit code N
//   tail ... END           ends with 0 when its last argument is END, else 9
//   wait GO DONE           waits for event GO, then sets event DONE
//   service NAME MODE      runs as service NAME; MODE normal or backwards
#include <windows.h>

#include <cwchar>
#include <string>

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;
std::wstring g_name;
std::wstring g_mode;

void Report(DWORD state, DWORD checkPoint = 0, DWORD waitHint = 0)
{
    SERVICE_STATUS status{};
    status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    status.dwCurrentState = state;
    status.dwControlsAccepted = state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP : 0;
    status.dwCheckPoint = checkPoint;
    status.dwWaitHint = waitHint;
    SetServiceStatus(g_status, &status);
}

DWORD WINAPI Control(DWORD control, DWORD, void*, void*)
{
    if (control == SERVICE_CONTROL_STOP) {
        SetEvent(g_stop);
        return NO_ERROR;
    }
    return control == SERVICE_CONTROL_INTERROGATE ? NO_ERROR : ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, wchar_t**)
{
    g_status = RegisterServiceCtrlHandlerExW(g_name.c_str(), Control, nullptr);
    if (g_status == nullptr)
        return;
    g_stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (g_mode == L"backwards") {
        // Start-up that makes progress and then goes back: the waiter must give up.
        Report(SERVICE_START_PENDING, 5, 1000);
        Sleep(1500);
        Report(SERVICE_START_PENDING, 2, 1000);
        WaitForSingleObject(g_stop, 60000);
        Report(SERVICE_STOPPED);
        return;
    }
    Report(SERVICE_RUNNING);
    WaitForSingleObject(g_stop, INFINITE);
    Report(SERVICE_STOPPED);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2)
        return 2;
    const std::wstring mode = argv[1];
    if (mode == L"exit" && argc >= 3)
        return _wtoi(argv[2]);
    if (mode == L"tail")
        return std::wstring(argv[argc - 1]) == L"END" ? 0 : 9;
    if (mode == L"wait" && argc >= 4) {
        HANDLE go = CreateEventW(nullptr, TRUE, FALSE, argv[2]);
        WaitForSingleObject(go, 60000);
        HANDLE done = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
        if (done != nullptr)
            SetEvent(done);
        return 0;
    }
    if (mode == L"service" && argc >= 4) {
        g_name = argv[2];
        g_mode = argv[3];
        SERVICE_TABLE_ENTRYW table[] = {{g_name.data(), ServiceMain}, {nullptr, nullptr}};
        return StartServiceCtrlDispatcherW(table) ? 0 : 3;
    }
    return 2;
}
