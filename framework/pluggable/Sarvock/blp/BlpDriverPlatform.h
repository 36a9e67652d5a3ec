#pragma once
// The platform that the entry code gives driver start-up: the system's
// services, and the crash-loop prevention's answer whether it stopped the
// kernel event driver, from a short-lived manager of that driver alone.
#include "DriverPlatform.h"

class CBlpDriverPlatform final : public IDriverPlatform {
public:
    bool StartDriverService(const wchar_t* serviceName) override;
    bool StopDriverService(const wchar_t* serviceName) override;
    bool IsDornStoppedByBLP(CBraskSysEvtHelper& helper) override;
};
