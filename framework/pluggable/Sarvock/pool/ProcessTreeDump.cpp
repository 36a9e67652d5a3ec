#include "ProcessTreeDump.h"

#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "SysInfoRecords.h"
#include "VeskLog.h"
#include "VeskModule.h"

namespace {
constexpr int kMaxLevels = 5;
}  // namespace

void DumpProcessTree(PluginInterfaceOrganizer* host, uint32_t pid)
{
    if (Log_GetLogLevel(Log_GetDefaultHandle(), L"") == 0)
        return;
    const PluginInterfaceClass sysInfo(host, ID_INTERFACE_UTIL_SYSINFO);
    if (!sysInfo.IsAvailable())
        return;
    for (int level = 0; level < kMaxLevels && pid != 0; ++level) {
        wchar_t path[SYSINFO_PROCINFO_PATH_CHARS] = {};
        ProcInfoRecord record{};
        ProcInfoQuery query{pid, 1};
        ProcInfoAnswer answer{path, SYSINFO_PROCINFO_PATH_CHARS, &record};
        if (Succeeded(sysInfo.CallFunc(SYSINFO_FUNC_QUERY_PROCINFO, &query, &answer))) {
            path[SYSINFO_PROCINFO_PATH_CHARS - 1] = L'\0';
            LOG_INFO << L"[DumpProcessTree] pid=" << pid << L" path=" << path;
        }
        // A failed query leaves the record zero: the walk ends.
        pid = record.uiParentProcessId;
    }
}
