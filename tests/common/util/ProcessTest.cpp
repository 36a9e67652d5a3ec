#include <gtest/gtest.h>

#include "OSVersion.h"
#include "ProcessUtils.h"
#include "TestPaths.h"
#include "UniqueHandle.h"

namespace {

VESKSTATUS RunHelper(const std::wstring& arguments)
{
    const std::wstring line = L"\"" + TestHelperExe() + L"\" " + arguments;
    return ExecuteCommand(line.c_str(), line.size());
}

TEST(ExecuteCommand, ExitCodeDecidesTheResult)
{
    EXPECT_EQ(RunHelper(L"exit 0"), VESK_OK);
    EXPECT_EQ(RunHelper(L"exit 3"), VESK_E_INVALID_ARG);
    EXPECT_EQ(ExecuteCommand(L"Z:\\no\\such\\program.exe", 23), VESK_E_INVALID_ARG);
    EXPECT_EQ(ExecuteCommand(nullptr, 5), VESK_E_INVALID_ARG);
    EXPECT_EQ(ExecuteCommand(L"x", 0), VESK_E_INVALID_ARG);
}

TEST(ExecuteCommand, RunsALongCommandLineWhole)
{
    // Cut anywhere, the last argument would not be END and the helper ends with 9.
    const std::wstring padding(400, L'p');
    EXPECT_EQ(RunHelper(L"tail " + padding + L" END"), VESK_OK);
    EXPECT_EQ(RunHelper(L"tail " + padding + L" ENDX"), VESK_E_INVALID_ARG);
}

TEST(ExecuteCommand, TimeoutFailsAndLeavesTheProgramRunning)
{
    const std::wstring go = L"SarvockTestGo" + std::to_wstring(GetCurrentProcessId());
    const std::wstring doneName = L"SarvockTestDone" + std::to_wstring(GetCurrentProcessId());
    const unique_event done(CreateEventW(nullptr, TRUE, FALSE, doneName.c_str()));
    const unique_event goEvent(CreateEventW(nullptr, TRUE, FALSE, go.c_str()));
    ASSERT_TRUE(done && goEvent);

    const std::wstring line = L"\"" + TestHelperExe() + L"\" wait " + go + L" " + doneName;
    EXPECT_EQ(ExecuteCommand(line.c_str(), line.size(), 300), VESK_E_INVALID_ARG);
    SetEvent(goEvent.get());
    EXPECT_EQ(WaitForSingleObject(done.get(), 30000), WAIT_OBJECT_0);  // it was still running
}

TEST(ProcessImagePath, OwnProcessAndAMissingOne)
{
    std::wstring path = L"unchanged";
    ASSERT_EQ(GetProcessImagePath(GetCurrentProcessId(), path), VESK_OK);
    EXPECT_NE(path.find(L"test_common_util.exe"), std::wstring::npos);

    path = L"unchanged";
    EXPECT_EQ(GetProcessImagePath(0xFFFFFFF0u, path), VESK_E_OPEN_PROCESS);
    EXPECT_EQ(path, L"unchanged");
}

TEST(OSVersion, MapsEveryVersionPair)
{
    struct Case {
        uint32_t major, minor;
        int32_t number;
    };
    const Case cases[] = {{5, 0, 1},  {5, 2, 1},    {5, 3, -99},  {6, 0, 70},   {6, 1, 70},  {6, 2, 80},  {6, 3, 81},
                          {6, 9, 81}, {10, 0, 100}, {10, 1, 101}, {11, 0, 101}, {4, 0, -99}, {7, 0, -99}, {0, 0, -99}};
    for (const Case& c : cases)
        EXPECT_EQ(MapOSVersion(c.major, c.minor), c.number) << c.major << "." << c.minor;
}

TEST(OSVersion, AnOlderReportedVersionTakesTheRegistrysPair)
{
    EXPECT_EQ(ChooseOSVersion(6, 2, 10, 0), 100);  // no compatibility manifest
    EXPECT_EQ(ChooseOSVersion(10, 0, 0, 0), 100);  // registry values missing
    EXPECT_EQ(ChooseOSVersion(10, 0, 6, 3), 100);
    EXPECT_EQ(ChooseOSVersion(6, 1, 6, 3), 70);  // same major: the reported pair
    EXPECT_GE(GetOSVersion(), 100);              // the test prefix says Windows 10
    EXPECT_TRUE(IsWindows7OrLater());
}

TEST(DrivePath, OnlyDrivePathsAreAskedAbout)
{
    wchar_t system[MAX_PATH] = {};
    GetSystemDirectoryW(system, MAX_PATH);
    EXPECT_FALSE(IsRemoteOrInvalidDrivePath(system));
    EXPECT_FALSE(IsRemoteOrInvalidDrivePath(L""));
    EXPECT_FALSE(IsRemoteOrInvalidDrivePath(L"\\\\server\\share\\file"));
    EXPECT_FALSE(IsRemoteOrInvalidDrivePath(L"relative\\path"));
    EXPECT_FALSE(IsRemoteOrInvalidDrivePath(L"?:\\x"));

    // The first drive letter with no root stands for a drive that does not exist.
    const DWORD drives = GetLogicalDrives();
    for (wchar_t letter = L'D'; letter <= L'Y'; ++letter) {
        if ((drives & (1u << (letter - L'A'))) == 0) {
            EXPECT_TRUE(IsRemoteOrInvalidDrivePath(std::wstring(1, letter) + L":\\file"));
            break;
        }
    }
}

}  // namespace
