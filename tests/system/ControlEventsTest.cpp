// The control events through the shipped library, with their names taken by
// someone else before the plug-in starts: a crash event that another user made
// and later sets, and a shut-down event that nobody will ever set while the
// disk-usage monitor runs.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>

#include "ConfigRepositoryStandin.h"
#include "CrashHandlerStandin.h"
#include "DemoScenario.h"
#include "LogCapture.h"
#include "QxSysEvt.h"
#include "SystemFixture.h"
#include "VeskSystemState.h"

namespace {

constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;
constexpr ConfigId kEnableDiskUsageMonitor = 0x2A10006;
constexpr ConfigId kDiskUsageMinRequiredRam = 0x2A7000D;
constexpr ConfigId kDiskUsageDelaySec = 0x2A7000E;

using unique_event_handle = std::unique_ptr<void, decltype(&CloseHandle)>;

class ControlEventsTest : public testing::Test {
protected:
    void TearDown() override { StopDemoPlugin(plugin); }

    void Start(const std::map<ConfigId, ConfigStandinValue>& settings = {})
    {
        const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin, [&] {
            repository.Install();
            for (const ConfigId id : {kTrustedList, kSkippedList, kMsiSkipExtList})
                repository.Set(id, std::wstring());
            for (const auto& [id, value] : settings)
                repository.Set(id, value);
        });
        ASSERT_TRUE(failure.empty()) << Narrow(failure);
    }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
};

// A crash event that someone other than the system made first is not taken:
// when its maker sets it, the system hook and the event flow stay on.
TEST_F(ControlEventsTest, ACrashEventMadeFirstBySomeoneElseDoesNotStopTheInspection)
{
    const struct {
        const wchar_t* what;
        const wchar_t* sddl;  // null: the default descriptor
    } makers[] = {
        {L"default descriptor", nullptr},
        {L"everyone may set it", L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100002;;;WD)"},
    };
    for (const auto& maker : makers) {
        SCOPED_TRACE(Narrow(maker.what));
        const unique_event_handle premade(maker.sddl ? MakeCrashingEvent(maker.sddl)
                                                     : CreateEventW(nullptr, FALSE, FALSE, CrashingEventName().c_str()),
                                          &CloseHandle);
        ASSERT_TRUE(premade);
        LogCapture log(2);
        Start();
        ASSERT_TRUE(QxStandin_IsFlowStarted());
        EXPECT_TRUE(log.Contains(L"Create crashed hang handle event failed, last error=0xb7"));
        SetEvent(premade.get());
        // A monitor waiting on that object would now stop the system hook and the flow.
        const ULONGLONG deadline = GetTickCount64() + 2000;
        while (QxStandin_IsFlowStarted() && GetTickCount64() < deadline)
            Sleep(10);
        EXPECT_TRUE(QxStandin_IsFlowStarted());
        EXPECT_FALSE(log.Contains(L"MonitorThreadRoutine::Got crash handler notification."));
        EXPECT_EQ(Verdict(MakeDemoEvent({L"powershell.exe", 5120, L"write", L"C:\\Temp\\evil.exe", true, L"blocked"})),
                  L"blocked")
            << "events are still inspected";
        StopDemoPlugin(plugin);
        EXPECT_TRUE(log.Contains(L"<== MonitorThreadRoutine, dwRc = 0"));
    }
}

// The shut-down event's name taken by an event that nobody sets: the disk-usage
// thread, in its first pause, does not hold up the tear-down.
TEST_F(ControlEventsTest, AShutDownNameTakenByAnEventDoesNotHoldUpTheTearDown)
{
    wchar_t name[32] = {};
    _snwprintf_s(name, _countof(name), _TRUNCATE, L"QX_%d_SSH", static_cast<int>(GetCurrentProcessId()));
    const unique_event_handle premade(CreateEventW(nullptr, TRUE, FALSE, name), &CloseHandle);
    ASSERT_TRUE(premade);
    LogCapture log(2);
    // The disk settings are taken all seven or not at all.
    Start({{VESK_CFG_SYSTEM_BUSY_STATE_ENABLED, true},
           {VESK_CFG_SYSTEM_STATE_CHECK_DELAY_SEC, 15u},
           {VESK_CFG_SYSTEM_STATE_MAX_BUSY_TIME_SEC, 3600u},
           {kEnableDiskUsageMonitor, true},
           {kDiskUsageMinRequiredRam, uint64_t{0}},
           {kDiskUsageDelaySec, 20u},
           {0x2A7000F, 1800u},
           {0x2A70010, 60u},
           {0x2A70011, 10u},
           {0x2A70012, 10u}});
    const ULONGLONG started = GetTickCount64();
    while (!log.Contains(L"Start of MonitorDiskUsageThread...") && GetTickCount64() - started < 10000)
        Sleep(10);
    ASSERT_TRUE(log.Contains(L"Start of MonitorDiskUsageThread..."));

    const ULONGLONG stopping = GetTickCount64();
    StopDemoPlugin(plugin);
    EXPECT_LT(GetTickCount64() - stopping, 10000u) << "the tear-down waited out the disk thread's delay";
    EXPECT_TRUE(log.Contains(L"End of _monitorDiskUsageThread..."));
    EXPECT_FALSE(log.Contains(L"Failed to get the counter path")) << "the thread went past its delay";
}

}  // namespace
