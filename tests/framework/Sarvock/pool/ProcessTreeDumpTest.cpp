#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <string>

#include "LogCapture.h"
#include "ProcessTreeDump.h"
#include "SysInfoRecords.h"
#include "VeskModule.h"

namespace {

// A chain of processes 60 <- 50 <- ... <- 10 <- 5, each started by the next.
std::map<uint32_t, uint32_t> g_parents{{60, 50}, {50, 40}, {40, 30}, {30, 20}, {20, 10}, {10, 5}};
int g_queries = 0;
int g_sysInfo = 0;

HostInterfaceHandle Query(PluginInterfaceOrganizer*, uint64_t key)
{
    return key == MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO) ? &g_sysInfo : nullptr;
}
void Release(PluginInterfaceOrganizer*, HostInterfaceHandle) {}
VESKSTATUS Call(PluginInterfaceOrganizer*, HostInterfaceHandle, uint32_t functionId, void* input, void* output)
{
    const auto* query = static_cast<ProcInfoQuery*>(input);
    auto* answer = static_cast<ProcInfoAnswer*>(output);
    if (functionId != SYSINFO_FUNC_QUERY_PROCINFO || query->uiWhat != 1 || answer->ullPathChars != 260)
        return VESK_E_INVALID_ARG;
    ++g_queries;
    const auto it = g_parents.find(query->uiProcessId);
    if (it == g_parents.end())
        return VESK_E_INVALID_ARG;
    swprintf_s(answer->pwszImagePath, answer->ullPathChars, L"C:\\p\\%u.exe", query->uiProcessId);
    answer->pRecord->uiParentProcessId = it->second;
    return VESK_OK;
}

TEST(ProcessTreeDump, FiveGenerationsAreLoggedWhileTheDebugLogIsOn)
{
    PluginInterfaceOrganizer host{};
    host.pfQueryInterface = Query;
    host.pfReleaseInterface = Release;
    host.pfCallFunc = Call;
    {
        LogCapture off(0);
        g_queries = 0;
        DumpProcessTree(&host, 60);
        EXPECT_EQ(g_queries, 0);
    }
    LogCapture log;
    g_queries = 0;
    DumpProcessTree(&host, 60);
    EXPECT_EQ(g_queries, 5);
    EXPECT_TRUE(log.Contains(L"[DumpProcessTree] pid=0x3c path=C:\\p\\60.exe"));
    EXPECT_TRUE(log.Contains(L"[DumpProcessTree] pid=0x14 path=C:\\p\\20.exe"));
    EXPECT_FALSE(log.Contains(L"C:\\p\\10.exe"));

    // An unknown process ends the walk at once.
    g_queries = 0;
    DumpProcessTree(&host, 77);
    EXPECT_EQ(g_queries, 1);
    DumpProcessTree(nullptr, 60);
}

}  // namespace
