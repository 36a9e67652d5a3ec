#include "ProcessUtils.h"

#include <psapi.h>

#include <cstdio>
#include <cwchar>

#include "LogLine.h"
#include "UniqueHandle.h"

VESKSTATUS ExecuteCommand(const wchar_t* commandLine, size_t length)
{
    return ExecuteCommand(commandLine, length, EXECUTE_COMMAND_TIMEOUT_MS);
}

VESKSTATUS ExecuteCommand(const wchar_t* commandLine, size_t length, DWORD timeoutMs)
{
    if (commandLine == nullptr || length == 0)
        return VESK_E_INVALID_ARG;
    // CreateProcessW may write into its command line, so it gets a copy.
    std::wstring buffer(commandLine, wcsnlen(commandLine, length));

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, buffer.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started)) {
        const DWORD error = GetLastError();
        wprintf(L"Execute command '%ls' failed on error code=%d\n", buffer.c_str(), static_cast<int>(error));
        return VESK_E_INVALID_ARG;
    }
    const unique_kernel_handle process(started.hProcess);
    const unique_kernel_handle thread(started.hThread);

    if (WaitForSingleObject(process.get(), timeoutMs) != WAIT_OBJECT_0)
        return VESK_E_INVALID_ARG;
    DWORD exitCode = 0;
    if (!GetExitCodeProcess(process.get(), &exitCode) || exitCode != 0)
        return VESK_E_INVALID_ARG;
    return VESK_OK;
}

VESKSTATUS GetProcessImagePath(uint32_t processId, std::wstring& path)
{
    VESKSTATUS result = VESK_OK;
    const unique_kernel_handle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId));
    if (!process) {
        LOG_ERROR << L"OpenProcess() for pid = " << processId << L" failed. error = " << GetLastError();
        result = VESK_E_OPEN_PROCESS;
    } else {
        wchar_t image[MAX_PATH] = {};
        if (GetModuleFileNameExW(process.get(), nullptr, image, MAX_PATH) != 0) {
            path = image;
            LOG_DETAIL << L"Get target process image path = " << path << L" via WINAPI";
            return VESK_OK;
        }
        LOG_ERROR << L"GetModuleFileNameEx() for pid=" << processId << L" failed. error = " << GetLastError();
        result = VESK_E_IMAGE_PATH;
    }
    LOG_ERROR << L"failed to get process image path, iRet=" << result;
    return result;
}
