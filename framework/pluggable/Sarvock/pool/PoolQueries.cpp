// The pool facade's answers to other plug-ins' queries. Each reply is a data
// handle named 0x1000C that the caller's reply record shares.
#include "AdapterEventWorkerThreadPool.h"
#include "DataHandleWrapper.h"
#include "LogLine.h"
#include "VeskEventIds.h"
#include "VeskMetrics.h"
#include "VeskMsgItems.h"

namespace {

void ShareInto(const VESK_DataHandleWrapper& built, CommandRecord& reply)
{
    reply.uiReplyNameId = MSG_NAME_POOL_QUERY_REPLY;
    VESK_Msg_DuplicateDataHandle(built.Handle(), &reply.hReply);
}

}  // namespace

VESKSTATUS CAdapterEventWorkerThreadPool::IsNonMsiInstallerCandidate(const NonMsiInstallerCandidateRequest* request,
                                                                     uint8_t* out)
{
    if (!m_pImpl)
        return VESK_E_NOT_INITIALIZED;
    if (!request || !out)
        return VESK_E_INVALID_ARG;
    *out = 0;
    const auto& isCandidate = m_pImpl->Hooks().isNonMsiInstallerCandidate;
    if (isCandidate && isCandidate(request->uiProcessId, request->pwszImagePath))
        *out = 1;
    return VESK_OK;
}

void CAdapterEventWorkerThreadPool::GetTopBusyProcesses(CommandRecord* reply)
{
    if (!m_pImpl || !reply)
        return;
    reply->uiReplyNameId = MSG_NAME_POOL_QUERY_REPLY;
    const auto& source = m_pImpl->Hooks().topBusyProcesses;
    const std::vector<TopBusyProcInfo> top = source ? source() : std::vector<TopBusyProcInfo>{};

    VESK_DataHandleWrapper message(MSG_NAME_POOL_QUERY_REPLY);
    message.PutUInt32(MSG_ITEM_TOP_BUSY_COUNT, static_cast<uint32_t>(top.size()));
    for (const TopBusyProcInfo& entry : top) {
        message.PutWString(MSG_ITEM_TOP_BUSY_PROCESS_NAME, entry.wstrProcessPath);
        message.PutBinary(MSG_ITEM_PROTECTED_LENGTH, &entry.ullEventCount, sizeof entry.ullEventCount);
        VESK_DataHandleWrapper perType(MSG_ITEM_REGISTRATION_ARRAY);
        perType.PutUInt32(MSG_ITEM_METRICS_ITEM_COUNT, static_cast<uint32_t>(entry.vecEventTypeCounts.size()));
        for (const BusyEventTypeCount& count : entry.vecEventTypeCounts) {
            perType.PutWString(MSG_ITEM_METRICS_TYPE_NAME, count.wstrEventTypeName);
            perType.PutUInt32(MSG_ITEM_METRICS_ITEM_ID, EventIdToNotifyId(count.uiEventBit));
            perType.PutBinary(MSG_ITEM_METRICS_COUNT, &count.ullCount, sizeof count.ullCount);
        }
        message.PutData(perType);
    }
    ShareInto(message, *reply);
}

void CAdapterEventWorkerThreadPool::GetKernelProcessExclusionCount(CommandRecord* reply)
{
    if (!m_pImpl || !reply)
        return;
    const auto& source = m_pImpl->Hooks().kernelProcessExclusionCount;
    const int32_t count = source ? source() : 0;
    VESK_DataHandleWrapper message(MSG_NAME_POOL_QUERY_REPLY);
    message.PutInt32(MSG_ITEM_KERNEL_PROCESS_EXCLUSION_COUNT, count);
    ShareInto(message, *reply);
    LOG_INFO << L"GetKernelProcessExclusionCount: " << count;
}
