#pragma once
// The neighbours the process bookkeeping talks to, on the stand-in host: an
// exception list with an answer per process, a system-information utility
// with a process list and image paths, and a recorder of the kernel exclusion
// commands that the interface object would carry to the driver.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "ExceptionListRecords.h"
#include "HostStandin.h"
#include "ProcessPolicy.h"
#include "SysInfoProcess.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

// An exception-list query as it was sent, its path copied.
struct KeptQuery {
    uint32_t pid;
    uint32_t parentPid;
    uint32_t scope;
    uint32_t kind;
    std::wstring path;
    bool operator==(const KeptQuery&) const = default;
};

struct KernelCall {
    bool bRemove;
    uint32_t pid;
    uint32_t types;
    bool operator==(const KernelCall&) const = default;
};

class ProcessTestHost {
public:
    ProcessTestHost()
    {
        HostStandin_Reset();
        HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_UTIL_EXCEPTION), &ExceptionList, this);
        HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO), &SysInfo, this);
    }
    ~ProcessTestHost() { HostStandin_Reset(); }
    ProcessTestHost(const ProcessTestHost&) = delete;
    ProcessTestHost& operator=(const ProcessTestHost&) = delete;

    PluginInterfaceOrganizer* Table() const { return HostStandin_Table(); }
    static void SetAvailable(InterfaceKey key, bool available)
    {
        HostStandin_SetAvailable(MakeInterfaceKey(key), available ? 1 : 0);
    }
    static uint32_t CallCount(InterfaceKey key, uint32_t functionId)
    {
        return HostStandin_CallCount(MakeInterfaceKey(key), functionId);
    }

    ProcessPolicyArgs Args(uint32_t ownPid, uint32_t watchDogPid)
    {
        ProcessPolicyArgs args;
        args.pHost = Table();
        args.dwOwnPid = ownPid;
        args.dwWatchDogPid = watchDogPid;
        args.kernelCall = [this](uint32_t functionId, uint32_t pid, uint32_t& types) {
            if (onKernelCall)
                onKernelCall(pid);
            std::lock_guard guard(lock);
            kernelCalls.push_back({functionId == NOTIFY_ID_ON_ACCESS_REMOVE_EXCLUSION_PROC_BY_PID_EX, pid, types});
            return kernelStatus;
        };
        return args;
    }

    std::vector<KeptQuery> TakeQueries()
    {
        std::lock_guard guard(lock);
        return std::exchange(queries, {});
    }

    std::vector<KernelCall> TakeKernelCalls()
    {
        std::lock_guard guard(lock);
        return std::exchange(kernelCalls, {});
    }

    std::mutex lock;
    // The exception list: an answer per pid; others are not exception processes.
    std::map<uint32_t, ProcessExceptionAnswer> answers;
    VESKSTATUS queryStatus = VESK_OK;
    VESKSTATUS itemStatus = VESK_OK;
    std::vector<KeptQuery> queries;
    std::vector<ExceptionItemRequest> itemRequests;
    std::vector<uint32_t> itemFunctions;
    // The system information: the process list and the image paths it tells.
    std::vector<uint32_t> pids;
    VESKSTATUS listStatus = SYSINFO_S_PROCESS_LIST;
    uint32_t reportedCount = 0;  // when not 0, the count the size query tells instead of the list's
    std::map<uint32_t, std::wstring> paths;
    int32_t lengthSkew = 0;  // added to the length the path query reports
    // The driver's exclusion commands.
    std::vector<KernelCall> kernelCalls;
    VESKSTATUS kernelStatus = VESK_OK;
    // Called with the process of each exclusion command before it is answered.
    std::function<void(uint32_t pid)> onKernelCall;

private:
    static VESKSTATUS ExceptionList(void* context, uint32_t functionId, void* in, void* out)
    {
        auto& self = *static_cast<ProcessTestHost*>(context);
        std::lock_guard guard(self.lock);
        if (functionId == UTIL_EXCEPTION_QUERY_PROCESS) {
            if (Failed(self.queryStatus))
                return self.queryStatus;
            const auto& query = *static_cast<const ProcessExceptionQuery*>(in);
            self.queries.push_back({query.ulProcessId, query.ulParentProcessId, query.ulScope, query.ulKind,
                                    query.pwszImagePath ? query.pwszImagePath : L"(null)"});
            if (const auto it = self.answers.find(query.ulProcessId); it != self.answers.end())
                *static_cast<ProcessExceptionAnswer*>(out) = it->second;
            return VESK_OK;
        }
        if (functionId == UTIL_EXCEPTION_ADD_ITEMS || functionId == UTIL_EXCEPTION_REMOVE_ITEMS) {
            self.itemFunctions.push_back(functionId);
            self.itemRequests.push_back(*static_cast<const ExceptionItemRequest*>(in));
            return self.itemStatus;
        }
        return VESK_E_NOT_SUPPORTED;
    }

    static VESKSTATUS SysInfo(void* context, uint32_t functionId, void* in, void* out)
    {
        auto& self = *static_cast<ProcessTestHost*>(context);
        std::lock_guard guard(self.lock);
        if (functionId == CMD_SI_QUERY_ALL_PROCID) {
            auto* record = static_cast<uint32_t*>(out);
            if (record[0] == 0) {
                record[0] = self.reportedCount ? self.reportedCount : static_cast<uint32_t>(self.pids.size());
                return VESK_OK;
            }
            for (uint32_t i = 0; i < record[0] && i < self.pids.size(); ++i)
                record[1 + i] = self.pids[i];
            return self.listStatus;
        }
        if (functionId == CMD_SI_QUERY_PROCINFO) {
            const auto& query = *static_cast<const SysInfoProcQuery*>(in);
            auto& result = *static_cast<SysInfoProcAnswer*>(out);
            const auto it = self.paths.find(query.uiProcessId);
            if (it == self.paths.end())
                return VESK_E_NOT_SUPPORTED;
            const size_t length = std::min<size_t>(it->second.size(), result.ullPathChars);
            it->second.copy(result.pwszPath, length);
            result.ullPathChars = static_cast<uint64_t>(static_cast<int64_t>(length + 1) + self.lengthSkew);
            return VESK_OK;
        }
        return VESK_E_NOT_SUPPORTED;
    }
};

inline ProcessExceptionAnswer Excluded(uint32_t types, bool includeSubprocess = false, uint32_t level = 0)
{
    return {EXCEPTION_FLAG_EXCLUDED | (includeSubprocess ? EXCEPTION_FLAG_INCLUDE_SUBPROCESS : 0u), types, level};
}

inline ProcessExceptionAnswer NotExcluded(uint32_t types = 0)
{
    return {0, types, 0};
}
