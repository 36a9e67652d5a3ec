// Commands the dispatcher hands to the pool, the event metrics, the
// crash-loop prevention and the AMSI provider's helper. Replies travel in the
// command manager's record: a duplicate of the reply message in its reply handle.
#include "DataHandleWrapper.h"
#include "LogLine.h"
#include "QxMetricsSarvock.h"
#include "SystemAdapterInterface.h"
#include "VeskFunctionIds.h"

namespace {

HandlerResult MissingBuffer(const wchar_t* text)
{
    LOG_ERROR << text;
    return HandlerResult::Store(VESK_E_INVALID_ARG);
}

void PutReply(void* out, const VESK_DataHandleWrapper& reply)
{
    VESK_Msg_DuplicateDataHandle(reply.Handle(), &static_cast<CommandRecord*>(out)->hReply);
}

void ReplyWithDriversStatus(void* out, const std::wstring& document)
{
    LOG_INFO << L"Get BLP drivers status metrics report: " << document;
    VESK_DataHandleWrapper reply;
    reply.PutWString(MSG_ITEM_BLP_DRIVERS_STATUS, document);
    PutReply(out, reply);
}

}  // namespace

HandlerResult ISystemAdapterInterface::OnIsNonMsiInstallerCandidate(void* in, void* out)
{
    IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire);
    if (!pool)
        return HandlerResult::Keep();
    return HandlerResult::Store(pool->IsNonMsiInstallerCandidate(
        static_cast<const NonMsiInstallerCandidateRequest*>(in), static_cast<uint8_t*>(out)));
}

HandlerResult ISystemAdapterInterface::OnGetTopBusyProcesses(void*, void* out)
{
    if (!out)
        return MissingBuffer(L"Output buffer is empty for top-n busy process!");
    IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire);
    if (!pool)
        return HandlerResult::Store(VESK_E_NO_POOL_FACADE);
    pool->GetTopBusyProcesses(static_cast<CommandRecord*>(out));
    return HandlerResult::Store(VESK_OK);
}

HandlerResult ISystemAdapterInterface::OnGetKernelProcessExclusionCount(void*, void* out)
{
    if (!out)
        return MissingBuffer(L"Output buffer is empty for exclusion count!");
    IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire);
    if (!pool)
        return HandlerResult::Store(VESK_E_NO_POOL_FACADE);
    pool->GetKernelProcessExclusionCount(static_cast<CommandRecord*>(out));
    return HandlerResult::Store(VESK_OK);
}

HandlerResult ISystemAdapterInterface::OnSetAmsiExcludeAppname(void* in, void*)
{
    if (!in)
        return MissingBuffer(L"Input buffer is empty for set amsi exclude mask!");
    if (!m_pAMSIHelper)
        return HandlerResult::Store(VESK_E_SYSINFO_NOT_READY);
    return HandlerResult::Store(m_pAMSIHelper->SetAmsiExcludeAppname(static_cast<const CommandRecord*>(in)));
}

HandlerResult ISystemAdapterInterface::OnGetAdapterMetrics(void*, void* out)
{
    if (!out)
        return MissingBuffer(L"Output buffer is empty for metrics data!");
    VESKSTATUS result = VESK_E_INTERFACE_NOT_AVAILABLE;
    LOG_INFO << L"Receive get metrics command";
    VESK_DataHandleWrapper reply;
    QxMetricsSarvock::DumpAdapterMetrics(reply, &result);
    if (Succeeded(result))
        PutReply(out, reply);
    return HandlerResult::Store(result);
}

HandlerResult ISystemAdapterInterface::OnResetBlpFailureCount(void*, void*)
{
    if (m_pBlp)
        m_pBlp->ResetFailureCountForAllModules();
    return HandlerResult::Keep();
}

// The full query also resets the counts of drivers whose version changed.
HandlerResult ISystemAdapterInterface::OnGetBlpDriversStatus(void*, void* out)
{
    if (!out)
        return MissingBuffer(L"Output buffer is empty for BLP metrics data!");
    std::wstring document;
    if (!m_pBlp || !m_pBlp->RetriveDriversStatus(document, true))
        return HandlerResult::Store(VESK_E_NOT_INITIALIZED);
    ReplyWithDriversStatus(out, document);
    return HandlerResult::Keep();
}

HandlerResult ISystemAdapterInterface::OnGetBlpDriversStatusFast(void*, void* out)
{
    if (!out)
        return MissingBuffer(L"Output buffer is empty for BLP metrics data!");
    ReplyWithDriversStatus(out, m_pBlp ? m_pBlp->FastDriversStatusJson() : std::wstring());
    return HandlerResult::Keep();
}
