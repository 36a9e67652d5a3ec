#include "WorkerContextTable.h"

#include <new>

#include "LogLine.h"

void WorkerThreadContext::FitScratchToType() noexcept
{
    const uint32_t type = uiResourceType.load();
    if (type == RESOURCE_FILE && !scratch)
        scratch.reset(new (std::nothrow) uint8_t[FILE_SCRATCH_BYTES]);
    else if (type != RESOURCE_FILE)
        scratch.reset();
    uiScratchType = type;
    sysEvent.pScratch = scratch.get();
    sysEvent.ullScratchSize = scratch ? FILE_SCRATCH_BYTES : 0;
}

bool CWorkerContextTable::Create(const ThreadWeights& weights, CAdapterEventWorkerThreadPoolImpl* pool) noexcept
{
    CSrwExclusiveGuard guard(m_lock);
    bool made = !m_contexts.empty();
    if (!made) {
        made = true;
        uint32_t index = 0;
        for (const ResourceTypeInfo& info : RESOURCE_TYPE_TABLE) {
            for (uint64_t unit = 0; unit < weights[info.type] && made; ++unit, ++index) {
                std::unique_ptr<WorkerThreadContext> context(new (std::nothrow) WorkerThreadContext);
                if (!context) {
                    LOG_CRITICAL << L"Critical problem!!! Create no." << index << L" thread local storage failed";
                    made = false;
                    break;
                }
                context->uiIndex = index;
                context->pPool = pool;
                context->uiResourceType.store(info.type);
                context->FitScratchToType();
                LOG_INFO << L"Create no." << index << L" thread of assigned resource type="
                         << static_cast<uint32_t>(info.type);
                // The table's own room can run out as well: the same failure.
                try {
                    m_contexts.push_back(std::move(context));
                } catch (const std::bad_alloc&) {
                    LOG_CRITICAL << L"Critical problem!!! Create no." << index << L" thread local storage failed";
                    made = false;
                }
            }
        }
        if (!made)
            m_contexts.clear();
    }
    return made;
}

void CWorkerContextTable::Free() noexcept
{
    CSrwExclusiveGuard guard(m_lock);
    m_contexts.clear();
}

size_t CWorkerContextTable::Size() const noexcept
{
    CSrwSharedGuard guard(m_lock);
    return m_contexts.size();
}

void CWorkerContextTable::Reassign(const ThreadWeights& weights) noexcept
{
    CSrwSharedGuard guard(m_lock);
    size_t index = 0;
    for (const ResourceTypeInfo& info : RESOURCE_TYPE_TABLE) {
        for (uint64_t unit = 0; unit < weights[info.type] && index < m_contexts.size(); ++unit, ++index) {
            WorkerThreadContext& context = *m_contexts[index];
            const uint32_t old = context.uiResourceType.exchange(info.type);
            if (old != info.type)
                LOG_INFO << L"The #[" << static_cast<uint32_t>(index) << L"] thread is changed it owned type from "
                         << old << L" into this " << static_cast<uint32_t>(info.type);
        }
    }
}

WorkerThreadContext* CWorkerContextTable::At(size_t index) const noexcept
{
    CSrwSharedGuard guard(m_lock);
    return index < m_contexts.size() ? m_contexts[index].get() : nullptr;
}

void CWorkerContextTable::UpdateThreadContext(uint32_t tid, uint32_t state, uint32_t startTime) noexcept
{
    ForEach([&](WorkerThreadContext& context) {
        if (context.uiThreadId != tid)
            return;
        LOG_INFO << L"CAdapterEventWorkerThreadPoolImpl::UpdateThreadContext" << L" Update thread context [TID=" << tid
                 << L"] State from " << context.uiState.load() << L" to " << state << L", StartTime from "
                 << context.uiStartTime.load() << L" to " << startTime;
        CLockEventGuard guard(context.lock);
        // The start before the state, as the worker does: the monitor reads them in the other order.
        context.uiStartTime.store(startTime);
        context.uiState.store(state);
    });
}

void CWorkerContextTable::GetThreadContext(uint32_t tid, ThreadContextRecord* out) const noexcept
{
    if (tid == 0 || !out)
        return;
    ForEach([&](WorkerThreadContext& context) {
        if (context.uiThreadId != tid)
            return;
        CLockEventGuard guard(context.lock);
        out->uiTid = context.uiThreadId;
        out->uiState = context.uiState.load();
        out->uiStartTime = context.uiStartTime.load();
        LOG_INFO << L"CAdapterEventWorkerThreadPoolImpl::GetThreadContext" << L" Get thread context [TID=" << tid
                 << L"] State " << out->uiState << L", StartTime " << out->uiStartTime;
    });
}
