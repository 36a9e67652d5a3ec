// The pool facade's answers to other plug-ins' queries. Each reply is a data
// handle named 0x1000C that the caller's reply record shares.
#include <vector>

#include "AdapterEventWorkerThreadPool.h"
#include "DataHandleWrapper.h"
#include "LogLine.h"
#include "TopBusyProcessReply.h"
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
    std::vector<TopBusyProcInfo> top;
    m_pImpl->BusyProcesses().GetTopBusyProcesses(top);
    VESK_DataHandleWrapper message(MSG_NAME_POOL_QUERY_REPLY);
    BuildTopBusyProcessReply(top, message);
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
