#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <algorithm>

#include "InstallStandin.h"
#include "LogCapture.h"
#include "PathEnvironment.h"
#include "ProcessQueries.h"
#include "ProcessTestHost.h"
#include "VeskEventIds.h"

namespace {
// No process has this id: the system look-up that follows the host's must fail too
// (a small id such as 1006 can name a live Wine process, whose id ignores the low bits).
constexpr uint32_t kNoSuchPid = 0x3FFFFFFC;

// The table's processes have ids far above the ones Wine hands out, so that
// none can be this program's own id (which the set-up excludes as the host's).
constexpr uint32_t kWatchDogPid = 0x3FFF0600;
constexpr uint32_t kLogServerPid = 0x3FFF1001;
constexpr uint32_t kCsrssPid = 0x3FFF1002;
constexpr uint32_t kExcludedPid = 0x3FFF1003;
constexpr uint32_t kServicesPid = 0x3FFF1004;
constexpr uint32_t kPlainPid = 0x3FFF1005;
constexpr uint32_t kNewServicesPid = 0x3FFF1007;
constexpr const wchar_t* kInstalledFolder = L"D:\\Orlith\\Installed";

std::wstring InFolder(std::wstring folder, const wchar_t* name)
{
    if (!folder.empty() && folder.back() != L'\\')
        folder += L'\\';
    return folder + name;
}

std::wstring SystemFolder()
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, 0, folder);
    return folder;
}

bool Contains(const std::vector<uint32_t>& pids, uint32_t pid)
{
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

TEST(ProcessQueries, TheSystemProcessIsNamedWithoutAskingAndBadAnswersFallBackToWindows)
{
    ProcessTestHost host;
    const PluginInterfaceClass sysInfo(host.Table(), ID_INTERFACE_UTIL_SYSINFO);
    std::wstring path;
    ASSERT_TRUE(QueryImagePathByPid(sysInfo, SYSTEM_PROCESS_ID, path));
    EXPECT_EQ(path, L"System");
    EXPECT_EQ(ProcessTestHost::CallCount(ID_INTERFACE_UTIL_SYSINFO, CMD_SI_QUERY_PROCINFO), 0u);

    const uint32_t self = GetCurrentProcessId();
    host.paths[self] = L"c:\\from\\sysinfo.exe";
    ASSERT_TRUE(QueryImagePathByPid(sysInfo, self, path));
    EXPECT_EQ(path, L"c:\\from\\sysinfo.exe");

    host.lengthSkew = 1;  // the reported length disagrees with the string
    LogCapture log;
    ASSERT_TRUE(QueryImagePathByPid(sysInfo, self, path));
    EXPECT_TRUE(log.Contains(L"CMD_SI_QUERY_PROCINFO length mismatch. process id = "));
    EXPECT_NE(path, L"c:\\from\\sysinfo.exe");  // Windows' own answer
    EXPECT_FALSE(path.empty());
}

TEST(ProcessQueries, TheProcessListNeedsTheUtilitysOwnSuccessCode)
{
    ProcessTestHost host;
    host.pids = {0, 11, 12};
    const PluginInterfaceClass sysInfo(host.Table(), ID_INTERFACE_UTIL_SYSINFO);
    std::vector<uint32_t> pids;
    ASSERT_TRUE(GetAllProcId(sysInfo, pids));
    EXPECT_EQ(pids, (std::vector<uint32_t>{11, 12}));

    host.listStatus = VESK_OK;  // plain success is not the list
    pids.clear();
    ASSERT_TRUE(GetAllProcId(sysInfo, pids));
    EXPECT_TRUE(Contains(pids, GetCurrentProcessId()));
    EXPECT_FALSE(Contains(pids, 11));
}

// A count that no system reaches sizes no record: the snapshot answers, and
// the utility is not asked for the list itself.
TEST(ProcessQueries, AnImplausibleCountTakesTheSnapshot)
{
    ProcessTestHost host;
    host.pids = {11, 12};
    const PluginInterfaceClass sysInfo(host.Table(), ID_INTERFACE_UTIL_SYSINFO);
    for (const uint32_t count : {0x00100001u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        host.reportedCount = count;
        const uint32_t before = ProcessTestHost::CallCount(ID_INTERFACE_UTIL_SYSINFO, CMD_SI_QUERY_ALL_PROCID);
        std::vector<uint32_t> pids;
        ASSERT_TRUE(GetAllProcId(sysInfo, pids)) << count;
        EXPECT_TRUE(Contains(pids, GetCurrentProcessId())) << count;
        EXPECT_FALSE(Contains(pids, 11)) << count;
        EXPECT_EQ(ProcessTestHost::CallCount(ID_INTERFACE_UTIL_SYSINFO, CMD_SI_QUERY_ALL_PROCID), before + 1) << count;
    }
}

class ProcessTableSetupTest : public testing::Test {
protected:
    ProcessTableSetupTest() : policy(host.Args(GetCurrentProcessId(), kWatchDogPid))
    {
        host.pids = {GetCurrentProcessId(), kWatchDogPid, kLogServerPid, kCsrssPid,
                     kExcludedPid,          kServicesPid, kPlainPid,     kNoSuchPid};
        host.paths[GetCurrentProcessId()] = L"c:\\vesk\\host.exe";
        host.paths[kWatchDogPid] = L"c:\\vesk\\watchdog.exe";
        // The installation library's folder, which the registry's install directory need not be.
        InstallStandin_SetInstalledFolder(kInstalledFolder);
        host.paths[kLogServerPid] = InFolder(kInstalledFolder, L"VESK_LogServer.exe");
        host.paths[kCsrssPid] = InFolder(SystemFolder(), L"CSRSS.EXE");
        host.paths[kExcludedPid] = L"C:\\Apps\\Excluded.exe";
        host.paths[kServicesPid] = InFolder(SystemFolder(), L"services.exe");
        host.paths[kPlainPid] = L"c:\\apps\\plain.exe";
        // kNoSuchPid has no image path to tell, not even to the system look-up behind the host.
        host.answers[kLogServerPid] = NotExcluded();
        host.answers[kExcludedPid] = Excluded(7, true, 2);
    }
    ~ProcessTableSetupTest() override { InstallStandin_Reset(); }
    ProcessInfoEntry Entry(uint32_t pid) { return policy.ProcessTable().Find(pid).value(); }

    ProcessTestHost host;
    CProcessPolicy policy;
};

TEST_F(ProcessTableSetupTest, FixedRulesComeFirstThenTheExceptionListDecides)
{
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    struct Expected {
        uint32_t pid;
        bool excluded;
        bool includeSubprocess;
        uint32_t types;
    } const expected[] = {
        {GetCurrentProcessId(), true, true, 15},
        {kWatchDogPid, true, true, 15},
        {kLogServerPid, true, true, 15},  // the log server, whatever the exception list says
        {kCsrssPid, true, false, 15},
        {kExcludedPid, true, true, 7},
        {kServicesPid, false, false, 0},
        {kPlainPid, false, false, 0},
    };
    for (const Expected& e : expected) {
        const ProcessInfoEntry entry = Entry(e.pid);
        EXPECT_EQ(entry.bIsExceptionProc, e.excluded) << e.pid;
        EXPECT_EQ(entry.bIncludeSubprocess, e.includeSubprocess) << e.pid;
        EXPECT_EQ(entry.dwExclusionEventType, e.types) << e.pid;
    }
    EXPECT_EQ(Entry(kExcludedPid).dwExcludeLevel, 2u);
    EXPECT_EQ(Entry(kExcludedPid).wstrImagePath, L"c:\\apps\\excluded.exe");
    EXPECT_FALSE(policy.ProcessTable().Find(kNoSuchPid).has_value());
    EXPECT_EQ(policy.ProcessTable().Size(), 7u);

    const std::vector<KernelCall> calls = host.TakeKernelCalls();
    EXPECT_EQ(calls.size(), 5u);
    EXPECT_TRUE(std::find(calls.begin(), calls.end(), KernelCall{false, kExcludedPid, 7}) != calls.end());

    // Only what no fixed rule decides is asked: without a parent, at the
    // set-up's scope, by the expanded path in its case.
    const std::vector<KeptQuery> queries = host.TakeQueries();
    ASSERT_EQ(queries.size(), 3u);
    EXPECT_EQ(queries[0], (KeptQuery{kExcludedPid, 0, 11, 3, L"C:\\Apps\\Excluded.exe"}));
    EXPECT_EQ(queries[1].pid, kServicesPid);
    EXPECT_EQ(queries[2].pid, kPlainPid);

    EXPECT_TRUE(policy.IsServiceProcess(kServicesPid));
    EXPECT_TRUE(policy.IsServiceProcess(kCsrssPid));
    EXPECT_TRUE(policy.IsSystemProcess(kCsrssPid));
    EXPECT_FALSE(policy.IsSystemProcess(kServicesPid));
    EXPECT_FALSE(policy.IsServiceProcess(kPlainPid));
}

TEST_F(ProcessTableSetupTest, ARefusedKernelExclusionLeavesTheEntryIncluded)
{
    host.kernelStatus = VESK_E_HELPER_CALL_FAILED;
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    EXPECT_FALSE(policy.ProcessTable().IsExceptionProcess(kExcludedPid));
    EXPECT_FALSE(policy.ProcessTable().IsExceptionProcess(GetCurrentProcessId()));
}

TEST_F(ProcessTableSetupTest, ASecondSetUpStartsAfreshAndRebuildsTheServiceSets)
{
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    ASSERT_TRUE(policy.IsServiceProcess(kServicesPid));
    ProcessInfoEntry stale;
    stale.dwPid = 2000;
    policy.ProcessTable().Insert(stale);

    // After a resume: services.exe runs under another id, kServicesPid is gone.
    host.pids = {kPlainPid, kNewServicesPid};
    host.paths[kNewServicesPid] = InFolder(SystemFolder(), L"services.exe");
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    EXPECT_EQ(policy.ProcessTable().Size(), 2u);
    EXPECT_FALSE(policy.ProcessTable().Find(2000).has_value());
    EXPECT_FALSE(policy.IsServiceProcess(kServicesPid));
    EXPECT_TRUE(policy.IsServiceProcess(kNewServicesPid));
}

// A set-up walks the running processes while workers check events: until it
// ends, the sets it replaces go on answering, and a process that starts
// meanwhile is in the new ones too.
TEST_F(ProcessTableSetupTest, TheOldServiceSetsAnswerUntilTheNewOnesAreBuilt)
{
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    ASSERT_TRUE(policy.IsSystemProcess(kCsrssPid));
    const std::wstring lsass = InFolder(SystemFolder(), L"lsass.exe");
    bool walking = false;
    host.onKernelCall = [&](uint32_t) {
        if (walking)
            return;
        walking = true;  // the first exclusion of the walk: the own process, listed first
        EXPECT_TRUE(policy.IsSystemProcess(kCsrssPid)) << "csrss is still a system process";
        EXPECT_TRUE(policy.IsServiceProcess(kServicesPid));
        EVENT_REPORT started{};
        started.ulEventType = VESK_EVENT_ID_PROCESS;
        started.process.ulOperation = 8;
        started.process.ObjectProcId = 1010;
        started.process.image = lsass.c_str();
        EXPECT_TRUE(policy.UpdateServicesExclusionList(&started));
    };
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    host.onKernelCall = nullptr;
    ASSERT_TRUE(walking);
    EXPECT_TRUE(policy.IsSystemProcess(kCsrssPid));
    EXPECT_TRUE(policy.IsSystemProcess(1010)) << "started during the walk";
    EXPECT_TRUE(policy.IsServiceProcess(1010));
    EXPECT_FALSE(policy.IsServiceProcess(kPlainPid));
}

TEST_F(ProcessTableSetupTest, ASecondSetUpCountsEachExcludedProcessOnce)
{
    const int32_t count = KernelProcessExclusionCount();
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    const int32_t excluded = KernelProcessExclusionCount() - count;
    ASSERT_GT(excluded, 0);
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    EXPECT_EQ(KernelProcessExclusionCount() - count, excluded);
}

// A worker that sees the process start while the set-up describes it inserts
// its entry first: the set-up's entry is refused, and so is its share of the count.
TEST_F(ProcessTableSetupTest, AnEntryThatLosesTheInsertRaceGivesItsCountBack)
{
    const int32_t count = KernelProcessExclusionCount();
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    const int32_t excluded = KernelProcessExclusionCount() - count;
    ASSERT_GT(excluded, 0);
    bool raced = false;
    host.onKernelCall = [&](uint32_t pid) {
        if (raced || pid != kExcludedPid)
            return;
        raced = true;
        ProcessInfoEntry first;
        first.dwPid = pid;
        first.bIsExceptionProc = true;
        first.dwExclusionEventType = 7;
        ASSERT_TRUE(policy.ProcessTable().Insert(first));
        NoteExcludedProcessEnded(-1);  // the worker's own accepted exclusion
    };
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    host.onKernelCall = nullptr;
    ASSERT_TRUE(raced);
    EXPECT_EQ(KernelProcessExclusionCount() - count, excluded) << "one per excluded entry of the table";
}

TEST_F(ProcessTableSetupTest, WithoutTheExceptionListOnlyTheFixedRulesExclude)
{
    ProcessTestHost::SetAvailable(ID_INTERFACE_UTIL_EXCEPTION, false);
    ASSERT_TRUE(policy.SetupProcessInfoTable());
    EXPECT_FALSE(policy.ProcessTable().IsExceptionProcess(kExcludedPid));
    EXPECT_TRUE(policy.ProcessTable().IsExceptionProcess(kLogServerPid));
    EXPECT_EQ(ProcessTestHost::CallCount(ID_INTERFACE_UTIL_EXCEPTION, UTIL_EXCEPTION_QUERY_PROCESS), 0u);
}

}  // namespace
