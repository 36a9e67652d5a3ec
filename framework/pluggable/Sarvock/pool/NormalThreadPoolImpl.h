#pragma once
// The pool the plug-in runs: the request handler of one event. It applies the
// pool's policies, lets the engine answer the driver's questions, and delivers
// the event to every plug-in registered for it, combining their answers.
#include "AdapterEventWorkerThreadPoolImpl.h"
#include "VeskMetrics.h"

class CNormalThreadPoolImpl final : public CAdapterEventWorkerThreadPoolImpl {
public:
    using CAdapterEventWorkerThreadPoolImpl::CAdapterEventWorkerThreadPoolImpl;
    // The workers call ProcessRequest, so they stop before this part of the
    // pool goes; the base's own stop then finds them stopped. A crashing pool is
    // left to its threads (the facade never deletes one).
    ~CNormalThreadPoolImpl() override;
    CNormalThreadPoolImpl(const CNormalThreadPoolImpl&) = delete;
    CNormalThreadPoolImpl& operator=(const CNormalThreadPoolImpl&) = delete;

    VESKSTATUS ProcessRequest(AskEvent& slot, uint32_t threadIndex) override;
    VESKSTATUS DispatchRansomwareKeystrokeEvent(AskEvent& slot);
    void SetSendRansomwareKeystrokeEvent(bool on) noexcept { m_bSendRansomwareKeystrokeEvent.store(on); }
    void SetDumpExploitProcess(bool on) noexcept { m_bDumpExploitProcess.store(on); }

    // The calling worker's handlers of the report's event id (written to eventId).
    const HandlerList* FindEventHandlers(const EVENT_REPORT* raw, uint32_t threadIndex, uint32_t* eventId);

private:
    VESKSTATUS ProcessWithPolicies(AskEvent& slot, EVENT_REPORT& raw, uint32_t threadIndex,
                                   QX_PERF_MEASUREMENT& request);
    void ProcessTermination(AskEvent& slot, EVENT_REPORT& raw);
    // The bookkeeping steps that also forget an ended process's id: its place in
    // the PEM-terminated set and its suspicious-event records, so that a later
    // process with the same id is inspected and delivered as any other.
    void NotifyRegisteredProcessTermination(EVENT_REPORT& raw);
    void ExcludeFriendProcess(AskEvent& slot, EVENT_REPORT& raw);
    std::wstring& FullImageBuffer(uint32_t threadIndex);
    VESKSTATUS AskEngine(AskEvent& slot);
    // `request` times the whole request; the dispatch adds it as the event's delivery to all.
    VESKSTATUS Dispatch(AskEvent& slot, EVENT_REPORT& raw, uint32_t threadIndex, QX_PERF_MEASUREMENT& request);

    void DumpExploitProcess(const EVENT_REPORT& raw);

    std::atomic<bool> m_bSendRansomwareKeystrokeEvent{false};
    std::atomic<bool> m_bDumpExploitProcess{false};
    std::wstring m_wstrSpareImage;  // only for a request outside the workers
};

bool FileNameMatches(const std::wstring& fullPath, const wchar_t* name) noexcept;

// Event-manager function that delivers an event to one plug-in.
inline constexpr uint32_t EVENT_MANAGER_DELIVER_EVENT = 0x5E27;
inline constexpr uint32_t CMD_BRASK_ENG_HANDLE_ASK_EVENT = 0x20320014;
