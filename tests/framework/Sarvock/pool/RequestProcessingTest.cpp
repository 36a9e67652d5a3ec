// The request handler's steps in their order, through admission and a worker:
// which policies are asked for each kind of event, and the verdict the driver
// gets. A wrong step order lets a denied event through or denies a clean one.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "AdapterEventWorkerThreadPool.h"
#include "FakeDriver.h"
#include "FakeHost.h"
#include "VeskEventIds.h"

namespace {

constexpr uint32_t kPemTerminated = 66;

// Records each question in the order asked, and answers as the case scripts.
class RecordingPolicies : public CNeutralPoolPolicies {
public:
    bool SelfProtectMainObjective() noexcept override { return selfProtect; }
    bool ViolatesProtection(EVENT_REPORT&) override
    {
        Note(L"protection");
        return violation;
    }
    VESKSTATUS DriverProtectionCheck(EVENT_REPORT&) override
    {
        Note(L"driver check");
        return VESK_OK;
    }
    bool IsInDenyList(EVENT_REPORT&) override
    {
        Note(L"deny list");
        return denyListed;
    }
    void NotifyRegisteredProcessTermination(EVENT_REPORT&) override { Note(L"notify"); }
    bool UpdateServicesExclusionList(EVENT_REPORT&) override
    {
        Note(L"services");
        return true;
    }
    bool ExcludeFriendProcess(AskEvent&, EVENT_REPORT&) override
    {
        Note(L"friends");
        return true;
    }
    bool UpdateProcessProtection(EVENT_REPORT&) override
    {
        Note(L"protection update");
        return true;
    }

    void Note(const wchar_t* step)
    {
        std::lock_guard guard(m_lock);
        m_calls.emplace_back(step);
    }
    std::vector<std::wstring> TakeCalls()
    {
        std::lock_guard guard(m_lock);
        return std::exchange(m_calls, {});
    }

    // Changed only while no event is in flight.
    bool selfProtect = false;
    bool violation = false;
    bool denyListed = false;

private:
    std::mutex m_lock;
    std::vector<std::wstring> m_calls;  // m_lock
};

enum class Kind { File, PreCreateWithoutAccess, ProcessStart, Question };

struct Case {
    const char* name;
    Kind kind;
    uint32_t pid;
    uint32_t flags;
    bool selfProtect, violation, denyListed;
    int engineWord;  // the engine's answer to a question; -1: no engine; -2: the word left as it came
    uint32_t block;
    std::vector<std::wstring> calls;
};

}  // namespace

TEST(RequestProcessing, EachKindOfEventTakesItsStepsInOrder)
{
    const uint32_t blocking = EVENT_FLAG_BLOCKING;
    const uint32_t buffered = EVENT_FLAG_BLOCKING | EVENT_FLAG_BUFFERED;
    const std::vector<std::wstring> clean = {L"notify",  L"services", L"deny list",
                                             L"deliver", L"friends",  L"protection update"};
    const Case cases[] = {
        {"a clean file event is delivered", Kind::File, 5, blocking, false, false, false, -1, 0, clean},
        {"a PreCreate without access on a disk is skipped first, even for a refused subject",
         Kind::PreCreateWithoutAccess,
         kPemTerminated,
         blocking,
         true,
         true,
         true,
         -1,
         0,
         {}},
        {"a subject the engine terminated is refused undelivered",
         Kind::File,
         kPemTerminated,
         blocking,
         false,
         false,
         false,
         -1,
         1,
         {}},
        {"a violation is denied undelivered and the bookkeeping still runs",
         Kind::File,
         5,
         blocking,
         true,
         true,
         false,
         -1,
         1,
         {L"notify", L"services", L"protection", L"friends", L"protection update"}},
        {"a deny-listed event is denied undelivered and the bookkeeping still runs",
         Kind::File,
         5,
         blocking,
         false,
         false,
         true,
         -1,
         1,
         {L"notify", L"services", L"deny list", L"friends", L"protection update"}},
        {"a boot-time event skips self-protection and the deny list",
         Kind::File,
         5,
         buffered,
         true,
         true,
         true,
         -1,
         0,
         {L"notify", L"services", L"deliver", L"friends", L"protection update"}},
        {"without self-protection the driver still checks a process event",
         Kind::ProcessStart,
         5,
         blocking,
         false,
         false,
         false,
         -1,
         0,
         {L"notify", L"services", L"driver check", L"deny list", L"friends", L"protection update"}},
        {"the engine's word 0 allows its question", Kind::Question, 5, blocking, true, true, true, 0, 0, {}},
        {"any other word denies it", Kind::Question, 5, blocking, false, false, false, 1, 1, {}},
        {"without the engine the question is allowed", Kind::Question, 5, blocking, false, false, false, -1, 0, {}},
        {"an engine that leaves the word as it came denies",
         Kind::Question,
         5,
         blocking,
         false,
         false,
         false,
         -2,
         1,
         {}},
    };

    FakeHost host;
    FakeDriver driver;
    RecordingPolicies policies;
    VESKSTATUS status = 0;
    auto pool = std::make_unique<CAdapterEventWorkerThreadPool>(&status, driver, policies, &host.table, PoolHooks{});
    ASSERT_EQ(status, VESK_OK);
    CAdapterEventWorkerThreadPoolImpl* impl = pool->Impl();
    impl->Registrations().RegRawEvents(0, std::array{VESK_SysEventInfo{0, 1}}.data(), 1, SCANNER);
    impl->AddPemTerminatedQueue(kPemTerminated);
    FakeHost::Handler() = [&](AskEvent&) {
        policies.Note(L"deliver");
        return VESK_OK;
    };
    ASSERT_EQ(impl->StartWorkerThreads(), 0u);

    std::vector<std::unique_ptr<EVENT_REPORT>> reports;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        policies.selfProtect = c.selfProtect;
        policies.violation = c.violation;
        policies.denyListed = c.denyListed;
        if (c.engineWord == -1)
            FakeHost::Engine() = nullptr;
        else if (c.engineWord == -2)
            FakeHost::Engine() = [](const AskEvent& evt) { return evt.uiAdmissionMark; };
        else
            FakeHost::Engine() = [word = static_cast<uint32_t>(c.engineWord)](const AskEvent&) { return word; };
        const bool process = c.kind == Kind::ProcessStart;
        reports.push_back(MakeReport(process ? VESK_EVENT_ID_PROCESS : VESK_EVENT_ID_FILEIO, true, c.pid));
        EVENT_REPORT* report = reports.back().get();
        report->ulEventFlags = c.flags;
        AskEvent evt{};
        evt.pEventReport = report;
        evt.uiEventId = EventIdToNotifyId(report->ulEventType);
        if (process) {
            report->process.ObjectProcId = 700;
            report->process.ulOperation = 8;
        } else {
            report->file.path = L"C:\\data\\report.docx";
            report->file.ulAccessType = FILE_ACCESS_PRE_CREATE;
            report->file.DevType = FILE_DEV_TYPE_DISK_FILE_SYSTEM;
            report->file.ulDesiredAccess = c.kind == Kind::PreCreateWithoutAccess ? 0 : 1;
        }
        if (c.kind == Kind::Question) {
            evt.uiEventId = NOTIFY_ID_EVENT_ASK;
            evt.uiAdmissionMark = ASK_EVENT_SUBTYPE_CLASS2;
        }
        ASSERT_TRUE(impl->AddNewEvent(evt));
        for (int i = 0; i < 2000 && driver.Entry(report).releases == 0; ++i)
            WaitForSingleObject(GetCurrentThread(), 5);
        ASSERT_EQ(driver.Entry(report).releases, 1);
        EXPECT_EQ(driver.Entry(report).answers, 1);
        EXPECT_EQ(driver.Entry(report).block, c.block);
        EXPECT_EQ(policies.TakeCalls(), c.calls);
    }
    pool.reset();
}
