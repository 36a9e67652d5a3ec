#pragma once
// The pool the plug-in runs: the request handler of one event. It applies the
// pool's policies, lets the engine answer the driver's questions, and delivers
// the event to every plug-in registered for it, combining their answers.
#include "AdapterEventWorkerThreadPoolImpl.h"

class CNormalThreadPoolImpl final : public CAdapterEventWorkerThreadPoolImpl {
public:
    using CAdapterEventWorkerThreadPoolImpl::CAdapterEventWorkerThreadPoolImpl;

    VESKSTATUS ProcessRequest(AskEvent& slot, uint32_t threadIndex) override;

private:
    VESKSTATUS AskEngine(AskEvent& slot);
    VESKSTATUS Dispatch(AskEvent& slot, EVENT_REPORT& raw, uint32_t threadIndex);
};

// Event-manager function that delivers an event to one plug-in.
inline constexpr uint32_t EVENT_MANAGER_DELIVER_EVENT = 0x5E27;
inline constexpr uint32_t CMD_BRASK_ENG_HANDLE_ASK_EVENT = 0x20320014;
