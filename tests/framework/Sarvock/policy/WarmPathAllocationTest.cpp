// The checks that run for every event of a known process or thread must not
// touch the heap once warm.
#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "CopyBehaviorMonitor.h"
#include "ExcludedNonMSIInstaller.h"
#include "LogCapture.h"
#include "ProtectionInfoHelper.h"

namespace {

TEST(WarmPath, KnownProcessChecksAllocateNothing)
{
    const LogCapture logOff(0);
    CProtectionInfoHelper protection;
    bool on = false;
    bool off = false;
    protection.SetProtectedProcessPaths({.bEnabled = true,
                                         .wstrPathList = L"c:\\program files\\vendor\\*\\agent?.exe;c:\\tools\\*",
                                         .enabledStatus = VESK_OK,
                                         .pathListStatus = VESK_OK},
                                        on, off);
    const std::wstring agent = L"C:\\Program Files\\Vendor\\Core\\Bin\\agent1.exe";
    const std::wstring other = L"C:\\Program Files\\Other\\Core\\Bin\\agent1.exe";
    EXPECT_EQ(AllocationsOf([&] {
                  EXPECT_TRUE(protection.IsProtectedProcess(agent));
                  EXPECT_FALSE(protection.IsProtectedProcess(other));
              }),
              0);

    uint32_t now = 1000;
    CopyBehaviorMonitor copies([&] { return now; });
    EVENT_REPORT event{};
    event.ulThreadId = 7;
    event.file.ulFileOptionFlags = FILE_OPTION_COPY_HINT;
    for (int i = 0; i < 5; ++i)
        copies.ProcessEvent(&event, nullptr, nullptr);
    uint8_t enter = 0;
    uint8_t exit = 0;
    EXPECT_EQ(AllocationsOf([&] {
                  EXPECT_TRUE(copies.ProcessEvent(&event, &enter, &exit));
                  event.file.ulFileOptionFlags = 0;
                  event.ulThreadId = 8;
                  EXPECT_FALSE(copies.ProcessEvent(&event, &enter, &exit));
              }),
              0);

    PluginInterfaceOrganizer host{};
    ExcludedNonMSIInstaller installer;
    installer.Initialize(&host);
    ASSERT_TRUE(installer.IsEnabled());
    ASSERT_TRUE(installer.AddExcludedProcess(1200, 1200));
    ASSERT_TRUE(installer.AddExcludedProcess(1300, 1200));
    CInstallerArgumentSet args;
    const wchar_t* path = L"C:\\Users\\someone\\Downloads\\a-long-installer-name.exe";
    uint32_t root = 0;
    bool extended = false;
    bool child = false;
    EXPECT_EQ(AllocationsOf([&] {
                  installer.IsCandidate(1300, 1200, path, nullptr, args, nullptr, root, extended, child, false);
                  installer.IsCandidate(1400, 1300, path, L"x /s", args, nullptr, root, extended, child, false);
                  EXPECT_TRUE(installer.IsChildProcess(1400, 1300, path, nullptr));
              }),
              0);
}

}  // namespace
