// The copy monitor and the installer trees wired to the busy states the way
// their owner wires them: every burst and every root tree holds its state
// exactly as long as it lasts.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "CopyBehaviorMonitor.h"
#include "ExcludedNonMSIInstaller.h"
#include "SystemStateMonitor.h"
#include "VeskSystemState.h"

namespace {

// Busy states without the task manager and the event processor behind them.
class QuietStateMonitor : public CSystemStateMonitor {
public:
    explicit QuietStateMonitor(std::atomic<uint32_t>& now)
        : CSystemStateMonitor(
              Environment{.tick = [&now] { return now.load(); },
                          .readDiskUsageConfig = [](PluginInterfaceOrganizer*, DiskUsageConfigQuery&) {}})
    {
        Initialize(&m_host, 15, 3600);
    }

private:
    bool _registerTaskHandler(bool) override { return true; }
    bool _scheduleTaskCheckSystemState(uint32_t) override { return true; }
    bool _sendNotification(uint32_t) override { return true; }
    PluginInterfaceOrganizer m_host{};
};

EVENT_REPORT HintedEvent(uint32_t tid)
{
    EVENT_REPORT event{};
    event.ulThreadId = tid;
    event.file.ulFileOptionFlags = FILE_OPTION_COPY_HINT;
    return event;
}

TEST(BusyStateWiring, CopyBurstsAndInstallerTreesHoldTheirStatesBalanced)
{
    std::atomic<uint32_t> now{50000};
    QuietStateMonitor states(now);
    CopyBehaviorMonitor copies([&] { return now.load(); },
                               [&](bool entered) {
                                   entered ? states.EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY)
                                           : states.ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
                               });
    ExcludedNonMSIInstaller installer([&](bool entered, uint32_t) {
        entered ? states.EnteringBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP)
                : states.ExitingBusyState(VESK_SYSTEM_IO_BUSY_INSTALLAPP);
    });

    // Several threads copy at once, in one burst.
    std::vector<std::thread> threads;
    for (uint32_t tid = 1; tid <= 6; ++tid) {
        threads.emplace_back([&, tid] {
            const EVENT_REPORT event = HintedEvent(tid);
            for (int i = 0; i < 20; ++i)
                copies.ProcessEvent(&event, nullptr, nullptr);
        });
    }
    // Two installers, each with a tree, one of them removed twice (its end
    // and its timed removal).
    ASSERT_TRUE(installer.AddExcludedProcess(100, 100));
    ASSERT_TRUE(installer.AddExcludedProcess(101, 100));
    ASSERT_TRUE(installer.AddExcludedProcess(200, 200));
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(states.ActiveStates(), VESK_SYSTEM_IO_BUSY_FILE_COPY | VESK_SYSTEM_IO_BUSY_INSTALLAPP);

    now += 15001;
    const EVENT_REPORT quiet{};
    copies.ProcessEvent(&quiet, nullptr, nullptr);
    EXPECT_EQ(states.ActiveStates(), VESK_SYSTEM_IO_BUSY_INSTALLAPP);

    std::set<uint32_t> tree;
    uint32_t root = 0;
    ASSERT_TRUE(installer.RemoveExcludedProcess(101, tree, root));  // a descendant leaves nothing
    ASSERT_TRUE(installer.RemoveExcludedProcess(100, tree, root));
    EXPECT_EQ(states.ActiveStates(), VESK_SYSTEM_IO_BUSY_INSTALLAPP);  // the second installer still runs
    EXPECT_FALSE(installer.RemoveExcludedProcess(100, tree, root));
    ASSERT_TRUE(installer.RemoveExcludedProcess(200, tree, root));
    EXPECT_EQ(states.ActiveStates(), 0u);
}

}  // namespace
