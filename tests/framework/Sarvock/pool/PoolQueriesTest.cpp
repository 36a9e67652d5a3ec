// The pool facade's answers to other plug-ins' queries, read back from the
// reply messages as the asking plug-in reads them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdapterEventWorkerThreadPool.h"
#include "FakeDriver.h"
#include "FakeHost.h"
#include "LiveHandleCheck.h"
#include "LogCapture.h"
#include "VeskEventIds.h"
#include "VeskMetrics.h"
#include "VeskMsgItems.h"

namespace {

std::wstring WStringAt(VESK_DataHandle handle, uint32_t nameId, uint32_t index)
{
    const wchar_t* text = VESK_Msg_GetConstWstrAt(handle, nameId, index, 0);
    return text ? text : L"(none)";
}

uint64_t U64At(VESK_DataHandle handle, uint32_t nameId, uint32_t index)
{
    uint64_t value = 0;
    uint32_t size = 0;
    EXPECT_EQ(VESK_Msg_GetBinaryAt(handle, nameId, index, &value, sizeof value, &size), VESK_OK);
    EXPECT_EQ(size, sizeof value);
    return value;
}

uint32_t U32At(VESK_DataHandle handle, uint32_t nameId, uint32_t index)
{
    uint32_t value = 0xFFFFFFFF;
    EXPECT_EQ(VESK_Msg_GetUInt32At(handle, nameId, index, &value), VESK_OK);
    return value;
}

class PoolQueriesTest : public LiveHandleCheck {
protected:
    void Make(PoolHooks hooks)
    {
        VESKSTATUS status = 0;
        pool =
            std::make_unique<CAdapterEventWorkerThreadPool>(&status, driver, policies, &host.table, std::move(hooks));
        ASSERT_EQ(status, VESK_OK);
    }
    void TearDown() override
    {
        VESK_Msg_DestroyDataHandle(&reply.hReply);
        pool.reset();
        LiveHandleCheck::TearDown();
    }

    FakeHost host;
    FakeDriver driver;
    CNeutralPoolPolicies policies;
    std::unique_ptr<CAdapterEventWorkerThreadPool> pool;
    CommandRecord reply{};
};

TEST_F(PoolQueriesTest, InstallerCandidateAsksTheInstallerPolicy)
{
    uint32_t askedPid = 0;
    std::wstring askedPath;
    PoolHooks hooks;
    hooks.isNonMsiInstallerCandidate = [&](uint32_t pid, const wchar_t* path) {
        askedPid = pid;
        askedPath = path;
        return pid == 42;
    };
    Make(std::move(hooks));

    uint8_t out = 0xAA;
    const NonMsiInstallerCandidateRequest candidate{42, 0, L"c:\\setup.exe"};
    EXPECT_EQ(pool->IsNonMsiInstallerCandidate(nullptr, &out), VESK_E_INVALID_ARG);
    EXPECT_EQ(pool->IsNonMsiInstallerCandidate(&candidate, nullptr), VESK_E_INVALID_ARG);
    EXPECT_EQ(out, 0xAA);
    EXPECT_EQ(pool->IsNonMsiInstallerCandidate(&candidate, &out), VESK_OK);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(askedPid, 42u);
    EXPECT_EQ(askedPath, L"c:\\setup.exe");

    const NonMsiInstallerCandidateRequest other{43, 0, L"c:\\app.exe"};
    EXPECT_EQ(pool->IsNonMsiInstallerCandidate(&other, &out), VESK_OK);
    EXPECT_EQ(out, 0);
}

TEST_F(PoolQueriesTest, TopBusyProcessesReplyCarriesEveryEntryAndItsTypes)
{
    PoolHooks hooks;
    hooks.topBusyProcesses = [] {
        return std::vector<TopBusyProcInfo>{
            {L"c:\\a.exe",
             900,
             {{L"VESK_EVENT_ID_FILEIO", VESK_EVENT_ID_FILEIO, 700},
              {L"VESK_EVENT_ID_REGISTRY", VESK_EVENT_ID_REGISTRY, 200}}},
            {L"c:\\b.exe", 0x100000005ull, {}},
        };
    };
    Make(std::move(hooks));
    pool->GetTopBusyProcesses(nullptr);  // no reply: nothing
    pool->GetTopBusyProcesses(&reply);

    EXPECT_EQ(reply.uiReplyNameId, MSG_NAME_POOL_QUERY_REPLY);
    const VESK_DataHandle message = reply.hReply;
    uint32_t nameId = 0;
    ASSERT_EQ(VESK_Msg_GetNameID(message, &nameId), VESK_OK);
    EXPECT_EQ(nameId, MSG_NAME_POOL_QUERY_REPLY);
    EXPECT_EQ(U32At(message, MSG_ITEM_TOP_BUSY_COUNT, 0), 2u);
    EXPECT_EQ(WStringAt(message, MSG_ITEM_TOP_BUSY_PROCESS_NAME, 1), L"c:\\b.exe");
    EXPECT_EQ(U64At(message, MSG_ITEM_PROTECTED_LENGTH, 0), 900u);
    EXPECT_EQ(U64At(message, MSG_ITEM_PROTECTED_LENGTH, 1), 0x100000005ull);

    VESK_DataHandle first{};
    ASSERT_EQ(VESK_Msg_GetDataAt(message, MSG_ITEM_REGISTRATION_ARRAY, 0, &first), VESK_OK);
    EXPECT_EQ(U32At(first, MSG_ITEM_METRICS_ITEM_COUNT, 0), 2u);
    EXPECT_EQ(WStringAt(first, MSG_ITEM_METRICS_TYPE_NAME, 1), L"VESK_EVENT_ID_REGISTRY");
    EXPECT_EQ(U32At(first, MSG_ITEM_METRICS_ITEM_ID, 0), EventIdToNotifyId(VESK_EVENT_ID_FILEIO));
    EXPECT_EQ(U64At(first, MSG_ITEM_METRICS_COUNT, 1), 200u);
    VESK_Msg_DestroyDataHandle(&first);
    VESK_DataHandle second{};
    ASSERT_EQ(VESK_Msg_GetDataAt(message, MSG_ITEM_REGISTRATION_ARRAY, 1, &second), VESK_OK);
    EXPECT_EQ(U32At(second, MSG_ITEM_METRICS_ITEM_COUNT, 0), 0u);
    VESK_Msg_DestroyDataHandle(&second);
}

TEST_F(PoolQueriesTest, KernelExclusionCountIsReportedAndLogged)
{
    PoolHooks hooks;
    hooks.kernelProcessExclusionCount = [] { return 3; };
    Make(std::move(hooks));
    LogCapture log;
    pool->GetKernelProcessExclusionCount(&reply);
    EXPECT_EQ(reply.uiReplyNameId, MSG_NAME_POOL_QUERY_REPLY);
    int32_t count = 0;
    EXPECT_EQ(VESK_Msg_GetInt32At(reply.hReply, MSG_ITEM_KERNEL_PROCESS_EXCLUSION_COUNT, 0, &count), VESK_OK);
    EXPECT_EQ(count, 3);
    EXPECT_TRUE(log.Contains(L"GetKernelProcessExclusionCount: 0x3"));
}

}  // namespace
