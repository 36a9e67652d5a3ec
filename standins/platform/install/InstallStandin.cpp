// A small installation library: what it answers is set by the test.
#include <cwchar>
#include <mutex>
#include <string>

#include "InstallStandin.h"

namespace {

// Holds the answers a test has set and the counts of what the caller did. The exported functions
// that use it take the lock first, so a test thread can change answers while another thread asks.
struct InstallState {
    std::mutex lock;
    bool folderSet = true;
    std::wstring folder = L"C:\\Program Files\\Orlith\\VESK\\";
    uint32_t serviceState = SERVICE_RUNNING;
    uint32_t serviceError = 0;
    VESKSTATUS queryStatus = VESK_OK;
    VESKSTATUS recovery = VESK_OK;
    VESKSTATUS wrapperInitialize = VESK_OK;
    VESKSTATUS uninstall = VESK_OK;
    VESKSTATUS install = VESK_OK;
    uint8_t autoDetectCPUMode = 0;
    InstallStandinActions actions{};
};

InstallState& State()
{
    static InstallState state;
    return state;
}

// Its address serves as the handle of every driver wrapper, so wrappers cannot be told apart and
// share the same results.
int g_wrapperTag;

}  // namespace

extern "C" {

// Repeats the member initialisers of InstallState. A new field must be added here as well, or a
// value set by one test leaks into the next.
void InstallStandin_Reset()
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    s.folderSet = true;
    s.folder = L"C:\\Program Files\\Orlith\\VESK\\";
    s.serviceState = SERVICE_RUNNING;
    s.serviceError = 0;
    s.queryStatus = VESK_OK;
    s.recovery = VESK_OK;
    s.wrapperInitialize = s.uninstall = s.install = VESK_OK;
    s.autoDetectCPUMode = 0;
    s.actions = {};
}

void InstallStandin_SetInstalledFolder(const wchar_t* folder)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    // Kept apart from the text so that null and empty differ: null makes
    // Install_GetInstalledFolder fail, while an empty string is returned as a folder with success.
    s.folderSet = folder != nullptr;
    s.folder = folder ? folder : L"";
}

void InstallStandin_SetServiceState(uint32_t currentState, uint32_t error, VESKSTATUS queryStatus)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    s.serviceState = currentState;
    s.serviceError = error;
    s.queryStatus = queryStatus;
}

void InstallStandin_SetRecoveryResult(VESKSTATUS status)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    s.recovery = status;
}

void InstallStandin_SetAutoDetectCPUMode(uint8_t mode)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    s.autoDetectCPUMode = mode;
}

void InstallStandin_SetWrapperResults(VESKSTATUS initialize, VESKSTATUS uninstall, VESKSTATUS install)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    s.wrapperInitialize = initialize;
    s.uninstall = uninstall;
    s.install = install;
}

void InstallStandin_GetActions(InstallStandinActions* actions)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    if (actions)
        *actions = s.actions;
}

VESKSTATUS Install_GetInstalledFolder(wchar_t* folder, uint32_t chars)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    // The size must leave room for the terminator: the default folder has 29 characters and needs
    // at least 30. A buffer that is too small gets the same status as a folder that is not set,
    // and is left unwritten.
    if (!s.folderSet || !folder || chars <= s.folder.size())
        return VESK_E_NOT_INITIALIZED;
    wcsncpy_s(folder, chars, s.folder.c_str(), _TRUNCATE);
    return VESK_OK;
}

VESKSTATUS Install_QueryStatus(const wchar_t* serviceName, SERVICE_STATUS* status, uint32_t* error)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    if (!serviceName || !status || !error)
        return VESK_E_INVALID_ARG;
    *status = {};
    status->dwServiceType = SERVICE_KERNEL_DRIVER;
    status->dwCurrentState = s.serviceState;
    *error = s.serviceError;
    // The outputs above are filled even if the set status is a failure, so a caller has to go by
    // the status and not by the record.
    return s.queryStatus;
}

VESKSTATUS Install_GetAutoDetectCPUMode(uint8_t* mode)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    if (!mode)
        return VESK_E_INVALID_ARG;
    *mode = s.autoDetectCPUMode;
    return VESK_OK;
}

BOOL Install_IsStarted(const SERVICE_STATUS* status)
{
    // Judges the record passed in and not the library's state. Null and the pending states count
    // as not started.
    return status && status->dwCurrentState == SERVICE_RUNNING;
}

VESKSTATUS Install_RecoveryDriverFileToWindowsDrvDirByAUID(uint32_t componentId)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    // Counted before the result is returned, so a recovery that is set to fail still shows up as
    // an attempt.
    ++s.actions.uiRecoveries;
    s.actions.uiLastComponentId = componentId;
    return s.recovery;
}

InstallDriverWrapperHandle Install_DriverWrapper_Create(const wchar_t*, ComponentInfoHandle, const COMPONENT_INFO*,
                                                        VESK_INST_USER_CALLBACL_DATA*)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    ++s.actions.uiWrappers;
    return &g_wrapperTag;
}

VESKSTATUS Install_DriverWrapper_Initialize(InstallDriverWrapperHandle)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    return s.wrapperInitialize;
}

VESKSTATUS Install_DriverWrapper_DoAction(InstallDriverWrapperHandle, uint32_t action, BOOL)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    // Any other action value is counted and answered as an install.
    if (action == INSTALL_ACTION_UNINSTALL) {
        ++s.actions.uiUninstalls;
        return s.uninstall;
    }
    ++s.actions.uiInstalls;
    return s.install;
}

VESKSTATUS Install_DriverWrapper_Uninitialize(InstallDriverWrapperHandle)
{
    InstallState& s = State();
    std::lock_guard guard(s.lock);
    // A test can hold this count against uiWrappers to see whether the installers it caused were
    // uninitialised again.
    ++s.actions.uiUninitialized;
    return VESK_OK;
}

void Install_DriverWrapper_Destroy(InstallDriverWrapperHandle) {}

// The two file helpers do the real work: the provider files are real files.
VESKSTATUS Install_CoordinateBackSlash(const wchar_t* folder, wchar_t* out, uint32_t chars)
{
    if (!folder || !out || chars == 0)
        return VESK_E_INVALID_ARG;
    std::wstring result = folder;
    while (!result.empty() && (result.back() == L'\\' || result.back() == L'/'))
        result.pop_back();
    result += L'\\';
    if (result.size() >= chars)
        return VESK_E_INVALID_ARG;
    // The extra character is the terminator. As the result was built in its own string, folder and
    // out may be the same buffer.
    wmemcpy(out, result.c_str(), result.size() + 1);
    return VESK_OK;
}

BOOL Install_Copy(const wchar_t* target, const wchar_t* source, BOOL replace, uint32_t* error)
{
    if (!target || !source) {
        if (error)
            *error = ERROR_INVALID_PARAMETER;
        return FALSE;
    }
    // The last argument of CopyFileW means "fail if the target exists", the reverse of replace,
    // hence the swap. Without replace an existing target makes the copy fail.
    if (CopyFileW(source, target, replace ? FALSE : TRUE))
        return TRUE;
    // Written only on failure, so after a success the caller's variable keeps its old value.
    if (error)
        *error = GetLastError();
    return FALSE;
}

}  // extern "C"
