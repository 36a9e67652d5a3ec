// The example scanner on the stand-in host, beside the real Sarvock.dll and
// against the stand-in driver: both plug-ins go through their whole life the
// way a host takes them, and the driver gets the scanner's verdicts.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "CommonPluginInterface.h"
#include "DemoScenario.h"
#include "HostStandin.h"
#include "QxSysEvtStandin.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr uint64_t kScannerKey = MakeInterfaceKey(39001, 390011);
constexpr uint32_t kWaitMs = 10000;

std::wstring BinFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The host's routing of calls to a plug-in's interface object.
struct LoadedPlugin {
    HostStandinPlugin exports{};
    ICommonPluginInterface* pObject = nullptr;

    static VESKSTATUS Route(void* context, uint32_t functionId, void* in, void* out)
    {
        auto* self = static_cast<LoadedPlugin*>(context);
        return self->exports.pfCallFunc(self->pObject, functionId, in, out);
    }
};

// The verdict the driver got for one blocking file open.
std::wstring VerdictForOpen(const wchar_t* path)
{
    const DemoEvent open{L"winword.exe", 4100, L"open", path, true, L""};
    const QxStandinEvent event = MakeDemoEvent(open);
    const uint64_t id = QxStandin_InjectEvent(&event);
    QxStandinOutcome outcome{};
    if (!id || !QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, kWaitMs, &outcome))
        return L"not released";
    if (outcome.uiAnswerCount != 1)
        return L"answered " + std::to_wstring(outcome.uiAnswerCount) + L" times";
    return outcome.uiAnswer ? L"blocked" : L"allowed";
}

TEST(ExampleScanner, RegistersAnswersAndWithdrawsThroughTheHost)
{
    HostStandin_Reset();
    QxStandin_Reset();
    const std::wstring folder = BinFolder();
    HostStandin_SetModulePath((folder + L"Sarvock.dll").c_str());

    LoadedPlugin sarvock;
    LoadedPlugin scanner;
    ASSERT_TRUE(HostStandin_LoadPlugin((folder + L"Sarvock.dll").c_str(), &sarvock.exports));
    ASSERT_TRUE(HostStandin_LoadPlugin((folder + L"ExampleScanner.dll").c_str(), &scanner.exports));
    using PFN_EventsSeen = uint32_t (*)();
    const auto eventsSeen = reinterpret_cast<PFN_EventsSeen>(
        reinterpret_cast<void*>(GetProcAddress(scanner.exports.hModule, "ExampleScanner_EventsSeen")));
    ASSERT_NE(eventsSeen, nullptr);

    // Start-up, in the host's order: every Initialize, then every PostInitialize.
    PluginInterfaceOrganizer* host = HostStandin_Table();
    ASSERT_EQ(sarvock.exports.pfInitialize(host), VESK_OK);
    ASSERT_EQ(scanner.exports.pfInitialize(host), VESK_OK);
    sarvock.pObject = sarvock.exports.pfQueryInterface(SARVOCK_INTERFACE_ID);
    scanner.pObject = scanner.exports.pfQueryInterface(390011);
    ASSERT_NE(sarvock.pObject, nullptr);
    ASSERT_NE(scanner.pObject, nullptr);
    HostStandin_AddPlugin(MakeInterfaceKey(ID_INTERFACE_SARVOCK), &LoadedPlugin::Route, &sarvock);
    HostStandin_AddPlugin(kScannerKey, &LoadedPlugin::Route, &scanner);
    sarvock.exports.pfPostInitialize();
    ASSERT_EQ(scanner.exports.pfPostInitialize(), VESK_OK);
    ASSERT_EQ(sarvock.exports.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);

    EXPECT_EQ(VerdictForOpen(L"C:\\Users\\ana\\Downloads\\EICAR.COM"), L"blocked");
    EXPECT_EQ(VerdictForOpen(L"C:\\Users\\ana\\report.docx"), L"allowed");
    EXPECT_EQ(eventsSeen(), 2u);

    // Withdrawn, the scanner is asked no more; the driver still gets its answer.
    ASSERT_EQ(scanner.exports.pfPreUninitialize(), VESK_OK);
    EXPECT_EQ(VerdictForOpen(L"C:\\Users\\ana\\eicar.com"), L"allowed");
    EXPECT_EQ(eventsSeen(), 2u);

    sarvock.exports.pfOnNotify(NOTIFY_ID_SHUTDOWN, nullptr, nullptr);
    sarvock.exports.pfPreUninitialize();
    EXPECT_EQ(sarvock.exports.pfUninitialize(), VESK_OK);
    EXPECT_EQ(scanner.exports.pfUninitialize(), VESK_OK);
    HostStandin_UnloadPlugin(&scanner.exports);
    HostStandin_UnloadPlugin(&sarvock.exports);

    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
    EXPECT_EQ(HostStandin_OpenInterfaces(), 0);
    HostStandin_Reset();
}

}  // namespace
