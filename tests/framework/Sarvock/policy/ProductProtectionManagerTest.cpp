// Product process protection: a running process of a protected image is
// protected by id while it runs, and only while the feature is on.
#include <map>

#include "ProductProtectionManager.h"
#include "SelfProtectFixture.h"
#include "VeskEventIds.h"

namespace {

constexpr uint32_t kCreate = 8;
constexpr uint32_t kTerminate = 9;

EVENT_REPORT ProcessEvent(uint32_t operation, uint32_t pid, const wchar_t* image, uint32_t flags = 0)
{
    EVENT_REPORT event{};
    event.ulEventType = VESK_EVENT_ID_PROCESS;
    event.ulEventFlags = flags;
    event.process.ulOperation = operation;
    event.process.ObjectProcId = pid;
    event.process.image = image;
    return event;
}

// The process table as the pool keeps it: pid order, images lower-cased.
class FakeProcessTable final : public IProcessTableView {
public:
    void ForEachProcess(const ProcessVisitor& visit) override
    {
        for (const auto& [pid, image] : processes)
            visit(pid, image);
    }
    bool IsSystemProcess(uint32_t) override { return false; }
    ProcessLookup FindProcessImage(uint32_t pid, std::wstring& image, bool wait) override
    {
        const auto it = processes.find(pid);
        image = it == processes.end() ? L"" : it->second;
        return it != processes.end() ? ProcessLookup::Found : ProcessLookup::Missing;
    }
    std::map<uint32_t, std::wstring> processes;
};

class ProductProtectionTest : public StandinHelperTest {
protected:
    void Enable(bool on, const wchar_t* patterns = L"c:\\program files\\orlith\\*\\agent.exe")
    {
        ProtectedProcessSettings settings;
        settings.bEnabled = on;
        settings.wstrPathList = patterns;
        settings.enabledStatus = VESK_OK;
        settings.pathListStatus = VESK_OK;
        bool turnedOn = false;
        bool turnedOff = false;
        m_manager.SetProtectedProcessPaths(settings, turnedOn, turnedOff);
    }
    bool Update(const EVENT_REPORT& event) { return m_manager.UpdateProcessProtection(&event, Helper()); }

    CProductProtectionManager m_manager;
};

}  // namespace

TEST_F(ProductProtectionTest, FeatureOffChangesNothing)
{
    Enable(false);
    EXPECT_TRUE(Update(ProcessEvent(kCreate, 10, L"C:\\Program Files\\Orlith\\VESK\\agent.exe")));
    EXPECT_EQ(QxStandin_CallCount("AddProtectedItems"), 0u);
    std::vector<std::wstring> paths{L"stale"};
    m_manager.GetProtectedProcessPaths(paths);
    EXPECT_TRUE(paths.empty()) << "no patterns while the feature is off";
    Enable(true, L"");
    m_manager.GetProtectedProcessPaths(paths);
    EXPECT_TRUE(paths.empty());
    Enable(true, L"c:\\a.exe");
    m_manager.GetProtectedProcessPaths(paths);
    EXPECT_EQ(paths, std::vector<std::wstring>{L"c:\\a.exe"});
}

TEST_F(ProductProtectionTest, ProtectedProcessFollowsItsStartsAndEnds)
{
    Enable(true);
    const wchar_t* image = L"\"C:\\Program Files\\Orlith\\VESK\\Agent.exe\"";
    EXPECT_TRUE(Update(ProcessEvent(kCreate, 10, image)));
    EXPECT_TRUE(QxStandin_IsProtectedPid(10));
    EXPECT_TRUE(Update(ProcessEvent(kTerminate, 10, image)));
    EXPECT_FALSE(QxStandin_IsProtectedPid(10));
    EXPECT_TRUE(Update(ProcessEvent(kCreate, 11, image)));
    EXPECT_EQ(m_manager.ProtectedPids(), std::set<uint32_t>{11});

    // Its neighbours: another image, a boot-time report, a null image, another
    // operation and another class leave the driver alone.
    const uint32_t adds = QxStandin_CallCount("AddProtectedItems");
    EVENT_REPORT fileEvent = ProcessEvent(kCreate, 12, image);
    fileEvent.ulEventType = VESK_EVENT_ID_FILEIO;
    for (const EVENT_REPORT& event : {ProcessEvent(kCreate, 12, L"C:\\Program Files\\Orlith\\VESK\\other.exe"),
                                      ProcessEvent(kCreate, 12, image, EVENT_FLAG_BUFFERED),
                                      ProcessEvent(kCreate, 12, nullptr), ProcessEvent(21, 12, image), fileEvent})
        EXPECT_TRUE(Update(event));
    EXPECT_EQ(QxStandin_CallCount("AddProtectedItems"), adds);
    EXPECT_FALSE(m_manager.UpdateProcessProtection(nullptr, Helper()));
}

TEST_F(ProductProtectionTest, DriverFailuresAreReportedAndTheSetStillFollows)
{
    Enable(true);
    const wchar_t* image = L"c:\\program files\\orlith\\vesk\\agent.exe";
    // A process never added still has its removal sent.
    EXPECT_TRUE(Update(ProcessEvent(kTerminate, 20, image)));
    EXPECT_EQ(QxStandin_CallCount("RemoveProtectedItems"), 1u);

    QxStandin_SetFailure("AddProtectedItems", 0xE0000001, 1);
    EXPECT_FALSE(Update(ProcessEvent(kCreate, 21, image)));
    EXPECT_EQ(m_manager.ProtectedPids(), std::set<uint32_t>{21}) << "recorded whatever the driver said";
}

TEST_F(ProductProtectionTest, ReapplyAndRemoveAll)
{
    EXPECT_EQ(m_manager.RemoveAllFromProcessProtection(Helper()), VESK_OK);
    EXPECT_EQ(QxStandin_CallCount("RemoveProtectedItems"), 0u) << "an empty set makes no driver call";

    Enable(true);
    FakeProcessTable table;
    table.processes = {{30, L"c:\\program files\\orlith\\vesk\\agent.exe"},
                       {31, L"c:\\windows\\notepad.exe"},
                       {32, L"c:\\program files\\orlith\\brask\\agent.exe"}};
    m_manager.ReapplyProcessProtection(table, Helper());
    m_manager.ReapplyProcessProtection(table, Helper());
    EXPECT_EQ(m_manager.ProtectedPids(), (std::set<uint32_t>{30, 32})) << "each once, however often applied";
    EXPECT_FALSE(QxStandin_IsProtectedPid(31));

    QxStandin_SetFailure("RemoveProtectedItems", 0xE0000001, 1);
    EXPECT_EQ(m_manager.RemoveAllFromProcessProtection(Helper()), VESK_OK) << "the last removal's status";
    EXPECT_TRUE(m_manager.ProtectedPids().empty());
    EXPECT_TRUE(QxStandin_IsProtectedPid(30)) << "its removal failed at the driver";
    EXPECT_FALSE(QxStandin_IsProtectedPid(32));
}
