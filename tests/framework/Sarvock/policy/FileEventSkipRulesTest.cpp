#include <gtest/gtest.h>

#include <set>
#include <string>

#include "FileEventSkipRules.h"
#include "FileReputation.h"
#include "LogCapture.h"
#include "PolicyFakes.h"
#include "VeskSystemState.h"

namespace {

constexpr uint32_t kMsiExec = 10;
constexpr uint32_t kOffice = 20;
constexpr uint32_t kSearch = 30;
constexpr uint32_t kOther = 40;

struct Facts : IKnownProcessFacts {
    bool IsMsiExecProcess(uint32_t pid) override { return pid == kMsiExec; }
    bool IsOfficeProcess(uint32_t pid) override { return pid == kOffice; }
    bool IsWindowsSearchProcess(uint32_t pid) override { return pid == kSearch; }
    bool IsMsiSkipExtension(std::wstring_view extension) override { return extensions.count(std::wstring(extension)); }
    bool IsGclFirst() override { return gclFirst; }
    bool IsOfficeTempFileName(const wchar_t* path) override
    {
        return std::wstring(path).find(L"~$") != std::wstring::npos;
    }

    std::set<std::wstring> extensions{L"dll", L"exe"};
    bool gclFirst = false;
};

struct SkipRules : testing::Test {
    FakeHost host;
    FakeEnvironment environment;
    Facts facts;
    CFileGoodness goodness{host.Table()};
    CFileEventSkipRules rules{host.Table(), environment, facts, goodness};
    bool whiteListed = true;
    uint32_t cacheSaysGood = 1;
    RtsCacheAnswer cacheUpdate{};

    AskEvent slot{};
    VESK_SysEvent record{};
    EVENT_REPORT report{};

    void SetUp() override
    {
        host.Add(ID_INTERFACE_WHITELIST_ENGINE, [this](uint32_t, void*, void* out) {
            auto* answer = static_cast<WhiteListQueryOutput*>(out);
            static_cast<WhiteListResult*>(answer->pResult)->uiInWhiteList = whiteListed ? 1 : 0;
            return VESK_OK;
        });
        host.Add(ID_INTERFACE_INSTALLER_FILE_CHECK, [this](uint32_t id, void* in, void* out) {
            EXPECT_EQ(in, &record);
            auto* answer = static_cast<RtsCacheAnswer*>(out);
            if (id == RTS_CACHE_FUNC_QUERY)
                answer->uiIsGood = cacheSaysGood;
            else
                cacheUpdate = *answer;
            return VESK_OK;
        });
        slot.pSysEvent = &record;
        report.ulEventType = 8;
    }

    bool Msi(uint32_t pid, const wchar_t* path, uint32_t accessType, uint32_t devType, bool installerExclusion = true)
    {
        report.file.path = path;
        report.file.ulAccessType = accessType;
        report.file.DevType = devType;
        return rules.PassTrustedMsiFilter(slot, report, record, pid, installerExclusion);
    }
    bool Office(uint32_t pid, const wchar_t* path, uint32_t accessType)
    {
        report.file.path = path;
        report.file.ulAccessType = accessType;
        return rules.PassOfficeSearchFilter(report, record, pid);
    }
};

TEST_F(SkipRules, AFileATrustedMsiProcessWroteIsSkippedAndItsNeighboursAreNot)
{
    LogCapture log;
    EXPECT_FALSE(Msi(kMsiExec, L"C:\\Program Files\\App\\app.dll", FILE_ACCESS_CLOSE_WRITTEN, 3));
    EXPECT_TRUE(log.Contains(L"was written by trusted MSI process. PID: 0xa Skip this event!!!"));

    EXPECT_TRUE(Msi(kOther, L"C:\\Program Files\\App\\app.dll", FILE_ACCESS_CLOSE_WRITTEN, 3));
    EXPECT_TRUE(Msi(kMsiExec, L"C:\\Program Files\\App\\app.txt", FILE_ACCESS_CLOSE_WRITTEN, 3));
    EXPECT_TRUE(Msi(kMsiExec, L"C:\\Program Files\\App\\app", FILE_ACCESS_CLOSE_WRITTEN, 3));
    EXPECT_TRUE(Msi(kMsiExec, nullptr, FILE_ACCESS_CLOSE_WRITTEN, 3));
    // With installer handling off the written file is inspected.
    EXPECT_TRUE(Msi(kMsiExec, L"C:\\Program Files\\App\\app.dll", FILE_ACCESS_CLOSE_WRITTEN, 3, false));
}

TEST_F(SkipRules, AGoodInstallersCreatedFileIsSkippedAndGoesToTheScanCache)
{
    EXPECT_TRUE(Msi(kMsiExec, L"C:\\Temp\\app.exe", FILE_ACCESS_PRE_CREATE, FILE_DEV_TYPE_DISK_FILE_SYSTEM));
    EXPECT_EQ(host.Calls(ID_INTERFACE_WHITELIST_ENGINE, WHITELIST_FUNC_QUERY), 0);

    EXPECT_FALSE(Msi(kMsiExec, L"C:\\Temp\\app.exe", FILE_ACCESS_PRE_CREATE, 3));
    EXPECT_EQ(cacheUpdate.bAddToCache, 1);
    EXPECT_EQ(cacheUpdate.uiIsGood, 1u);
    EXPECT_TRUE(environment.added.empty());  // no installation-wide exclusion asked for

    cacheUpdate = {};
    cacheSaysGood = 0;  // the cache refuses: the event is skipped all the same
    EXPECT_FALSE(Msi(kMsiExec, L"C:\\Temp\\app.exe", FILE_ACCESS_PRE_CREATE, 3));
    EXPECT_EQ(cacheUpdate.bAddToCache, 0);
    host.Remove(ID_INTERFACE_INSTALLER_FILE_CHECK);
    EXPECT_FALSE(Msi(kMsiExec, L"C:\\Temp\\app.exe", FILE_ACCESS_PRE_CREATE, 3));

    whiteListed = false;
    EXPECT_TRUE(Msi(kMsiExec, L"C:\\Temp\\app.exe", FILE_ACCESS_PRE_CREATE, 3));
    EXPECT_TRUE(Msi(kMsiExec, L"C:\\Temp\\app.exe", 2, 3));
}

TEST_F(SkipRules, DuringAnInstallationGclFirstExcludesTheWriter)
{
    facts.gclFirst = true;
    EXPECT_FALSE(Msi(kMsiExec, L"C:\\Temp\\app.exe", FILE_ACCESS_PRE_CREATE, 3));
    EXPECT_TRUE(environment.added.empty());  // no installation going on
    environment.busyMask = VESK_SYSTEM_IO_BUSY_INSTALLAPP;
    EXPECT_FALSE(Msi(kMsiExec, L"C:\\Temp\\app.exe", FILE_ACCESS_PRE_CREATE, 3, false));
    EXPECT_TRUE(environment.added.empty());  // installer handling off
    EXPECT_FALSE(Msi(kMsiExec, L"C:\\Temp\\app.exe", FILE_ACCESS_PRE_CREATE, 3));
    EXPECT_EQ(environment.added, (std::vector<uint32_t>{kMsiExec}));
    EXPECT_EQ(environment.withSubprocesses, std::vector<bool>{false});  // the writer alone
}

TEST_F(SkipRules, OfficeAndSearchHousekeepingIsSkippedAndNothingNearIt)
{
    struct Case {
        uint32_t pid;
        const wchar_t* path;
        uint32_t accessType;
        bool inspected;
    };
    const Case cases[] = {
        {kOffice, L"C:\\Docs\\~$report.docx", FILE_ACCESS_PRE_CREATE, false},
        {kOffice, L"C:\\Docs\\~$report.docx", FILE_ACCESS_CLOSE_WRITTEN, false},
        {kOffice, L"C:\\Docs\\report.docx", FILE_ACCESS_PRE_CREATE, true},
        {kSearch, L"C:\\Docs\\~$report.docx", FILE_ACCESS_PRE_CREATE, false},
        {kSearch, L"C:\\Docs\\report.docx", FILE_ACCESS_PRE_CREATE, true},
        {kOther, L"C:\\Docs\\~$report.docx", FILE_ACCESS_PRE_CREATE, true},
        {kOffice, L"C:\\Docs\\report.docx", FILE_ACCESS_DELETE, false},
        {kSearch, L"C:\\Docs\\report.docx", FILE_ACCESS_DELETE, true},
        {kOther, L"C:\\Docs\\report.docx", FILE_ACCESS_DELETE, true},
        {kOffice, L"C:\\Docs\\~$report.docx", 5, true},
        {kOffice, nullptr, FILE_ACCESS_DELETE, false},
        {kOther, nullptr, FILE_ACCESS_PRE_CREATE, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Office(c.pid, c.path, c.accessType), c.inspected)
            << c.pid << L" " << (c.path ? c.path : L"(null)") << L" " << c.accessType;
}

}  // namespace
