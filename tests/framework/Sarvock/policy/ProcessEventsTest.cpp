#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <functional>
#include <set>

#include "LogCapture.h"
#include "ProcessTestHost.h"
#include "VeskEventIds.h"
#include "VeskSystemState.h"
#include "VeskTasks.h"

namespace {

constexpr uint32_t kOwnPid = 500;
constexpr uint32_t kWatchDogPid = 600;

std::wstring SystemFile(const wchar_t* name)
{
    wchar_t folder[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_SYSTEM, nullptr, 0, folder);
    return std::wstring(folder) + L"\\" + name;
}

struct HookRecorder final : IProcessEventHooks {
    void HandleMsiOnCreate(AskEvent&, uint32_t, uint32_t pid, const std::wstring&, const wchar_t*) override
    {
        calls.push_back(L"msi create " + std::to_wstring(pid));
        if (onCreate)
            onCreate(pid);
    }
    void HandleNonMsiOnCreate(AskEvent&, uint32_t pid, uint32_t, const std::wstring&, const wchar_t*) override
    {
        calls.push_back(L"create " + std::to_wstring(pid));
        if (onCreate)
            onCreate(pid);
    }
    void HandleMsiOnTerminate(uint32_t pid) override { calls.push_back(L"msi end " + std::to_wstring(pid)); }
    void HandleNonMsiOnTerminate(uint32_t pid) override { calls.push_back(L"end " + std::to_wstring(pid)); }
    bool IsDropWSLEventOn() override { return dropWsl; }
    bool HasOpenDocumentApps() override { return !openDocApps.empty(); }
    bool IsOpenDocumentApp(std::wstring_view name, uint32_t& intervalSec) override
    {
        ++openDocLookups;
        intervalSec = 14;
        return openDocApps.count(std::wstring(name)) != 0;
    }
    void EnteringBusyState(uint32_t state) override { busyStates.push_back(state); }
    std::vector<std::wstring> calls;
    std::function<void(uint32_t pid)> onCreate;  // what an installer handler asks of the starting process
    bool dropWsl = false;
    std::set<std::wstring> openDocApps;
    int openDocLookups = 0;
    std::vector<uint32_t> busyStates;
};

class ProcessEventsTest : public testing::Test {
protected:
    ProcessEventsTest() : policy(host.Args(kOwnPid, kWatchDogPid))
    {
        ProcessTestHost::SetAvailable(ID_INTERFACE_UTIL_EXCEPTION, false);
        policy.ApplyProcessLists(L"c:\\tools\\trusted.exe", L"c:\\windows\\system32\\msiexec.exe", L"");
    }

    // Request processing's order for one event.
    bool Process(uint32_t operation, uint32_t pid, uint32_t parent, const wchar_t* image,
                 const wchar_t* commandLine = nullptr, uint32_t flags = EVENT_FLAG_BLOCKING, uint32_t isWsl = 0)
    {
        EVENT_REPORT report{};
        report.ulEventType = VESK_EVENT_ID_PROCESS;
        report.ulEventFlags = flags;
        report.ulProcessId = parent;
        report.process.ObjectProcId = pid;
        report.process.image = image;
        report.process.pwszCommandLine = commandLine;
        report.process.ulOperation = operation;
        report.process.IsWSL = isWsl;
        AskEvent slot{};
        slot.pEventReport = &report;
        EXPECT_TRUE(policy.NotifyRegisteredProcessTermination(&report));
        EXPECT_TRUE(policy.UpdateServicesExclusionList(&report));
        return policy.ExcludeFriendProcess(slot, &report, hooks);
    }
    bool Start(uint32_t pid, uint32_t parent, const wchar_t* image, const wchar_t* commandLine = nullptr)
    {
        return Process(8, pid, parent, image, commandLine);
    }
    bool End(uint32_t pid, const wchar_t* image = nullptr) { return Process(9, pid, 0, image); }
    void TrackExcluded(uint32_t pid, uint32_t level, bool includeSubprocess = true)
    {
        ProcessInfoEntry entry;
        entry.dwPid = pid;
        entry.bIsExceptionProc = true;
        entry.bIncludeSubprocess = includeSubprocess;
        entry.dwExcludeLevel = level;
        entry.dwExclusionEventType = 15;
        policy.ProcessTable().Insert(entry);
    }
    ProcessInfoEntry Entry(uint32_t pid) { return policy.ProcessTable().Find(pid).value(); }

    ProcessTestHost host;
    HookRecorder hooks;
    CProcessPolicy policy;
};

TEST_F(ProcessEventsTest, AStartingProcessIsTrustedByItsImageAndItsNeighbourIsNot)
{
    EXPECT_TRUE(Start(10, 1, L"C:\\Tools\\Trusted.exe"));
    EXPECT_TRUE(Start(11, 1, L"C:\\Tools\\Trusted2.exe"));
    EXPECT_TRUE(policy.IsTrustedProcess(10));
    EXPECT_FALSE(policy.IsTrustedProcess(11));
    EXPECT_EQ(Entry(10).wstrImagePath, L"c:\\tools\\trusted.exe");

    EXPECT_TRUE(End(10));
    EXPECT_FALSE(policy.IsTrustedProcess(10));
    EXPECT_FALSE(policy.ProcessTable().Find(10).has_value());
}

TEST_F(ProcessEventsTest, MsiexecGoesToTheMsiHandlersAndOtherProgramsToTheOthers)
{
    Start(20, 1, L"C:\\Windows\\System32\\msiexec.exe", L"C:\\Windows\\System32\\msiexec.exe /V");
    Start(21, 1, L"c:\\apps\\setup.exe");
    End(20);
    End(21);
    EXPECT_EQ(hooks.calls, (std::vector<std::wstring>{L"msi create 20", L"create 21", L"msi end 20", L"end 21"}));
    EXPECT_TRUE(policy.IsSkippedProcess(20) == false);  // ended
    EXPECT_EQ(policy.SkippedProcesses().MsiServicePid(), 0u);
}

TEST_F(ProcessEventsTest, AReusedIdKeepsNoneOfItsFormerStanding)
{
    const std::wstring services = SystemFile(L"services.exe");
    Start(30, 1, L"c:\\tools\\trusted.exe");
    Process(8, 30, 1, L"c:\\office\\winword.exe");  // no end was seen in between
    EXPECT_FALSE(policy.IsTrustedProcess(30));
    EXPECT_TRUE(policy.TrustedProcesses().IsOfficeProcess(30));

    Start(31, 1, services.c_str());
    ASSERT_TRUE(policy.IsServiceProcess(31));
    Start(31, 1, L"c:\\apps\\plain.exe");
    EXPECT_FALSE(policy.IsServiceProcess(31));
    EXPECT_FALSE(policy.TrustedProcesses().IsOfficeProcess(31));

    // A stale entry with an exclusion leaves the driver's list first.
    TrackExcluded(32, 0);
    host.TakeKernelCalls();
    Start(32, 1, L"c:\\apps\\plain.exe");
    EXPECT_EQ(host.TakeKernelCalls(), (std::vector<KernelCall>{{true, 32, 15}}));
    EXPECT_FALSE(policy.ProcessTable().IsExceptionProcess(32));
}

TEST_F(ProcessEventsTest, AnEndingProcessLeavesTheServiceSetsWhateverItsImageSays)
{
    const std::wstring csrss = SystemFile(L"csrss.exe");
    Start(40, 1, csrss.c_str());
    ASSERT_TRUE(policy.IsSystemProcess(40));
    End(40, nullptr);
    EXPECT_FALSE(policy.IsServiceProcess(40));
    EXPECT_FALSE(policy.IsSystemProcess(40));
}

TEST_F(ProcessEventsTest, ABufferedEventChangesNothing)
{
    LogCapture log;
    EXPECT_TRUE(Process(8, 41, 1, L"c:\\tools\\trusted.exe", nullptr, EVENT_FLAG_BUFFERED));
    EXPECT_TRUE(log.Contains(L"BOOT_UP process event: skip this boot-up event."));
    EXPECT_FALSE(policy.ProcessTable().Find(41).has_value());
    EXPECT_FALSE(policy.IsTrustedProcess(41));
    EXPECT_TRUE(hooks.calls.empty());
}

TEST_F(ProcessEventsTest, ChildrenInheritTheExclusionForTenLevels)
{
    TrackExcluded(50, 9);
    Start(51, 50, L"c:\\apps\\child.exe");
    EXPECT_TRUE(Entry(51).bIsExceptionProc);
    EXPECT_EQ(Entry(51).dwExcludeLevel, 10u);
    Start(52, 51, L"c:\\apps\\grandchild.exe");
    EXPECT_FALSE(Entry(52).bIsExceptionProc);

    TrackExcluded(53, 0, false);  // excluded alone
    Start(54, 53, L"c:\\apps\\child.exe");
    EXPECT_FALSE(Entry(54).bIsExceptionProc);

    Start(55, 999, L"c:\\apps\\orphan.exe");
    EXPECT_FALSE(Entry(55).bIsExceptionProc);
}

TEST_F(ProcessEventsTest, ChildrenOfThePlatformsProcessesInheritEvenFromAnIncludedEntry)
{
    for (const uint32_t parent : {kOwnPid, kWatchDogPid}) {
        ProcessInfoEntry entry;
        entry.dwPid = parent;
        entry.dwExcludeLevel = 3;
        entry.dwExclusionEventType = 15;
        policy.ProcessTable().Insert(entry);
        Start(parent + 1, parent, L"c:\\apps\\child.exe");
        EXPECT_TRUE(Entry(parent + 1).bIsExceptionProc) << parent;
        EXPECT_EQ(Entry(parent + 1).dwExcludeLevel, 4u);
    }
    EXPECT_EQ(host.TakeKernelCalls(),
              (std::vector<KernelCall>{{false, kOwnPid + 1, 15}, {false, kWatchDogPid + 1, 15}}));
}

TEST_F(ProcessEventsTest, TheExceptionListsAnswerDecidesAloneWhenItIsThere)
{
    ProcessTestHost::SetAvailable(ID_INTERFACE_UTIL_EXCEPTION, true);
    TrackExcluded(60, 0);
    Start(61, 60, L"c:\\apps\\child.exe");  // no answer: not an exception process
    EXPECT_FALSE(Entry(61).bIsExceptionProc);
    host.answers[62] = Excluded(3, false, 1);
    host.TakeQueries();
    Start(62, 60, L"\\??\\C:\\Apps\\Listed.EXE");
    EXPECT_EQ(Entry(62).dwExclusionEventType, 3u);
    EXPECT_EQ(Entry(62).wstrImagePath, L"c:\\apps\\listed.exe");
    EXPECT_EQ(host.TakeKernelCalls(), (std::vector<KernelCall>{{false, 62, 3}}));
    // Asked with its parent and its expanded path in the case it came in.
    EXPECT_EQ(host.TakeQueries(), (std::vector<KeptQuery>{{62, 60, 15, 3, L"C:\\Apps\\Listed.EXE"}}));
}

TEST_F(ProcessEventsTest, WslProcessesAreExcludedWithoutAskingWhileTheirEventsAreDropped)
{
    ProcessTestHost::SetAvailable(ID_INTERFACE_UTIL_EXCEPTION, true);
    Process(8, 70, 1, L"c:\\wsl\\init", nullptr, EVENT_FLAG_BLOCKING, 1);
    EXPECT_FALSE(Entry(70).bIsExceptionProc);
    hooks.dropWsl = true;
    const uint32_t queries = ProcessTestHost::CallCount(ID_INTERFACE_UTIL_EXCEPTION, UTIL_EXCEPTION_QUERY_PROCESS);
    Process(8, 71, 1, L"c:\\wsl\\init", nullptr, EVENT_FLAG_BLOCKING, 1);
    EXPECT_EQ(ProcessTestHost::CallCount(ID_INTERFACE_UTIL_EXCEPTION, UTIL_EXCEPTION_QUERY_PROCESS), queries);
    EXPECT_EQ(Entry(71).dwExclusionEventType, 15u);
    EXPECT_EQ(Entry(71).dwExcludeLevel, 0u);
    Process(8, 72, 1, L"c:\\apps\\plain.exe", nullptr, EVENT_FLAG_BLOCKING, 0);
    EXPECT_FALSE(Entry(72).bIsExceptionProc);
}

TEST_F(ProcessEventsTest, AnExcludedProcessThatEndsLowersTheCountWithoutTheDriver)
{
    TrackExcluded(80, 0);
    host.TakeKernelCalls();
    const int32_t count = KernelProcessExclusionCount();
    End(80);
    EXPECT_EQ(KernelProcessExclusionCount(), count - 1);
    End(81);
    EXPECT_EQ(KernelProcessExclusionCount(), count - 1);
    EXPECT_TRUE(host.TakeKernelCalls().empty());
}

// Every exclusion a process gains is counted once and given back when it ends,
// whatever event types it holds and however it came by it.
TEST_F(ProcessEventsTest, EveryCountedExclusionIsGivenBackWhenItsProcessEnds)
{
    const int32_t count = KernelProcessExclusionCount();
    const auto expectRaisedBy = [&](int32_t raised, const char* scene) {
        EXPECT_EQ(KernelProcessExclusionCount() - count, raised) << scene;
    };

    // No event types, from the exception list.
    ProcessTestHost::SetAvailable(ID_INTERFACE_UTIL_EXCEPTION, true);
    host.answers[110] = Excluded(0, true);
    Start(110, 1, L"c:\\apps\\listed.exe");
    ASSERT_TRUE(Entry(110).bIsExceptionProc);
    expectRaisedBy(1, "listed with no types");
    End(110);
    expectRaisedBy(0, "listed with no types, ended");

    // No event types, inherited from a parent that holds none either.
    ProcessTestHost::SetAvailable(ID_INTERFACE_UTIL_EXCEPTION, false);
    ProcessInfoEntry parent;
    parent.dwPid = 111;
    parent.bIsExceptionProc = true;
    parent.bIncludeSubprocess = true;
    ASSERT_TRUE(policy.ProcessTable().Insert(parent));
    Start(112, 111, L"c:\\apps\\child.exe");
    ASSERT_TRUE(Entry(112).bIsExceptionProc);
    expectRaisedBy(1, "inherited with no types");
    // The id is reused before the end is seen: the stale entry gives it back.
    Start(112, 1, L"c:\\apps\\plain.exe");
    expectRaisedBy(0, "inherited with no types, id reused");

    // A WSL process without an image, reported by both of its start operations.
    policy.ExcludeImagelessWslProcess(113);
    policy.ExcludeImagelessWslProcess(113);
    EXPECT_EQ(Entry(113).dwExclusionEventType, 15u);
    expectRaisedBy(1, "imageless WSL");
    End(113);
    expectRaisedBy(0, "imageless WSL, ended");
    EXPECT_FALSE(policy.ProcessTable().Find(113).has_value());

    // The id is reused and the driver refuses to end the stale entry's exclusion:
    // the entry leaves the table all the same, and its share with it.
    policy.ExcludeImagelessWslProcess(114);
    expectRaisedBy(1, "imageless WSL, before reuse");
    host.kernelStatus = VESK_E_HELPER_CALL_FAILED;
    Start(114, 1, L"c:\\apps\\plain.exe");
    host.kernelStatus = VESK_OK;
    EXPECT_FALSE(Entry(114).bIsExceptionProc);
    expectRaisedBy(0, "stale entry's removal refused");
}

// An installer handler runs before the starting process has its entry; on
// the table fallback its exclusion is applied once the entry is in, and the
// count follows the process to its end. A request for another process that
// has no entry is still refused.
TEST_F(ProcessEventsTest, AnInstallerHandlersExclusionWaitsForTheEntry)
{
    for (const bool bMsi : {true, false}) {
        SCOPED_TRACE(bMsi ? "msiexec" : "setup program");
        const uint32_t pid = bMsi ? 50 : 52;
        hooks.onCreate = [&](uint32_t created) {
            policy.Exclusions()._AddRemoveExcludedProc(true, created, false);
            policy.Exclusions()._AddRemoveExcludedProc(true, 9000, false);
        };
        const int32_t count = KernelProcessExclusionCount();
        const LogCapture log;
        ASSERT_TRUE(bMsi ? Start(pid, 1, L"C:\\Windows\\System32\\msiexec.exe", L"msiexec.exe /i a.msi")
                         : Start(pid, 1, L"c:\\apps\\setup.exe"));
        hooks.onCreate = nullptr;
        EXPECT_EQ(host.TakeKernelCalls(), (std::vector<KernelCall>{{false, pid, 15}}));
        const ProcessInfoEntry entry = Entry(pid);
        EXPECT_TRUE(entry.bIsExceptionProc);
        EXPECT_EQ(entry.dwExclusionEventType, 15u);
        EXPECT_FALSE(entry.bIncludeSubprocess);
        EXPECT_EQ(KernelProcessExclusionCount(), count + 1);
        // The log writes numbers in hexadecimal.
        EXPECT_FALSE(log.Contains(std::wstring(L"This process doesn't exist! PID = ") + (bMsi ? L"0x32" : L"0x34")));
        EXPECT_TRUE(log.Contains(L"This process doesn't exist! PID = 0x2328"));
        EXPECT_FALSE(policy.ProcessTable().Find(9000).has_value());

        ASSERT_TRUE(End(pid));
        EXPECT_EQ(KernelProcessExclusionCount(), count);
        // Once its creation is over, a request for a process without an entry waits for nothing.
        policy.Exclusions()._AddRemoveExcludedProc(true, pid, false);
        ASSERT_TRUE(Start(pid, 1, L"c:\\apps\\plain.exe"));
        EXPECT_FALSE(Entry(pid).bIsExceptionProc);
        EXPECT_TRUE(host.TakeKernelCalls().empty());
        ASSERT_TRUE(End(pid));
    }
}

TEST_F(ProcessEventsTest, AFailedKernelExclusionIsReportedAndTheEntryStaysIncluded)
{
    TrackExcluded(85, 0);
    host.kernelStatus = VESK_E_HELPER_CALL_FAILED;
    EXPECT_FALSE(Start(86, 85, L"c:\\apps\\child.exe"));
    EXPECT_FALSE(Entry(86).bIsExceptionProc);
    EXPECT_EQ(Entry(86).dwExclusionEventType, 0u);
}

TEST_F(ProcessEventsTest, NullImageAndCommandLineCountAsEmpty)
{
    EXPECT_TRUE(Start(90, 1, nullptr, nullptr));
    EXPECT_EQ(Entry(90).wstrImagePath, L"");
    EXPECT_FALSE(policy.IsTrustedProcess(90));
    EXPECT_TRUE(End(90, nullptr));
}

TEST_F(ProcessEventsTest, ARegisteredProcessThatEndsIsAnnouncedOnce)
{
    const uint32_t before = ProcessTestHost::CallCount(ID_INTERFACE_COMMAND_MANAGER, CMD_MGR_REGISTERED_PROCESS_ENDED);
    ASSERT_EQ(policy.RegisteredPids().AddRegisteredPid(95), VESK_OK);
    Start(95, 1, L"c:\\apps\\plain.exe");
    End(96);
    EXPECT_EQ(ProcessTestHost::CallCount(ID_INTERFACE_COMMAND_MANAGER, CMD_MGR_REGISTERED_PROCESS_ENDED), before);
    End(95);
    EXPECT_EQ(ProcessTestHost::CallCount(ID_INTERFACE_COMMAND_MANAGER, CMD_MGR_REGISTERED_PROCESS_ENDED), before + 1);
    EXPECT_FALSE(policy.NotifyRegisteredProcessTermination(nullptr));
}

TEST_F(ProcessEventsTest, ADocumentApplicationEntersTheOpenDocumentStateByItsFileNameOnly)
{
    Start(100, 1, L"C:\\Office\\WinWord.EXE");
    EXPECT_EQ(hooks.openDocLookups, 0);  // no names configured: no look-up

    hooks.openDocApps = {L"winword.exe"};
    const uint32_t tasks = ProcessTestHost::CallCount(ID_INTERFACE_TASK_MANAGER, NOTIFY_ID_ADD_SCHEDULED_TASK);
    LogCapture log;
    Start(101, 1, L"D:\\Other\\WinWord.EXE");
    Start(102, 1, L"C:\\winword.exe\\helper.exe");  // the folder's name is no match
    EXPECT_EQ(hooks.busyStates, std::vector<uint32_t>{VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP});
    EXPECT_EQ(ProcessTestHost::CallCount(ID_INTERFACE_TASK_MANAGER, NOTIFY_ID_ADD_SCHEDULED_TASK), tasks + 1);
    EXPECT_TRUE(log.Contains(L"Open Doc app matched: winword.exe. Signal enter VESK_SYSTEM_IO_BUSY_OPEN_DOC_APP"));
    EXPECT_TRUE(log.Contains(L"Added a NOTIFY_ID_TASK_OPEN_DOC_EXIT_BUSY_STATE task. Delay time (seconds): 0xe"));

    // Without the task manager the state is entered all the same.
    ProcessTestHost::SetAvailable(ID_INTERFACE_TASK_MANAGER, false);
    Start(103, 1, L"c:\\office\\winword.exe");
    EXPECT_EQ(hooks.busyStates.size(), 2u);
}

}  // namespace
