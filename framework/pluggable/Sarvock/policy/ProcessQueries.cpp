#include "ProcessQueries.h"

#include <windows.h>
#include <tlhelp32.h>

#include <cwchar>
#include <memory>
#include <new>

#include "LogLine.h"
#include "ProcessUtils.h"
#include "SysInfoProcess.h"
#include "UniqueHandle.h"

namespace {

constexpr uint32_t kImagePathInfo = 1;  // the information class of the image path
constexpr size_t kImagePathChars = 260;
constexpr uint32_t kMaxPlausibleProcesses = 0x100000;

bool GetAllProcIdFromSysInfo(const PluginInterfaceClass& sysInfo, std::vector<uint32_t>& pids)
{
    if (!sysInfo.IsAvailable()) {
        LOG_ERROR << L"ID_INTERFACE_UTIL_SYSINFO is not ready!";
        return false;
    }
    ProcIdListHeader header{};
    sysInfo.CallFunc(CMD_SI_QUERY_ALL_PROCID, nullptr, &header);
    const uint32_t count = header.ulItemCount;
    if (count < 1) {
        LOG_ERROR << L"CMD_SI_QUERY_ALL_PROCID return param_out.ulItemCount = " << count;
        return false;
    }
    // The count is another plug-in's word: one that no system reaches, or a
    // record that cannot be had, takes the snapshot instead.
    if (count > kMaxPlausibleProcesses) {
        LOG_ERROR << L"CMD_SI_QUERY_ALL_PROCID return param_out.ulItemCount = " << count;
        return false;
    }
    // The record is the count followed by `count` ids.
    const std::unique_ptr<uint32_t[]> record(new (std::nothrow) uint32_t[1 + static_cast<size_t>(count)]());
    if (!record)
        return false;
    record[0] = count;
    const VESKSTATUS status = sysInfo.CallFunc(CMD_SI_QUERY_ALL_PROCID, nullptr, record.get());
    if (status != SYSINFO_S_PROCESS_LIST) {
        LOG_ERROR << L"CMD_SI_QUERY_ALL_PROCID failed: " << status;
        return false;
    }
    const uint32_t answered = record[0] < count ? record[0] : count;
    for (uint32_t i = 1; i <= answered; ++i)
        if (record[i] != 0)
            pids.push_back(record[i]);
    return true;
}

bool GetAllProcIdFromSnapshot(std::vector<uint32_t>& pids)
{
    // A failed snapshot is INVALID_HANDLE_VALUE, as a failed file open.
    const unique_file snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) {
        LOG_ERROR << L"CreateToolhelp32Snapshot() failed. error = " << static_cast<uint32_t>(GetLastError());
        return false;
    }
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    if (!Process32FirstW(snapshot.get(), &entry)) {
        LOG_ERROR << L"Process32First() failed. error = " << static_cast<uint32_t>(GetLastError());
        return false;
    }
    do {
        if (entry.th32ProcessID != 0)
            pids.push_back(entry.th32ProcessID);
    } while (Process32NextW(snapshot.get(), &entry));
    return true;
}

bool QueryImagePathFromSysInfo(const PluginInterfaceClass& sysInfo, uint32_t pid, std::wstring& path)
{
    if (!sysInfo.IsAvailable())
        return false;
    wchar_t buffer[kImagePathChars] = {};
    SysInfoProcRecord record{};
    SysInfoProcQuery query{pid, kImagePathInfo};
    SysInfoProcAnswer result{buffer, kImagePathChars, &record};
    if (Failed(sysInfo.CallFunc(CMD_SI_QUERY_PROCINFO, &query, &result)))
        return false;
    // The utility may fill the whole buffer: never read past it.
    const size_t length = wcsnlen(buffer, kImagePathChars);
    if (length == 0) {
        LOG_ERROR << L"CMD_SI_QUERY_PROCINFO failed. process id = " << pid;
        return false;
    }
    if (length == kImagePathChars || length + 1 != static_cast<uint32_t>(result.ullPathChars)) {
        LOG_ERROR << L"CMD_SI_QUERY_PROCINFO length mismatch. process id = " << pid;
        return false;
    }
    path.assign(buffer, length);
    return true;
}

}  // namespace

bool GetAllProcId(const PluginInterfaceClass& sysInfo, std::vector<uint32_t>& pids)
{
    return GetAllProcIdFromSysInfo(sysInfo, pids) || GetAllProcIdFromSnapshot(pids);
}

bool QueryImagePathByPid(const PluginInterfaceClass& sysInfo, uint32_t pid, std::wstring& path)
{
    if (pid == SYSTEM_PROCESS_ID) {
        path = L"System";
        return true;
    }
    if (QueryImagePathFromSysInfo(sysInfo, pid, path))
        return true;
    if (Succeeded(GetProcessImagePath(pid, path)))
        return true;
    LOG_ERROR << L"GetImagePathByPid_win32 failed. process id = " << pid;
    return false;
}
