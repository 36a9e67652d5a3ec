// The entry's contract with the host through the shipped library: a
// configuration change that the host delivers while the load runs, from inside
// the load's own call into the repository.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <map>
#include <string>
#include <thread>

#include "CommonPluginInterface.h"
#include "ConfigRepositoryStandin.h"
#include "DemoScenario.h"
#include "HostRecords.h"
#include "LogCapture.h"
#include "QxSysEvt.h"
#include "SystemFixture.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr ConfigId kInclusionFileName = 0x02820017;
constexpr ConfigId kFileCopyMonitor = 0x02A10004;
constexpr ConfigId kCleanTimeoutBlock = 0x05710007;
// The load's last line, and the line only the change writes.
constexpr wchar_t kLoadsLastLine[] = L" EnableCleanTimeoutBlock = ";
constexpr wchar_t kChangesLine[] = L"ISystemAdapterInterface::SystemConfigChange: File Copy Monitor enable: 1";

class EntryContractTest : public testing::Test {
protected:
    void SetUp() override
    {
        HostStandin_Reset();
        QxStandin_Reset();
        repository.Install();
        for (const ConfigId id : {0x02820008u, 0x02820009u, 0x0282000Au})
            repository.Set(id, std::wstring(L""));
        repository.Set(kCleanTimeoutBlock, false);
        // 201 items: the load cuts the list and writes the cut back.
        std::wstring list = L"a";
        for (int i = 1; i < 201; ++i)
            list += L";a";
        repository.Set(kInclusionFileName, list);
        HostStandin_SetModulePath(PluginBesideThisProgram().c_str());
        ASSERT_TRUE(HostStandin_LoadPlugin(PluginBesideThisProgram().c_str(), &plugin));
        ASSERT_EQ(plugin.pfInitialize(HostStandin_Table()), VESK_OK);
        object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        ASSERT_NE(object, nullptr);
        plugin.pfPostInitialize();
    }
    void TearDown() override
    {
        repository.OnWriteBack(nullptr);
        StopDemoPlugin(plugin);
        EXPECT_EQ(QxStandin_CheckLedger(), 0u);
    }

    VESKSTATUS Change(const std::map<ConfigId, ConfigStandinValue>& changes)
    {
        VESK_DataHandleWrapper message;
        MakeChangeMessage(changes, message);
        EventNotifyRecord record{};
        record.uiEventId = VESK_EVENT_ID_CONFIG_CHANGE;
        record.hEvent = message.Handle();
        return plugin.pfCallFunc(object, NOTIFY_ID_DISPATCH_EVENT, &record, nullptr);
    }

    // The load ended before the change ran, and the change ran once.
    static void ExpectTheChangeAfterTheLoad(const LogCapture& log)
    {
        long loadEnd = -1;
        long change = -1;
        int changes = 0;
        const auto lines = log.Lines();
        for (size_t i = 0; i < lines.size(); ++i) {
            if (lines[i].text.find(kLoadsLastLine) != std::wstring::npos && loadEnd < 0)
                loadEnd = static_cast<long>(i);
            if (lines[i].text.find(kChangesLine) != std::wstring::npos) {
                change = change < 0 ? static_cast<long>(i) : change;
                ++changes;
            }
        }
        ASSERT_GE(loadEnd, 0) << "the load ran to its end";
        ASSERT_GE(change, 0) << "the change ran";
        EXPECT_LT(loadEnd, change);
        EXPECT_EQ(changes, 1);
    }

    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    ICommonPluginInterface* object = nullptr;
};

TEST_F(EntryContractTest, AChangeDeliveredFromTheWriteBackOnTheSameThreadRunsAfterTheLoad)
{
    LogCapture log;
    int delivered = 0;
    VESKSTATUS answer = VESK_E_NOT_INITIALIZED;
    repository.OnWriteBack([&](ConfigId) {
        if (delivered++ == 0)
            answer = Change({{kFileCopyMonitor, true}});
    });
    ASSERT_EQ(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(answer, VESK_OK);  // taken on to run after the load
    ExpectTheChangeAfterTheLoad(log);
}

// The host hands the change to another thread and waits for it: the wait ends
// while the load still runs, and the change follows the load.
TEST_F(EntryContractTest, AChangeDeliveredOnAnotherThreadThatTheHostWaitsForRunsAfterTheLoad)
{
    LogCapture log;
    std::thread deliverer;
    std::atomic<bool> bAnswered{false};
    DWORD waited = WAIT_FAILED;
    const HANDLE answered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(answered, nullptr);
    repository.OnWriteBack([&](ConfigId) {
        if (deliverer.joinable())
            return;
        deliverer = std::thread([&] {
            Change({{kFileCopyMonitor, true}});
            bAnswered = true;
            SetEvent(answered);
        });
        waited = WaitForSingleObject(answered, 10000);
    });
    ASSERT_EQ(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);
    ASSERT_TRUE(deliverer.joinable());
    deliverer.join();
    CloseHandle(answered);
    EXPECT_EQ(waited, WAIT_OBJECT_0) << "the change was held up by the load";
    EXPECT_TRUE(bAnswered);
    ExpectTheChangeAfterTheLoad(log);
}

}  // namespace
