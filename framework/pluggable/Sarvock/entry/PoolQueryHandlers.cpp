// The dispatcher's handlers of other plug-ins' queries to the pool facade.
// Without a facade they keep the status word; with one, the installer
// question's status is the answer and the two reports answer success.
#include "HostRecords.h"
#include "SystemAdapterInterface.h"

HandlerResult ISystemAdapterInterface::OnIsNonMsiInstallerCandidate(void* in, void* out)
{
    IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire);
    if (!pool)
        return HandlerResult::Store(VESK_E_NOT_INITIALIZED);
    return HandlerResult::Store(pool->IsNonMsiInstallerCandidate(
        static_cast<const NonMsiInstallerCandidateRequest*>(in), static_cast<uint8_t*>(out)));
}

HandlerResult ISystemAdapterInterface::OnGetTopBusyProcesses(void*, void* out)
{
    IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire);
    if (!pool)
        return HandlerResult::Keep();
    pool->GetTopBusyProcesses(static_cast<CommandRecord*>(out));
    return HandlerResult::Store(VESK_OK);
}

HandlerResult ISystemAdapterInterface::OnGetKernelProcessExclusionCount(void*, void* out)
{
    IEventPoolPort* pool = m_pThreadPool.load(std::memory_order_acquire);
    if (!pool)
        return HandlerResult::Keep();
    pool->GetKernelProcessExclusionCount(static_cast<CommandRecord*>(out));
    return HandlerResult::Store(VESK_OK);
}
