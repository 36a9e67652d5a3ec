#pragma once
// The floor: the least an adapter can do with a driver event. The callback
// puts the report in one bounded queue; six workers take it, hand it to the
// scanner through the host's event manager, answer a blocking event with the
// scanner's verdict and release the report. No policy, no translation, no
// monitor. It runs on a copy of the stand-in driver of its own.
#include <windows.h>

#include <cstdint>
#include <vector>

#include "PluginHost.h"
#include "StandinDriver.h"

class CFloorAdapter {
public:
    static constexpr uint32_t kWorkers = 6;
    static constexpr uint32_t kCapacity = 2500;

    CFloorAdapter(const StandinDriver& driver, PluginInterfaceOrganizer* host, uint64_t handlerKey);
    ~CFloorAdapter();
    CFloorAdapter(const CFloorAdapter&) = delete;
    CFloorAdapter& operator=(const CFloorAdapter&) = delete;

    // Registers the callback and starts the flow; false when the driver refused.
    bool Start();
    // Stops the flow, answers and releases what is queued, joins the workers.
    void Stop();

private:
    static bool Callback(uint32_t eventClass, EVENT_REPORT* report);
    static DWORD WINAPI WorkerStart(void* self);
    bool Push(EVENT_REPORT* report);
    EVENT_REPORT* Pop();  // null when stopping and the queue is empty
    void Handle(EVENT_REPORT* report);

    const StandinDriver& m_driver;
    PluginInterfaceOrganizer* m_pHost;
    HostInterfaceHandle m_hEventManager = nullptr;
    uint64_t m_ullHandlerKey;

    SRWLOCK m_lock = SRWLOCK_INIT;
    CONDITION_VARIABLE m_nonEmpty = CONDITION_VARIABLE_INIT;
    std::vector<EVENT_REPORT*> m_vecRing;  // under m_lock, as are the three below
    size_t m_nHead = 0;
    size_t m_nCount = 0;
    bool m_bStopping = false;
    std::vector<HANDLE> m_vecWorkers;
};
