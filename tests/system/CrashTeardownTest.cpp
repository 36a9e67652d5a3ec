// A tear-down while the process crashes, through the plug-in's exports: the
// crash handler signals, the host then tears the plug-in down. The pool's
// threads keep what they reach for the dump, but its own registrations are
// withdrawn from the driver and, with self-protection on, the IFEO keys go.
// The plug-in stays loaded, as its threads still run in it, so this program
// holds this one case.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "CrashHandlerStandin.h"
#include "EventRegistration.h"
#include "LogCapture.h"
#include "SelfProtectionScene.h"
#include "SystemFixture.h"

namespace {

constexpr const wchar_t* kIfeoKey =
    L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Marrowind.exe";

uint32_t SendMode(uint32_t rawType)
{
    uint32_t mode = 0xFFFFFFFF;
    return QxStandin_GetSendConfig(rawType, &mode) ? mode : 0xFFFFFFFF;
}

bool IfeoKeyExists()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kIfeoKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

TEST(CrashTeardown, WithdrawsTheRegistrationsAndTheIfeoKeysAndLeavesTheThreads)
{
    SelfProtectionMachine machine;
    ASSERT_TRUE(machine.Failure().empty()) << std::string(machine.Failure().begin(), machine.Failure().end());
    const LogCapture log(2);
    // The platform's crash handler makes its event before the plug-in starts; the plug-in shares it.
    const HANDLE crashing = MakeCrashHandlerEvent();
    ASSERT_NE(crashing, nullptr);
    HostStandinPlugin plugin{};
    const std::wstring failure = StartDemoPlugin(PluginBesideThisProgram(), plugin);
    ASSERT_TRUE(failure.empty()) << std::string(failure.begin(), failure.end());

    // Raw events only the pool itself asked for, one the scanner shares, and
    // one the pool's withdrawal always leaves.
    const uint32_t ownOnly[] = {46, 8, 27};
    constexpr uint32_t kShared = 0;
    constexpr uint32_t kKept = 315;
    for (const uint32_t type : ownOnly)
        ASSERT_EQ(SendMode(type), EVENT_SEND_ON) << type;
    ASSERT_EQ(SendMode(kShared), EVENT_SEND_ON);
    ASSERT_EQ(SendMode(kKept), EVENT_SEND_ON);
    ASSERT_TRUE(IfeoKeyExists());

    ASSERT_TRUE(SetEvent(crashing));
    // The monitor has stopped the system hook and ended.
    const ULONGLONG deadline = GetTickCount64() + 20000;
    while (!log.Contains(L"<== MonitorThreadRoutine, dwRc = 0x1") && GetTickCount64() < deadline)
        Sleep(20);
    ASSERT_TRUE(log.Contains(L"<== MonitorThreadRoutine, dwRc = 0x1"));
    // The crash handler is told back that it may write its dump.
    EXPECT_EQ(WaitForSingleObject(crashing, 10000), WAIT_OBJECT_0);
    CloseHandle(crashing);

    plugin.pfPreUninitialize();
    EXPECT_EQ(plugin.pfUninitialize(), VESK_OK);
    EXPECT_TRUE(log.Contains(L"The event pool is crashing: its objects are left to its threads"));
    for (const uint32_t type : ownOnly)
        EXPECT_EQ(SendMode(type), EVENT_SEND_OFF) << type;
    EXPECT_EQ(SendMode(kShared), EVENT_SEND_ON) << "the scanner still asks for it";
    EXPECT_EQ(SendMode(kKept), EVENT_SEND_ON);
    EXPECT_FALSE(IfeoKeyExists());
    EXPECT_EQ(QxStandin_CheckLedger(), 0u) << "no report was in flight";
}

}  // namespace
