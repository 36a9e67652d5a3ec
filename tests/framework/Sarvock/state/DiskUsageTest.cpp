/*
 * Tests the disk usage monitor from the inside out: the sliding window over samples, the settings
 * taken from configuration, the choice of the drive's counter path, the sampling loop, and last
 * the whole CSystemStateMonitor with its thread. The loop tests run on the test's own thread with
 * a scripted counter and scripted hooks, so waits are compared as numbers instead of being waited
 * out. The DiskMonitor tests start a real thread and see its end through the log or by destroying
 * the monitor, which joins it. Much is checked by log text, so a LogCapture is made before the
 * call that logs.
 */
#include <gtest/gtest.h>

#include <windows.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "ConfigRepositoryStandin.h"
#include "DiskCounter.h"
#include "DiskUsageMonitorLoop.h"
#include "DiskUsageSettings.h"
#include "DiskUsageWindow.h"
#include "LiveHandleCheck.h"
#include "LogCapture.h"
#include "HostStandin.h"
#include "StateTestHost.h"
#include "SystemStateMonitor.h"
#include "UniqueHandle.h"
#include "VeskSystemState.h"

namespace {

// The sample numbers (from 1) at which the window entered or left busy mode.
std::map<int, DiskBusyAction> Feed(CDiskUsageWindow& window, const std::vector<uint32_t>& samples)
{
    // Samples that change nothing are left out, so comparing the whole map also proves that no
    // other sample caused an action. The numbering starts again at 1 with every call, while the
    // window keeps its state between calls.
    std::map<int, DiskBusyAction> actions;
    for (size_t i = 0; i < samples.size(); ++i)
        if (const DiskBusyAction a = window.AddSample(samples[i]); a != DiskBusyAction::None)
            actions[static_cast<int>(i) + 1] = a;
    return actions;
}

// Expands runs of {count, percent}: {{9, 10}, {1, 99}} gives nine samples of 10 and then one of
// 99.
std::vector<uint32_t> Samples(std::initializer_list<std::pair<int, uint32_t>> runs)
{
    std::vector<uint32_t> samples;
    for (const auto& [count, percent] : runs)
        samples.insert(samples.end(), count, percent);
    return samples;
}

TEST(DiskUsageWindow, EntersAtTheTenthHighSampleAndLeavesAtAnEvaluationThatFindsFewer)
{
    // The arguments are the window length in samples, the threshold percent and the least number
    // of high samples that makes the disk busy.
    CDiskUsageWindow window(60, 10, 10);
    // 10 high samples, then quiet: evaluations come 14 samples after the entry
    // and every 15 samples after that; the high samples leave the 60-sample
    // window from sample 61 on, so the evaluation at sample 69 finds one.
    const auto actions = Feed(window, Samples({{9, 10}, {1, 99}, {80, 9}}));
    // After the entry at 10 the evaluations fall at 24, 39, 54 and 69. At 54 the window still
    // holds samples 1 to 54 with all ten high ones; at 69 it holds 10 to 69, where sample 10 alone
    // is high, and 1 is below the minimum of 10.
    const std::map<int, DiskBusyAction> expected = {{10, DiskBusyAction::EnterBusy}, {69, DiskBusyAction::ExitBusy}};
    EXPECT_EQ(actions, expected);
}

TEST(DiskUsageWindow, ThresholdIsInclusiveAndAWindowTooShortIsNeverBusy)
{
    // The last two rows differ by one in the minimum: a window of 30 can count up to 30 high
    // samples, so 31 is out of reach even at a constant 100 percent.
    const struct {
        const char* name;
        uint32_t window;
        uint32_t minBusy;
        uint32_t percent;
        bool busy;
    } cases[] = {
        {"at the threshold", 60, 10, 10, true},
        {"just below", 60, 10, 9, false},
        {"30 samples cannot hold 31", 30, 31, 100, false},
        {"30 samples can hold 30", 30, 30, 100, true},
    };
    for (const auto& c : cases) {
        CDiskUsageWindow window(c.window, 10, c.minBusy);
        // 200 samples overrun the longest window, 60, more than three times. The count must
        // therefore drop samples as they leave the window, or it would reach 200 and break the
        // upper bound checked below.
        Feed(window, std::vector<uint32_t>(200, c.percent));
        EXPECT_EQ(window.InBusyMode(), c.busy) << c.name;
        EXPECT_LE(window.HighSamples(), c.window) << c.name;
    }
}

TEST(DiskUsageWindow, AResetForgetsTheSamplesAndTheBusyMode)
{
    CDiskUsageWindow window(60, 10, 10);
    Feed(window, Samples({{10, 50}}));
    ASSERT_TRUE(window.InBusyMode());
    window.Reset();
    EXPECT_FALSE(window.InBusyMode());
    EXPECT_EQ(window.HighSamples(), 0u);
    // Had the reset kept the ten old samples, the entry would come at the first new one instead of
    // the tenth.
    const auto actions = Feed(window, Samples({{9, 50}, {1, 50}}));
    EXPECT_EQ(actions, (std::map<int, DiskBusyAction>{{10, DiskBusyAction::EnterBusy}}));
}

// A failed batch or a single failed item keeps the default for the whole set. An interval out of
// range is milder: it becomes 60, while the other configured values are still taken.
TEST(DiskUsageSettings, ConfiguredValuesReplaceTheDefaultsOnlyWhenAllWereRead)
{
    const DiskUsageSettings defaults;
    const struct {
        const char* name;
        uint32_t interval;
        int failedItem;  // -1: none
        VESKSTATUS batch;
        uint32_t expectedInterval;
        bool taken;
    } cases[] = {
        {"interval 20 is out of range", 20, -1, VESK_OK, 60, true},
        {"interval 700 is out of range", 700, -1, VESK_OK, 60, true},
        {"interval 30 is kept", 30, -1, VESK_OK, 30, true},
        {"interval 600 is kept", 600, -1, VESK_OK, 600, true},
        {"one item failed", 30, 4, VESK_OK, 60, false},
        {"the batch failed", 30, -1, VESK_E_INTERFACE_NOT_AVAILABLE, 60, false},
    };
    for (const auto& c : cases) {
        DiskUsageConfigQuery query;
        query.asBatch = c.batch;
        for (VESKSTATUS& s : query.asItems)
            s = VESK_OK;
        if (c.failedItem >= 0)
            query.asItems[c.failedItem] = VESK_E_NOT_INITIALIZED;
        // The interval is the fifth member and the minimum busy count the last. That final 6
        // differs from the default 10, so it tells whether the set was taken even where the
        // interval is 60 either way.
        query.values = {true, 1, 2, 3, c.interval, 5, 6};

        LogCapture log(1);
        const DiskUsageSettings applied = ApplyDiskUsageConfig(defaults, query);
        EXPECT_EQ(applied.uiDiskUsageMonitorIntervalSec, c.expectedInterval) << c.name;
        EXPECT_EQ(applied.bEnableDiskUsageMonitor, c.taken) << c.name;
        EXPECT_EQ(applied.uiDiskUsageMinBusyCount, c.taken ? 6u : 10u) << c.name;
        // 0x3c is 60. The line belongs to a set that was taken but had its interval replaced, as
        // with 20 or 700; when reading failed, the configured 30 is dropped without it.
        EXPECT_EQ(log.Contains(L"The interval from config is out of range. Set DUM interval to 0x3c"),
                  c.taken && c.expectedInterval != c.interval)
            << c.name;
        EXPECT_EQ(log.Contains(L"Fail to load configuration:"), !c.taken) << c.name;
    }
}

// The real reader, against the host's configuration repository: each of the
// seven ids fills its own member. Every value is distinct, so two swapped ids
// show; the memory minimum needs its 64 bits.
TEST(DiskUsageSettings, TheReaderFillsEachMemberFromItsOwnId)
{
    // The host table is reached through free functions and outlives the test, so it is reset on
    // the way in and again at the end, while the local repository still exists.
    HostStandin_Reset();
    CConfigRepositoryStandin repository;
    repository.Install();
    repository.Set(0x2A10006, true);
    // Cut to 32 bits this value would come back as 705,032,827.
    repository.Set(0x2A7000D, uint64_t{5'000'000'123});
    repository.Set(0x2A7000E, 181u);
    repository.Set(0x2A7000F, 1801u);
    repository.Set(0x2A70010, 61u);
    repository.Set(0x2A70011, 11u);
    repository.Set(0x2A70012, 12u);

    DiskUsageConfigQuery query;
    ReadDiskUsageConfig(HostStandin_Table(), query);
    EXPECT_EQ(query.asInit, VESK_OK);
    EXPECT_EQ(query.asBatch, VESK_OK);
    for (const VESKSTATUS status : query.asItems)
        EXPECT_EQ(status, VESK_OK);
    EXPECT_TRUE(query.values.bEnableDiskUsageMonitor);
    EXPECT_EQ(query.values.ullDiskUsageMonitorMinRequiredRAM, 5'000'000'123u);
    EXPECT_EQ(query.values.uiDiskUsageMonitorDelayTimeSec, 181u);
    EXPECT_EQ(query.values.uiDiskUsageMonitorCoolDownTimeSec, 1801u);
    EXPECT_EQ(query.values.uiDiskUsageMonitorIntervalSec, 61u);
    EXPECT_EQ(query.values.uiDiskUsageThresholdPercent, 11u);
    EXPECT_EQ(query.values.uiDiskUsageMinBusyCount, 12u);
    HostStandin_Reset();
}

// The system drive's counter among the physical disks' instance names: the
// first name that contains the drive, matched with its case.
TEST(DiskCounterPath, TheFirstInstanceHoldingTheDriveGivesThePath)
{
    // In the second row a disk that holds two drives matches by its second one, and the search
    // stops there although "2 C:" would fit as well.
    const struct {
        std::vector<std::wstring> names;
        const wchar_t* drive;
        const wchar_t* path;
    } cases[] = {
        {{L"0 C:", L"1 D:", L"_Total"}, L"C:", L"\\PhysicalDisk(0 C:)\\% Disk Time"},
        {{L"0 D:", L"1 E: C:", L"2 C:"}, L"C:", L"\\PhysicalDisk(1 E: C:)\\% Disk Time"},
        {{L"0 c:", L"_Total"}, L"C:", L""},
        {{}, L"C:", L""},
    };
    for (const auto& c : cases) {
        LogCapture log(1);
        EXPECT_EQ(SystemDiskCounterPath(c.names, c.drive), c.path);
        // An empty path is how the function reports that no instance matched, which includes an
        // empty list of names.
        if (*c.path == L'\0') {
            EXPECT_TRUE(log.Contains(L"[DUMon] Fail to find the index for the system drive"));
        } else {
            EXPECT_TRUE(log.Contains(std::wstring(L"GetSystemDiskCounterPath(): Queried result = ") + c.path));
            // Names are logged from index 0 whichever of them matched; in the second row that is
            // "0 D:". Reading names[0] is valid here because a path was found, so the list is not
            // empty.
            EXPECT_TRUE(log.Contains(L"[DUMon] Counter Name[0]: " + c.names[0]));
        }
    }
}

// Fractions are cut, not rounded: 12.9 gives 12. The ends need their own handling because
// converting a negative, a NaN or 1e20 straight to uint32_t is undefined in C++.
TEST(DiskUsageLoop, SamplesAreWholePercentsInRange)
{
    const struct {
        double value;
        uint32_t percent;
    } cases[] = {{-3.5, 0},    {0.99, 0},          {12.9, 12},
                 {100.0, 100}, {1e20, UINT32_MAX}, {std::numeric_limits<double>::quiet_NaN(), 0}};
    for (const auto& c : cases)
        EXPECT_EQ(SampleToPercent(c.value), c.percent) << c.value;
    EXPECT_EQ(SecondsToWaitMs(180), 180'000u);
    // This many seconds in milliseconds does not fit 32 bits. The result stops one below INFINITE,
    // because a Win32 wait takes INFINITE itself as having no time limit.
    EXPECT_EQ(SecondsToWaitMs(0xFFFFFFFF), INFINITE - 1);
}

// A disk counter that gives the samples it was handed.
class ScriptedCounter : public IDiskCounter {
public:
    std::wstring path = L"\\PhysicalDisk(0 C:)\\% Disk Time";
    bool bOpens = true;
    std::deque<double> samples;
    int opened = 0;

    std::wstring FindSystemDiskCounterPath() override { return path; }
    // Counts the attempt whatever its result, so opened stays 0 when the loop ends before it gets
    // here. The path has to be the one the lookup returned.
    bool Open(const std::wstring& counterPath) override
    {
        ++opened;
        EXPECT_EQ(counterPath, path);
        return bOpens;
    }
    bool Sample(double& percent) override
    {
        if (samples.empty())
            return false;  // a counter failure ends the run
        percent = samples.front();
        samples.pop_front();
        return true;
    }
};

// Hooks that record every pause and busy-state call; time passes at once.
struct ScriptedHooks {
    std::vector<uint32_t> waits;
    // SIZE_MAX is not reached by any wait, so by default the event stays unset and the run has to
    // end some other way, such as a failing sample.
    size_t shutdownAtWait = SIZE_MAX;  // the wait (from 0) at which the event is set
    std::vector<int> forceExitAtSample;
    int samplesSeen = 0;
    std::vector<std::pair<int, char>> busyCalls;  // {sample, 'E' or 'X'}

    DiskUsageLoopHooks Hooks()
    {
        DiskUsageLoopHooks hooks;
        hooks.waitForShutdown = [this](uint32_t ms) {
            waits.push_back(ms);
            // The wait was just recorded, so its index from 0 is the size less one. True tells the
            // loop that the shut-down event was set.
            return waits.size() - 1 == shutdownAtWait;
        };
        hooks.takeForceExit = [this] {
            // The loop asks for a forced exit once per sample, which lets this call serve as the
            // sample counter.
            ++samplesSeen;
            return std::find(forceExitAtSample.begin(), forceExitAtSample.end(), samplesSeen) !=
                   forceExitAtSample.end();
        };
        // The loop acts on a sample before it asks for a forced exit, so samplesSeen is still one
        // behind here: at sample 10 it holds 9, and the call is recorded as 10.
        hooks.enterBusy = [this] { busyCalls.emplace_back(samplesSeen + 1, 'E'); };
        hooks.exitBusy = [this] { busyCalls.emplace_back(samplesSeen + 1, 'X'); };
        return hooks;
    }
};

TEST(DiskUsageLoop, TheDelayComesFirstAndTheShutDownEventEndsItAtOnce)
{
    const DiskUsageSettings settings;
    ScriptedCounter counter;
    ScriptedHooks scripted;
    scripted.shutdownAtWait = 0;
    LogCapture log(1);
    RunDiskUsageMonitor(settings, counter, scripted.Hooks());
    // This single wait is the default delay of 180 s. As it reports the event, no sampling pause
    // follows and the counter is not opened.
    EXPECT_EQ(scripted.waits, (std::vector<uint32_t>{180'000}));
    EXPECT_EQ(counter.opened, 0);
    EXPECT_TRUE(
        log.Contains(L"==> CSystemStateMonitor::_monitorDiskUsageThread,[DUMon] Start of MonitorDiskUsageThread..."));
    EXPECT_TRUE(
        log.Contains(L"<== CSystemStateMonitor::_monitorDiskUsageThread,[DUMon] End of _monitorDiskUsageThread..."));
}

TEST(DiskUsageLoop, SamplesDriveTheBusyStateAndAForcedExitCoolsDown)
{
    DiskUsageSettings settings;
    settings.uiDiskUsageMonitorCoolDownTimeSec = 1800;
    ScriptedCounter counter;
    // Forty samples reach past the second entry at 22. When they run out, Sample fails and the run
    // ends while still busy, which adds no exit call to the list below.
    for (int i = 0; i < 40; ++i)
        counter.samples.push_back(80.0);
    ScriptedHooks scripted;
    scripted.forceExitAtSample = {12};
    LogCapture log(1);
    RunDiskUsageMonitor(settings, counter, scripted.Hooks());

    // Busy at sample 10; forced out at 12 without an exit call; after the
    // cool-down the window starts empty, so busy again 10 samples later.
    EXPECT_EQ(scripted.busyCalls, (std::vector<std::pair<int, char>>{{10, 'E'}, {22, 'E'}}));
    // Stops the test before waits[13] is read from a list that is too short. waits[0] is the delay
    // and waits[1] to waits[12] go with the twelve samples, so the cool-down is waits[13].
    ASSERT_GE(scripted.waits.size(), 14u);
    EXPECT_EQ(scripted.waits[0], 180'000u);
    EXPECT_EQ(scripted.waits[1], 1000u);
    EXPECT_EQ(scripted.waits[13], 1'800'000u);  // after the 12th sample
    EXPECT_TRUE(log.Contains(L"[DUMon] Force exit of Disk Busy mode! Enter cooldown mode..."));
    EXPECT_TRUE(log.Contains(L"[DUMon] Exit cooldown mode..."));
    const auto lines = log.Lines();
    // Looks for the whole text at level 4, so a second forced exit would raise the count to 2.
    const auto ungated = std::count_if(lines.begin(), lines.end(), [](const CapturedLine& l) {
        return l.level == 4 && l.text == L"[DUMon] Force exit of Disk Busy mode! Enter cooldown mode...";
    });
    EXPECT_EQ(ungated, 1);
}

TEST(DiskUsageLoop, TheShutDownEventDuringTheCoolDownEndsTheRun)
{
    const DiskUsageSettings settings;
    ScriptedCounter counter;
    // Two of the five samples are used up before the forced exit at sample 2, so three remain. The
    // four waits checked below end with the cool-down: nothing is sampled or waited for after it.
    counter.samples.assign(5, 0.0);
    ScriptedHooks scripted;
    scripted.forceExitAtSample = {2};
    scripted.shutdownAtWait = 3;  // delay, sample 1, sample 2, then the cool-down
    LogCapture log(1);
    RunDiskUsageMonitor(settings, counter, scripted.Hooks());
    EXPECT_EQ(scripted.waits.size(), 4u);
    EXPECT_TRUE(log.Contains(L"It's time for _monitorDiskUsageThread to exit during cooldown..."));
    EXPECT_EQ(counter.samples.size(), 3u);
}

TEST(DiskUsageLoop, NoCounterPathEndsTheRun)
{
    const DiskUsageSettings settings;
    ScriptedCounter counter;
    // No shut-down is scripted, so the empty path itself must end the run, and it must do so
    // before Open.
    counter.path.clear();
    ScriptedHooks scripted;
    LogCapture log(1);
    RunDiskUsageMonitor(settings, counter, scripted.Hooks());
    EXPECT_EQ(counter.opened, 0);
    EXPECT_TRUE(log.Contains(L"[DUMon] Failed to get the counter path for the system drive."));
}

// The monitor with its real disk thread, on the test host.
class DiskMonitor : public LiveHandleCheck {
protected:
    void SetUp() override
    {
        LiveHandleCheck::SetUp();
        // With the switch on, no memory minimum and no delay, the thread starts and goes straight
        // to its counter. A test that needs other values changes m_settings before Initialize,
        // which is when they are read.
        m_settings.bEnableDiskUsageMonitor = true;
        m_settings.ullDiskUsageMonitorMinRequiredRAM = 0;
        m_settings.uiDiskUsageMonitorDelayTimeSec = 0;
    }
    void TearDown() override
    {
        // Destroying the monitor joins its thread, so this has to come before the base class's
        // TearDown: the thread and the monitor are gone by then.
        m_monitor.reset();
        LiveHandleCheck::TearDown();
    }

    // Gives the monitor m_settings as its configuration and counts the reads. The lambda holds
    // this, so the monitor must not outlive the fixture. Members not set here keep their defaults.
    CSystemStateMonitor::Environment Env()
    {
        CSystemStateMonitor::Environment env;
        env.readDiskUsageConfig = [this](PluginInterfaceOrganizer*, DiskUsageConfigQuery& query) {
            ++m_configReads;
            query.asBatch = VESK_OK;
            for (VESKSTATUS& s : query.asItems)
                s = VESK_OK;
            query.values = m_settings;
        };
        return env;
    }

    // Waits until the log holds the text, for at most ten seconds.
    static bool WaitForLine(const LogCapture& log, const std::wstring& text)
    {
        // The steady clock does not jump when the system time is changed. The text is looked for
        // before the deadline is checked, so a line that is already there returns at once.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!log.Contains(text)) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    DiskUsageSettings m_settings;
    int m_configReads = 0;
    StateTestHost m_host;
    std::unique_ptr<CSystemStateMonitor> m_monitor;
};

TEST_F(DiskMonitor, TheRealCounterReaderLogsItsFailureAndEndsTheThread)
{
    LogCapture log(1);
    // Env sets no makeDiskCounter, so the monitor makes its own counter.
    m_monitor = std::make_unique<CSystemStateMonitor>(Env());
    m_monitor->Initialize(m_host.Table(), 15, 3600);
    ASSERT_TRUE(m_monitor->HasDiskUsageThread());
    // Wine has no physical-disk counter: the reader says why and the thread ends.
    ASSERT_TRUE(WaitForLine(log, L"End of _monitorDiskUsageThread..."));
    EXPECT_TRUE(log.Contains(L"[DUMon] Failed to get the counter path for the system drive."));
    const auto lines = log.Lines();
    // Which counter call fails is left open: any level 5 line will do that starts with the prefix,
    // which is what rfind at position 0 tests, and names a failure.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const CapturedLine& l) {
        return l.level == 5 && l.text.rfind(L"[DUMon] ", 0) == 0 && l.text.find(L"failed with ") != std::wstring::npos;
    })) << "no failing counter call was logged";
}

TEST_F(DiskMonitor, TooLittleMemoryOrNoSwitchStartsNoThread)
{
    for (const bool enabled : {true, false}) {
        m_settings.bEnableDiskUsageMonitor = enabled;
        // No machine has this many bytes, so the memory check fails if it is reached. In the
        // second pass the switch is off, and the missing log line shows that the memory was not
        // the reason.
        m_settings.ullDiskUsageMonitorMinRequiredRAM = UINT64_MAX;
        LogCapture log(1);
        // From the second pass on, the assignment destroys the former monitor after the new one is
        // built, so two exist for a moment.
        m_monitor = std::make_unique<CSystemStateMonitor>(Env());
        m_monitor->Initialize(m_host.Table(), 15, 3600);
        EXPECT_TRUE(m_monitor->IsInitialized());
        EXPECT_FALSE(m_monitor->HasDiskUsageThread());
        EXPECT_EQ(log.Contains(L"CSystemStateMonitor::Initialize(): Disable Disk Usage Monitor. Total bytes = "),
                  enabled);
    }
}

// The thread pauses on the monitor's own event, never on the shut-down
// event's name: someone else may have made an event of that name first, which
// nobody sets. The destruction during the delay ends the thread at once.
TEST_F(DiskMonitor, TheDestructionDuringTheDelayEndsTheThreadAtOnceWhoeverHoldsTheShutDownName)
{
    wchar_t name[20] = {};
    // The name fits: 3 characters, at most 11 for a signed 32-bit number, 4 more and the
    // terminator make 19 of the 20.
    _snwprintf_s(name, _countof(name), _TRUNCATE, L"QX_%d_SSH", static_cast<int>(GetCurrentProcessId()));
    // Made before the monitor, so the name is already taken when Initialize runs. It is a
    // manual-reset event that starts unset, and the test leaves it so.
    const unique_event squatter(CreateEventW(nullptr, TRUE, FALSE, name));
    ASSERT_TRUE(squatter);
    // Well above the 10 s allowed below, so a join that sat out the delay would fail the test.
    m_settings.uiDiskUsageMonitorDelayTimeSec = 30;
    LogCapture log(1);
    m_monitor = std::make_unique<CSystemStateMonitor>(Env());
    m_monitor->Initialize(m_host.Table(), 15, 3600);
    ASSERT_TRUE(m_monitor->HasDiskUsageThread());
    const ULONGLONG start = GetTickCount64();
    m_monitor.reset();  // joins the thread: at once, not after 30 s
    EXPECT_LT(GetTickCount64() - start, 10'000u);
    EXPECT_TRUE(log.Contains(L"End of _monitorDiskUsageThread..."));
    // The lookup comes after the delay, so its failure line would mean that the thread had gone on
    // instead of ending.
    EXPECT_FALSE(log.Contains(L"Failed to get the counter path"));
}

// A counter that holds the thread in its path lookup until the test lets go.
class HeldCounter : public IDiskCounter {
public:
    // The handle is borrowed: the test owns the event and must keep it open for as long as the
    // thread may wait on it.
    explicit HeldCounter(HANDLE release) : m_release(release) {}
    std::wstring FindSystemDiskCounterPath() override
    {
        // There is no time limit, so the test must set the event before it destroys the monitor;
        // otherwise the join would not return.
        WaitForSingleObject(m_release, INFINITE);
        return {};
    }
    bool Open(const std::wstring&) override { return false; }
    bool Sample(double&) override { return false; }

private:
    HANDLE m_release;
};

TEST_F(DiskMonitor, ASecondInitializeLeavesTheRunningThreadAlone)
{
    unique_event release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    int countersMade = 0;
    CSystemStateMonitor::Environment env = Env();
    // Captures by reference, so the event and the count must stay alive until the thread has been
    // joined.
    env.makeDiskCounter = [&] {
        ++countersMade;
        return std::make_unique<HeldCounter>(release.get());
    };
    LogCapture log(1);
    m_monitor = std::make_unique<CSystemStateMonitor>(env);
    m_monitor->Initialize(m_host.Table(), 15, 3600);
    ASSERT_TRUE(m_monitor->HasDiskUsageThread());

    // The thread cannot have ended yet, as its lookup is held. The arguments differ from the first
    // call, yet the configuration must not be read again.
    m_monitor->Initialize(m_host.Table(), 20, 7200);
    EXPECT_EQ(m_configReads, 1) << "the running thread's settings were read again";

    EXPECT_TRUE(log.Contains(L"the disk usage monitor thread is running."));
    SetEvent(release.get());
    m_monitor.reset();
    // Read after the join, so a counter made late by a second thread would have been counted too.
    EXPECT_EQ(countersMade, 1);
    EXPECT_EQ(log.Count(L"End of _monitorDiskUsageThread..."), 1u);
}

TEST_F(DiskMonitor, AnExpiredDiskStateSignalsTheForceExitEventOnce)
{
    std::atomic<uint32_t> now{1000};
    CSystemStateMonitor::Environment env = Env();
    env.tick = [&now] { return now.load(); };
    // With the thread gone, nothing competes with the test for the force-exit signal that is taken
    // below.
    env.makeDiskCounter = [] { return std::unique_ptr<IDiskCounter>(); };  // the thread ends at once
    LogCapture log(1);
    m_monitor = std::make_unique<CSystemStateMonitor>(env);
    m_monitor->Initialize(m_host.Table(), 15, 3600);
    ASSERT_TRUE(m_monitor->HasDiskUsageThread());

    m_monitor->EnteringBusyState(VESK_SYSTEM_IO_BUSY_DISK_USAGE);
    // The last argument of Initialize is 3600 s, or 3,600,000 ms, so this moves the clock 1 ms
    // past the expiry.
    now += 3'600'001;
    ASSERT_TRUE(m_host.FireNextTask(*m_monitor));
    EXPECT_TRUE(log.Contains(L"[DUMon] Signal the Force exit event of Disk Busy mode."));
    EXPECT_EQ(m_monitor->ActiveStates(), 0u);
    // Taking the signal also clears it, so the second call finds nothing.
    EXPECT_TRUE(m_monitor->TakeForceExit());
    EXPECT_FALSE(m_monitor->TakeForceExit());
}

TEST_F(DiskMonitor, WithoutAConfigurationPlugInTheDefaultsKeepTheMonitorOff)
{
    LogCapture log(1);
    // Env is not used here, so m_settings, which would switch the monitor on, plays no part.
    m_monitor = std::make_unique<CSystemStateMonitor>();  // the real configuration reader
    m_monitor->Initialize(m_host.Table(), 15, 3600);
    EXPECT_TRUE(m_monitor->IsInitialized());
    EXPECT_FALSE(m_monitor->HasDiskUsageThread());
    EXPECT_TRUE(log.Contains(L"CSystemStateMonitor::Initialize(): Fail to load configuration: asResult: 0xe0ff000d"));
    EXPECT_TRUE(log.Contains(L"Default settings: m_bEnableDiskUsageMonitor: 0,"));
}

}  // namespace
