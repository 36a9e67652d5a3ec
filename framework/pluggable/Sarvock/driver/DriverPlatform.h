#pragma once
// What driver start-up needs of the system and of the crash-loop prevention,
// which lies above this library: the entry code hands in the real one.
#include <cstdint>

class CBraskSysEvtHelper;

class IDriverPlatform {
public:
    virtual ~IDriverPlatform() = default;
    // Results are not used by start-up; they serve the log and the tests.
    virtual bool StartDriverService(const wchar_t* serviceName) = 0;
    virtual bool StopDriverService(const wchar_t* serviceName) = 0;
    // Whether crash-loop prevention stopped the kernel driver; false when it
    // cannot tell.
    virtual bool IsDornStoppedByBLP(CBraskSysEvtHelper& helper) = 0;
    // The pause between two attempts to initialise the file-operation side;
    // sleeps on the calling thread.
    virtual void PauseBeforeRetry(uint32_t milliseconds);
};

// The service control manager, and no crash-loop check.
IDriverPlatform& SystemDriverPlatform();
