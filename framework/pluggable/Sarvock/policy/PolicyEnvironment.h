#pragma once
// What the installer handling and the file-event skip rules ask of the pool
// that owns them: its exclusion list, its process tables, its busy states and
// the busy-state mask last announced. Every call may come from several workers
// at once; the pool's own locks apply.
#include <cstdint>
#include <string>

#include "VeskStatus.h"

class IPolicyEnvironment {
public:
    // Adds or removes a process in the exclusion list (the exception list and the driver).
    virtual void AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess) = 0;
    // The process is in the skipped-process table's msiexec set.
    virtual bool IsMsiProcess(uint32_t pid) = 0;
    // The process information table marks the process as an exception process.
    virtual bool IsExceptionProcess(uint32_t pid) = 0;
    // The Windows Installer service process the skipped-process table recorded, or 0.
    virtual uint32_t MsiServicePid() = 0;
    // The mask of the last system-state announcement.
    virtual uint32_t SystemBusyState() = 0;
    virtual bool QueryImagePath(uint32_t pid, std::wstring& path) = 0;
    virtual void EnteringBusyState(uint32_t state) = 0;
    virtual void ExitingBusyState(uint32_t state) = 0;
    // The entry of a state under a lock of the caller's that keeps entries and
    // exits in order; the calls it owes other plug-ins wait for
    // MakeBusyStateCalls, which the caller makes once it has left that lock.
    virtual void RecordBusyStateEntry(uint32_t state) { EnteringBusyState(state); }
    virtual void MakeBusyStateCalls() {}

protected:
    ~IPolicyEnvironment() = default;
};
