#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

#include "FileExtensionSet.h"
#include "LogCapture.h"
#include "OfficeTempFileName.h"
#include "ProcessImageTable.h"
#include "ProcessPolicy.h"
#include "RegisteredPidArray.h"

namespace {

enum Known { NONE, MSI, OFFICE, SEARCH };

Known KnownSetOf(const ProcessImageTable& table, uint32_t pid)
{
    if (table.IsMsiExecProcess(pid))
        return MSI;
    if (table.IsOfficeProcess(pid))
        return OFFICE;
    if (table.IsWinSearchProcess(pid))
        return SEARCH;
    return NONE;
}

std::wstring WindowsFolder()
{
    wchar_t folder[MAX_PATH] = {};
    const UINT length = GetWindowsDirectoryW(folder, MAX_PATH);
    return std::wstring(folder, length < MAX_PATH ? length : 0);
}

TEST(ProcessImageTable, MsiexecIsKnownAtItsSystemFoldersAndTheOthersByTheirWholeFileName)
{
    const std::wstring system32 = WindowsFolder() + L"\\SYSTEM32\\MsiExec.exe";
    const std::wstring wow64 = WindowsFolder() + L"\\syswow64\\msiexec.exe";
    const std::wstring elsewhere = WindowsFolder() + L"\\Temp\\msiexec.exe";
    struct Case {
        const wchar_t* path;
        Known set;
    } const cases[] = {
        {system32.c_str(), MSI},
        {wow64.c_str(), MSI},
        {elsewhere.c_str(), NONE},
        {L"C:\\Users\\u\\msiexec.exe", NONE},  // a user's own copy is no installer
        {L"c:\\tools\\xmsiexec.exe", NONE},
        {L"C:\\Program Files\\Office\\WINWORD.EXE", OFFICE},
        {L"winword.exe", NONE},  // the name alone: nothing in front of it
        {L"c:\\tools\\evilwinword.exe", NONE},
        {L"c:\\tools\\mysearchprotocolhost.exe", NONE},
        {L"c:\\office\\Excel.exe", OFFICE},
        {L"c:\\office\\msaccess.exe", OFFICE},
        {L"c:\\office\\outlook.exe", OFFICE},
        {L"c:\\office\\powerpnt.exe", OFFICE},
        {L"c:\\windows\\system32\\SearchFilterHost.exe", SEARCH},
        {L"c:\\windows\\system32\\searchprotocolhost.exe", SEARCH},
        {L"c:\\office\\winword.exe.bak", NONE},
        {L"c:\\windows\\notepad.exe", NONE},
    };
    uint32_t pid = 100;
    for (const Case& c : cases) {
        ProcessImageTable table;
        table.ClassifyKnownProcess(++pid, c.path, nullptr);
        EXPECT_EQ(KnownSetOf(table, pid), c.set) << c.path;
    }
}

TEST(ProcessImageTable, TheInstallerServiceIsMsiexecWithVAndIsForgottenWhenItEnds)
{
    ProcessImageTable table;
    const std::wstring image = WindowsFolder() + L"\\system32\\msiexec.exe";
    const wchar_t* msiexec = image.c_str();
    table.ClassifyKnownProcess(7, msiexec, L"msiexec.exe /V");  // the tail alone is no match
    EXPECT_EQ(table.MsiServicePid(), 0u);
    table.ClassifyKnownProcess(8, msiexec, L"C:\\Windows\\System32\\MSIEXEC.EXE /v");
    EXPECT_EQ(table.MsiServicePid(), 8u);
    EXPECT_TRUE(table.IsMsiExecProcess(7));

    table.RemoveExcludedProcess(7);
    EXPECT_EQ(table.MsiServicePid(), 8u);
    table.RemoveExcludedProcess(8);
    EXPECT_EQ(table.MsiServicePid(), 0u);
    EXPECT_FALSE(table.IsMsiExecProcess(8));
}

TEST(ProcessImageTable, ExcludesProcessesOfConfiguredImagesOnly)
{
    ProcessImageTable table;
    EXPECT_EQ(table.SetProcessImagePathList(L";;C:\\Tools\\Agent.exe;"), VESK_OK);
    ASSERT_EQ(table.ImagePaths().size(), 1u);

    EXPECT_TRUE(table.AddExcludedProcess(10, L"c:\\tools\\agent.exe", nullptr));
    EXPECT_TRUE(table.AddExcludedProcess(10, L"C:\\TOOLS\\AGENT.EXE", nullptr));
    EXPECT_TRUE(table.IsExcludedProcess(10));
    // Its nearest neighbours stay inspected.
    EXPECT_FALSE(table.AddExcludedProcess(11, L"c:\\tools\\agent.exe.bak", nullptr));
    EXPECT_FALSE(table.AddExcludedProcess(12, L"d:\\tools\\agent.exe", nullptr));
    EXPECT_FALSE(table.IsExcludedProcess(11));
    EXPECT_FALSE(table.IsExcludedProcess(12));

    EXPECT_TRUE(table.RemoveExcludedProcess(10));
    EXPECT_FALSE(table.IsExcludedProcess(10));
    EXPECT_FALSE(table.RemoveExcludedProcess(10));
}

TEST(ProcessImageTable, ANullPathIsNeitherExcludedNorClassified)
{
    ProcessImageTable table;
    table.SetProcessImagePathList(L"c:\\windows\\system32\\msiexec.exe");
    EXPECT_FALSE(table.AddExcludedProcess(5, nullptr, L"msiexec.exe /V"));
    EXPECT_FALSE(table.IsExcludedProcess(5));
    EXPECT_FALSE(table.IsMsiExecProcess(5));
    EXPECT_EQ(table.MsiServicePid(), 0u);
}

TEST(ProcessImageTable, ClearingEmptiesTheExcludedPidsOnly)
{
    ProcessImageTable table;
    table.SetProcessImagePathList(L"c:\\windows\\system32\\msiexec.exe");
    ASSERT_TRUE(table.AddExcludedProcess(9, L"c:\\windows\\system32\\msiexec.exe", nullptr));
    table.ClearExcludedProcessSet();
    EXPECT_FALSE(table.IsExcludedProcess(9));
    EXPECT_TRUE(table.IsMsiExecProcess(9));
    EXPECT_EQ(table.ImagePaths().size(), 1u);
}

TEST(ProcessImageTable, ARemovedIdLeavesEveryKnownSet)
{
    ProcessImageTable table;
    table.ClassifyKnownProcess(20, L"c:\\office\\winword.exe", nullptr);
    table.ClassifyKnownProcess(21, L"c:\\windows\\searchfilterhost.exe", nullptr);
    EXPECT_FALSE(table.RemoveExcludedProcess(20));
    EXPECT_EQ(KnownSetOf(table, 20), NONE);
    EXPECT_EQ(KnownSetOf(table, 21), SEARCH);  // an unrelated id is left alone
}

TEST(ProcessImageTable, ReplacingTheListWhileWorkersMatchGivesEachAWholeList)
{
    ProcessImageTable table;
    const std::wstring lists[] = {L"c:\\a\\one.exe;c:\\a\\two.exe", L"c:\\b\\three.exe"};
    table.SetProcessImagePathList(lists[0]);
    std::atomic<bool> done{false};
    std::thread configuration([&] {
        for (int i = 0; i < 2000; ++i)
            table.SetProcessImagePathList(lists[i % 2]);
        done = true;
    });
    uint32_t pid = 1;
    while (!done) {
        const std::vector<std::wstring> paths = table.ImagePaths();
        ASSERT_TRUE(paths.size() == 2 || (paths.size() == 1 && paths[0] == L"c:\\b\\three.exe"));
        ASSERT_FALSE(table.AddExcludedProcess(++pid, L"c:\\a\\four.exe", nullptr));
        table.RemoveExcludedProcess(pid);
    }
    configuration.join();
}

TEST(FileExtensionSet, MatchesLowerCasedNamesOfOneToTenCharacters)
{
    CFileExtensionSet set;
    set.InsertList(L"CAB;;msi;");
    set.InsertList(L"cab");  // lists only grow; a repeat is stored once

    std::wstring name = L"CAB";
    EXPECT_TRUE(set.Contains(name));
    EXPECT_EQ(name, L"cab");
    for (std::wstring other : {L"msi", L"MSI"})
        EXPECT_TRUE(set.Contains(other));
    for (std::wstring other : {L"", L"ms", L"cabx", L"abcdefghijk"})
        EXPECT_FALSE(set.Contains(other)) << other;
    std::wstring tenLong = L"abcdefghij";
    set.InsertList(tenLong);
    EXPECT_TRUE(set.Contains(tenLong));
}

TEST(OfficeTempFileName, RecognisesTemporaryOwnerAndScratchFiles)
{
    struct Case {
        const wchar_t* path;
        bool temp;
    } const cases[] = {
        {L"d:\\docs\\~$report.docx", true},
        {L"d:\\docs\\0A1B2C3D", true},
        {L"d:\\x.LNK", true},
        {L"d:\\a\\b.Tmp", true},
        {L"d:\\a\\b.vdf", true},
        {L"d:\\docs\\0A1B2C3G", false},
        {L"d:\\docs\\0A1B2C3", false},
        {L"d:\\a.tmp\\file", false},
        {L"d:\\docs\\~report.docx", false},
        {L"d:\\docs\\report.docx", false},
        {L"d:\\docs\\", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOfficeTempFileName(c.path), c.temp) << c.path;
    EXPECT_FALSE(IsOfficeTempFileName(nullptr));

    LogCapture log;
    EXPECT_FALSE(IsOfficeTempFileName(L"report.docx"));
    EXPECT_TRUE(log.Contains(L"Cannot get a filename from input path. wpszFullPath = report.docx"));
}

TEST(RegisteredPidArray, AFullArrayRefusesTheIdAndATwiceRegisteredIdTakesTwoSlots)
{
    CRegisteredPidArray array;
    for (uint32_t pid = 1; pid <= CRegisteredPidArray::kSlotCount; ++pid)
        ASSERT_EQ(array.AddRegisteredPid(pid), VESK_OK);
    LogCapture log;
    EXPECT_EQ(array.AddRegisteredPid(9999), VESK_E_NOT_INITIALIZED);
    EXPECT_TRUE(log.Contains(L"PID array is full."));
    EXPECT_FALSE(array.Contains(9999));

    ASSERT_EQ(array.RemoveRegisteredPid(1), VESK_OK);
    ASSERT_EQ(array.RemoveRegisteredPid(2), VESK_OK);
    ASSERT_EQ(array.AddRegisteredPid(7000), VESK_OK);
    ASSERT_EQ(array.AddRegisteredPid(7000), VESK_OK);
    EXPECT_EQ(array.RemoveRegisteredPid(7000), VESK_OK);
    EXPECT_TRUE(array.Contains(7000));
    EXPECT_EQ(array.RemoveRegisteredPid(7000), VESK_OK);
    EXPECT_FALSE(array.Contains(7000));
    EXPECT_EQ(array.RemoveRegisteredPid(7000), VESK_OK);
    EXPECT_TRUE(log.Contains(L"Cannot find process (0x1b58) in m_arrayRegPid."));
    EXPECT_FALSE(array.Contains(0));  // free slots are no registered process
}

TEST(ProcessLists, GclFirstIsTakenFromTheExtensionListAndStaysSet)
{
    CProcessPolicy policy(ProcessPolicyArgs{});
    policy.ApplyProcessLists(L"", L"", L"cab;msp");
    EXPECT_FALSE(policy.GclFirst());
    policy.ApplyProcessLists(L"", L"", L"GCL_FIRST");
    EXPECT_TRUE(policy.GclFirst());
    policy.ApplyProcessLists(L"c:\\a.exe", L"c:\\b.exe", L"cab");
    EXPECT_TRUE(policy.GclFirst());
    EXPECT_EQ(policy.TrustedProcesses().ImagePaths(), std::vector<std::wstring>{L"c:\\a.exe"});
    EXPECT_EQ(policy.SkippedProcesses().ImagePaths(), std::vector<std::wstring>{L"c:\\b.exe"});
}

}  // namespace
