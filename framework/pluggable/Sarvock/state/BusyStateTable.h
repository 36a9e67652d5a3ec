#pragma once
// The busy states with their holder counts and start ticks, and the decisions
// of entering, leaving and checking them. Holds no lock and reads no clock:
// its owner (CSystemStateMonitor) guards it and passes the tick in.
#include <cstdint>
#include <unordered_map>

struct BusyStateEntry {
    int32_t nRefCnt = 0;      // holders that entered and have not left
    uint32_t nStartTime = 0;  // tick at activation; 0 while inactive
};

enum class BusyEnterResult { Unsupported, Counted, Activated };

struct BusyStateCheck {
    bool bIsTargetOff = false;        // the checked state is inactive after the check
    uint32_t nState_stillBusy = 0;    // states still active and within their time
    bool bDiskUsageTimedOut = false;  // the disk state was ended by this check
};

class CBusyStateTable {
public:
    // Adds the supported states, inactive; an entry already present keeps its values.
    void Prepare();

    BusyEnterResult Enter(uint32_t state, uint32_t now);
    void Exit(uint32_t state);
    // Ends every active state whose time is up (now - start > maxBusyMs, or the
    // tick counter wrapped), whatever holders remain.
    BusyStateCheck Check(uint32_t target, uint32_t now, uint32_t maxBusyMs);

    // The states whose start tick is set.
    uint32_t ActiveMask() const noexcept;
    const BusyStateEntry* Find(uint32_t state) const noexcept;

private:
    std::unordered_map<uint32_t, BusyStateEntry> m_mapBusyStates;
};
