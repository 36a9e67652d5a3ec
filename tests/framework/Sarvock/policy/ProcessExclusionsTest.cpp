#include <gtest/gtest.h>

#include "LogCapture.h"
#include "ProcessTestHost.h"

namespace {

constexpr uint32_t kOwnPid = 500;
constexpr uint32_t kWatchDogPid = 600;

class ProcessExclusionsTest : public testing::Test {
protected:
    ProcessExclusionsTest() : policy(host.Args(kOwnPid, kWatchDogPid)) {}

    CProcessExclusions& Exclusions() { return policy.Exclusions(); }
    void Track(uint32_t pid, bool excluded, uint32_t types, bool includeSubprocess = false, uint32_t level = 0)
    {
        ProcessInfoEntry entry;
        entry.dwPid = pid;
        entry.wstrImagePath = L"c:\\app\\p" + std::to_wstring(pid) + L".exe";
        entry.bIsExceptionProc = excluded;
        entry.dwExclusionEventType = types;
        entry.bIncludeSubprocess = includeSubprocess;
        entry.dwExcludeLevel = level;
        ASSERT_TRUE(policy.ProcessTable().Insert(entry));
    }
    ProcessInfoEntry Entry(uint32_t pid) { return policy.ProcessTable().Find(pid).value(); }

    ProcessTestHost host;
    CProcessPolicy policy;
};

TEST_F(ProcessExclusionsTest, ThePlatformsProcessesAreNeverDroppedFromTheDriver)
{
    LogCapture log;
    const int32_t count = KernelProcessExclusionCount();
    for (const uint32_t pid : {kOwnPid, kWatchDogPid})
        EXPECT_EQ(Exclusions().AddRemoveKernelProcessExclusion(pid, 15, true, 0), VESK_E_INVALID_ARG);
    EXPECT_TRUE(host.TakeKernelCalls().empty());
    EXPECT_EQ(log.Count(L"It is not allowed to remove Marrowind.exe or Tallowick.exe out of exclusion list!"), 2u);

    EXPECT_EQ(Exclusions().AddRemoveKernelProcessExclusion(kOwnPid, 15, false, 0), VESK_OK);
    EXPECT_EQ(host.TakeKernelCalls(), (std::vector<KernelCall>{{false, kOwnPid, 15}}));
    EXPECT_EQ(KernelProcessExclusionCount(), count + 1);
}

TEST_F(ProcessExclusionsTest, TheCountFollowsOnlyWhatTheDriverAccepted)
{
    const int32_t count = KernelProcessExclusionCount();
    host.kernelStatus = VESK_E_HELPER_CALL_FAILED;
    LogCapture log;
    EXPECT_EQ(Exclusions().AddRemoveKernelProcessExclusion(42, 7, false, 1), VESK_E_HELPER_CALL_FAILED);
    EXPECT_TRUE(log.Contains(L"Failed to add process (id = 0x2a) into exclusion list! Error Code = "));
    EXPECT_EQ(KernelProcessExclusionCount(), count);

    host.kernelStatus = VESK_OK;
    EXPECT_EQ(Exclusions().AddRemoveKernelProcessExclusion(42, 7, false, 1), VESK_OK);
    EXPECT_EQ(Exclusions().AddRemoveKernelProcessExclusion(42, 7, true, 1), VESK_OK);
    EXPECT_EQ(KernelProcessExclusionCount(), count);
    EXPECT_EQ(host.TakeKernelCalls(), (std::vector<KernelCall>{{false, 42, 7}, {false, 42, 7}, {true, 42, 7}}));
}

TEST(ProcessExclusionsWithoutWatchDog, AnIdOfZeroIsNoWatchDog)
{
    ProcessTestHost host;
    CProcessPolicy policy(host.Args(kOwnPid, 0));
    EXPECT_TRUE(policy.Exclusions().IsPlatformProcess(kOwnPid));
    EXPECT_FALSE(policy.Exclusions().IsPlatformProcess(0));
}

TEST_F(ProcessExclusionsTest, TheExceptionListTakesTheRequestAndTheTableWaitsForItsAnswer)
{
    Track(70, false, 0);
    Exclusions()._AddRemoveExcludedProc(true, 70, true);
    ASSERT_EQ(host.itemRequests.size(), 1u);
    const ExceptionItemRequest& request = host.itemRequests[0];
    EXPECT_EQ(host.itemFunctions[0], UTIL_EXCEPTION_ADD_ITEMS);
    EXPECT_EQ(request.ulSize, 560u);
    EXPECT_EQ(request.ulItemCount, 1u);
    EXPECT_EQ(request.item.ulItemKind, 1u);
    EXPECT_EQ(request.item.ulEventTypes, 15u);
    EXPECT_EQ(request.item.bIncludeSubprocess, 1u);
    EXPECT_EQ(request.item.ulProcessId, 70u);
    EXPECT_TRUE(host.TakeKernelCalls().empty());
    EXPECT_FALSE(Entry(70).bIsExceptionProc);

    // Refused: the table and the driver are changed here instead.
    host.itemStatus = VESK_E_INVALID_ARG;
    Exclusions()._AddRemoveExcludedProc(true, 70, true);
    EXPECT_EQ(host.itemFunctions.back(), UTIL_EXCEPTION_ADD_ITEMS);
    EXPECT_EQ(host.TakeKernelCalls(), (std::vector<KernelCall>{{false, 70, 15}}));
    EXPECT_TRUE(Entry(70).bIsExceptionProc);
}

TEST_F(ProcessExclusionsTest, WithoutTheExceptionListTheTableAndTheDriverChangeTogether)
{
    ProcessTestHost::SetAvailable(ID_INTERFACE_UTIL_EXCEPTION, false);
    Track(71, true, 15);
    Track(72, false, 0);
    Track(73, true, 3, false, 4);

    Exclusions()._AddRemoveExcludedProc(true, 71, false);   // already all types
    Exclusions()._AddRemoveExcludedProc(false, 72, false);  // holds none
    EXPECT_TRUE(host.TakeKernelCalls().empty());

    // Each process counts once: a new exclusion raises the count, widening
    // one the process holds already does not.
    const int32_t count = KernelProcessExclusionCount();
    Exclusions()._AddRemoveExcludedProc(true, 72, true);
    EXPECT_EQ(host.TakeKernelCalls(), (std::vector<KernelCall>{{false, 72, 15}}));
    EXPECT_EQ(KernelProcessExclusionCount(), count + 1);
    Track(74, true, 3);
    Exclusions()._AddRemoveExcludedProc(true, 74, false);
    EXPECT_EQ(host.TakeKernelCalls(), (std::vector<KernelCall>{{false, 74, 15}}));
    EXPECT_EQ(Entry(74).dwExclusionEventType, 15u);
    EXPECT_EQ(KernelProcessExclusionCount(), count + 1);
    ProcessInfoEntry added = Entry(72);
    EXPECT_TRUE(added.bIsExceptionProc && added.bIncludeSubprocess);
    EXPECT_EQ(added.dwExclusionEventType, 15u);
    EXPECT_EQ(added.dwExcludeLevel, 0u);

    Exclusions()._AddRemoveExcludedProc(false, 73, false);
    EXPECT_EQ(host.TakeKernelCalls(), (std::vector<KernelCall>{{true, 73, 15}}));
    const ProcessInfoEntry removed = Entry(73);
    EXPECT_FALSE(removed.bIsExceptionProc || removed.bIncludeSubprocess);
    EXPECT_EQ(removed.dwExclusionEventType, 0u);
    EXPECT_EQ(removed.dwExcludeLevel, 4u);

    // A refused driver update leaves the entry as it was.
    host.kernelStatus = VESK_E_HELPER_CALL_FAILED;
    Exclusions()._AddRemoveExcludedProc(false, 72, false);
    EXPECT_TRUE(Entry(72).bIsExceptionProc);

    LogCapture log;
    Exclusions()._AddRemoveExcludedProc(true, 99, false);
    EXPECT_TRUE(log.Contains(L"This process doesn't exist! PID = 0x63"));
}

TEST_F(ProcessExclusionsTest, TheWatchDogsRemovalIsRefusedWhetherOrNotTheExceptionListIsThere)
{
    Track(kWatchDogPid, true, 15, true);
    for (const bool available : {true, false}) {
        ProcessTestHost::SetAvailable(ID_INTERFACE_UTIL_EXCEPTION, available);
        Exclusions()._AddRemoveExcludedProc(false, kWatchDogPid, false);
    }
    EXPECT_TRUE(host.itemRequests.empty());
    EXPECT_TRUE(host.TakeKernelCalls().empty());
    EXPECT_TRUE(Entry(kWatchDogPid).bIsExceptionProc);
}

TEST_F(ProcessExclusionsTest, AChangedExceptionListIsAppliedToEveryTrackedProcess)
{
    enum Handler { ADDED, REMOVED, RELOADED };
    struct Case {
        Handler handler;
        uint32_t oldTypes;
        ProcessExceptionAnswer answer;
        std::vector<KernelCall> calls;
        bool excluded;
        uint32_t types;
        int32_t countChange;  // the process holds one exclusion however its types change
        bool bIncludeSubprocess;
    } const cases[] = {
        {ADDED, 3, Excluded(7, true), {{false, 90, 7}}, true, 7, 0, true},
        {ADDED, 3, Excluded(3, true), {}, true, 3, 0, false},
        {ADDED, 3, NotExcluded(), {}, true, 3, 0, false},
        {REMOVED, 7, Excluded(3, true), {{true, 90, 4}}, true, 3, 0, true},
        {REMOVED, 7, NotExcluded(), {{true, 90, 7}}, false, 0, -1, false},
        {REMOVED, 7, Excluded(15, true), {}, true, 7, 0, false},
        {RELOADED, 3, Excluded(6, true), {{true, 90, 1}, {false, 90, 6}}, true, 6, 0, true},
        {RELOADED, 3, Excluded(6), {{true, 90, 1}, {false, 90, 6}}, true, 6, 0, false},
        {RELOADED, 3, NotExcluded(), {{true, 90, 3}}, false, 0, -1, false},
        {RELOADED, 0, Excluded(6, true), {{false, 90, 6}}, true, 6, 0, true},
    };
    for (const Case& c : cases) {
        CProcessPolicy fresh(host.Args(kOwnPid, kWatchDogPid));
        ProcessInfoEntry entry;
        entry.dwPid = 90;
        entry.bIsExceptionProc = true;
        entry.dwExclusionEventType = c.oldTypes;
        entry.wstrImagePath = L"c:\\apps\\tracked.exe";
        fresh.ProcessTable().Insert(entry);
        host.TakeQueries();
        host.answers[90] = c.answer;
        const int32_t count = KernelProcessExclusionCount();
        CProcessExclusions& exclusions = fresh.Exclusions();
        const VESKSTATUS status = c.handler == ADDED     ? exclusions.OnExceptionItemsAdded()
                                  : c.handler == REMOVED ? exclusions.OnExceptionItemsRemoved()
                                                         : exclusions.OnExceptionPatternReloaded();
        EXPECT_EQ(status, VESK_OK);
        const ProcessInfoEntry after = fresh.ProcessTable().Find(90).value();
        EXPECT_EQ(host.TakeKernelCalls(), c.calls) << c.handler << L" " << c.oldTypes;
        EXPECT_EQ(after.bIsExceptionProc, c.excluded) << c.handler;
        EXPECT_EQ(after.dwExclusionEventType, c.types) << c.handler;
        EXPECT_EQ(after.bIncludeSubprocess, c.bIncludeSubprocess) << c.handler << L" " << c.oldTypes;
        // Asked again as a process without its parent, by the path the entry keeps.
        EXPECT_EQ(host.TakeQueries(), (std::vector<KeptQuery>{{90, 0, 15, 3, L"c:\\apps\\tracked.exe"}}));
        EXPECT_EQ(KernelProcessExclusionCount() - count, c.countChange) << c.handler << L" " << c.oldTypes;
    }
}

TEST_F(ProcessExclusionsTest, TheHandlersWaitForTheExceptionList)
{
    Track(91, true, 7);
    ProcessTestHost::SetAvailable(ID_INTERFACE_UTIL_EXCEPTION, false);
    EXPECT_EQ(Exclusions().OnExceptionItemsAdded(), VESK_E_NOT_INITIALIZED);
    EXPECT_EQ(Exclusions().OnExceptionItemsRemoved(), VESK_E_NOT_INITIALIZED);
    EXPECT_EQ(Exclusions().OnExceptionPatternReloaded(), VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(host.TakeKernelCalls().empty());

    // A failing query passes the entry over.
    ProcessTestHost::SetAvailable(ID_INTERFACE_UTIL_EXCEPTION, true);
    host.queryStatus = VESK_E_INVALID_ARG;
    LogCapture log;
    EXPECT_EQ(Exclusions().OnExceptionItemsRemoved(), VESK_OK);
    EXPECT_TRUE(log.Contains(L"Query process (id = 0x5b) exception to UtilException plugin failed."));
    EXPECT_TRUE(host.TakeKernelCalls().empty());
    EXPECT_EQ(Entry(91).dwExclusionEventType, 7u);
}

}  // namespace
