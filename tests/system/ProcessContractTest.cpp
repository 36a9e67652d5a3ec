// The process lists through the shipped library: processes already running
// when the configuration loads join the trusted and the skipped sets by their
// images, as the item enumeration lists them.
#include <gtest/gtest.h>

#include <string>

#include "AskEvent.h"
#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "QxSysEvt.h"
#include "SceneNeighbours.h"
#include "SystemFixture.h"
#include "VeskModule.h"

namespace {

constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;

class ProcessContractTest : public testing::Test {
protected:
    void TearDown() override { StopDemoPlugin(plugin); }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
};

// A write the sample scanner blocks: a trusted writer has it answered at
// admission and scanned later, a skipped writer has it scanned marked as
// its, any other writer has it blocked.
TEST_F(ProcessContractTest, RunningProcessesJoinTheTrustedAndSkippedSetsByTheirImages)
{
    const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin, [&] {
        repository.Install();
        repository.Set(kTrustedList, std::wstring(L"C:\\Tools\\backup.exe"));
        repository.Set(kSkippedList, std::wstring(L"C:\\Tools\\sync.exe"));
        repository.Set(kMsiSkipExtList, std::wstring());
        HostStandin_SetAvailable(MakeInterfaceKey(ID_INTERFACE_ITEM_ENUMERATION), 1);
        HostStandin_SetProcess(2400, 4, L"C:\\Tools\\Backup.EXE");
        HostStandin_SetProcess(2500, 4, L"%SystemDrive%\\Tools\\sync.exe");
        HostStandin_SetProcess(2600, 4, L"C:\\Tools\\other.exe");
    });
    ASSERT_TRUE(failure.empty()) << Narrow(failure);
    ASSERT_GE(HostStandin_CallCount(MakeInterfaceKey(ID_INTERFACE_ITEM_ENUMERATION), 0), 1u);

    struct Case {
        uint32_t pid;
        const wchar_t* target;
        const wchar_t* verdict;
        uint32_t flags;
    } const cases[] = {
        {2400, L"C:\\Temp\\trusted\\evil.exe", L"allowed", SYSEVENT_TRUSTED_ASYNC},
        {2500, L"C:\\Temp\\skipped\\evil.exe", L"blocked", SYSEVENT_SKIPPED_PROCESS},
        {2600, L"C:\\Temp\\other\\evil.exe", L"blocked", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Verdict(MakeDemoEvent({L"tool.exe", c.pid, L"write", c.target, true, L"blocked"})), c.verdict)
            << c.pid;
        EXPECT_EQ(DemoScannerCallsFor(c.target), 1u) << c.pid;
        EXPECT_EQ(DemoScannerFlagsFor(c.target) & (SYSEVENT_TRUSTED_ASYNC | SYSEVENT_SKIPPED_PROCESS), c.flags)
            << c.pid;
    }
}

// The exception list is asked about a starting process with its parent, at
// the scope of process events, by its image expanded in the case it came in.
TEST_F(ProcessContractTest, TheExceptionListIsAskedWithTheStartsParentAndImage)
{
    const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin, [&] {
        repository.Install();
        for (const ConfigId id : {kTrustedList, kSkippedList, kMsiSkipExtList})
            repository.Set(id, std::wstring());
        SceneNeighbours::Install();
    });
    ASSERT_TRUE(failure.empty()) << Narrow(failure);
    const size_t before = SceneNeighbours::ExceptionQueries().size();
    QxStandinEvent start =
        MakeDemoEvent({L"explorer.exe", 2300, L"start", L"\\??\\C:\\Apps\\Viewer.EXE", true, L"allowed"});
    ASSERT_EQ(Verdict(start), L"allowed");
    const std::vector<SceneNeighbours::ExceptionQuery> queries = SceneNeighbours::ExceptionQueries();
    ASSERT_EQ(queries.size(), before + 1);
    EXPECT_EQ(queries.back(), (SceneNeighbours::ExceptionQuery{2400, 2300, 15, 3, L"C:\\Apps\\Viewer.EXE"}));
}

}  // namespace
