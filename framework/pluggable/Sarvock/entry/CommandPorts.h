#pragma once
// What the dispatcher's commands, notifications, events and tasks ask of the
// layers below: the driver helper's pass-through calls, the pool's operations,
// the AMSI provider's helper and the crash-loop prevention. Each is an
// interface so that a test can stand in for it.
#include <cstdint>
#include <string>
#include <vector>

#include "HostRecords.h"
#include "PassThroughRecords.h"
#include "PluginHost.h"
#include "QxSysEvt.h"
#include "VeskStatus.h"

class VESK_DataHandleWrapper;

class IDriverCommandPort {
public:
    virtual ~IDriverCommandPort() = default;

    virtual VESKSTATUS SetEventSendConfig(const EventSendConfig* config) = 0;
    // 0xE0030002 when the function is missing, the helper de-initialised or the call refused.
    virtual VESKSTATUS QueryFuncInterface(uint64_t first, uint64_t second) = 0;
    virtual VESKSTATUS ReplyEventReport(EVENT_REPORT* report, uint32_t answer) = 0;
    // Each list is checked item by item first; a refused list answers the check's status.
    virtual VESKSTATUS AddProtectedItems(const ProtectedItemList* list) = 0;
    virtual VESKSTATUS RemoveProtectedItems(const ProtectedItemList* list) = 0;
    virtual VESKSTATUS BackupReadFile(const BackupReadFileInParam* in, BackupReadFileOutParam* out) = 0;
    virtual VESKSTATUS GetProcessForensicData(void* in, void* out) = 0;
    virtual VESKSTATUS ADCSetExtInclusion(const ExtInclusionRecord* record, uint32_t value) = 0;
    virtual VESKSTATUS FileCSISetPidInclusion(const uint32_t* pid, uint32_t value) = 0;
    virtual VESKSTATUS AddDenyListEntry(const DenyListRequest* request) = 0;
    virtual VESKSTATUS RemoveDenyListEntry(const DenyListRequest* request) = 0;
    virtual VESKSTATUS ClearDenyListEntries(const DenyListRequest* request) = 0;
    virtual VESKSTATUS CopyRCMData(RCM_API_TABLE* table) = 0;
    virtual VESKSTATUS CheckNonSharedPath(const wchar_t* path, uint8_t* notShared) = 0;
    // The library's own status goes to `driverStatus` when it is given.
    virtual VESKSTATUS ExecuteCommand(const SysEvtCommand* command, uint32_t* driverStatus) = 0;
    virtual VESKSTATUS SetProcessExclusionLimit(uint32_t limit) = 0;
    virtual VESKSTATUS UpdateDriverConfig() = 0;
    // The version of the driver configuration file the driver holds, as "a.b.c".
    virtual VESKSTATUS GetDriverConfigVersion(std::wstring& version) = 0;
    // The crash-loop prevention's commands reach the driver through this helper
    // and the host through a copy of its table: start-up hands both over, and
    // the helper is taken back before it goes.
    virtual void ShareWithCrashLoopPrevention(const PluginInterfaceOrganizer& host) = 0;
    // Waits for a crash-loop prevention call in progress, then reaches the
    // helper no more: the tear-down does this before it de-initialises it.
    virtual void TakeBackFromCrashLoopPrevention() = 0;
};

// The pool operations reached through the dispatcher. A pool that does not
// keep what an operation needs answers as an empty one would.
class IPoolCommandPort {
public:
    virtual ~IPoolCommandPort() = default;

    // `out` receives 1 for a candidate; 0xE0FF0001 without a pool, 0xE0FF0007
    // for a null request or out.
    virtual VESKSTATUS IsNonMsiInstallerCandidate(const NonMsiInstallerCandidateRequest* request, uint8_t* out) = 0;
    // Each reply is a data handle named 0x1000C that the reply record shares;
    // nothing without a pool.
    virtual void GetTopBusyProcesses(CommandRecord& reply) = 0;
    virtual void GetKernelProcessExclusionCount(CommandRecord& reply) = 0;
    virtual void SetPoolModeFlags(uint32_t busyStateMask) = 0;
    virtual void OnScheduleCheckState(uint32_t version, uint32_t busyStateMask) = 0;
    virtual void NotifyIdInstallAppRemoveKernelException(uint32_t pid, const std::wstring& imagePath) = 0;
    virtual void OnOpenDocAppExitBusyState(const std::wstring& application) = 0;
    virtual VESKSTATUS OnExceptionItemsAdded() = 0;
    virtual VESKSTATUS OnExceptionItemsRemoved() = 0;
    virtual VESKSTATUS OnExceptionPatternReloaded() = 0;
};

// The AMSI provider's helper beyond start-up's repair.
class IAmsiCommandPort {
public:
    virtual ~IAmsiCommandPort() = default;

    // `folder`: the plug-in's folder with the shipped files, ending in a backslash.
    virtual VESKSTATUS UpdateAMSIProvider(const std::wstring& folder) = 0;
    virtual VESKSTATUS SetAmsiExcludeAppname(const CommandRecord* in) = 0;
    // The installed providers, 64-bit then 32-bit; empty while the helper is not ready.
    virtual std::vector<std::wstring> ProviderFiles() const = 0;
    virtual VESKSTATUS GetFileVersion(const std::wstring& file, std::wstring& version) const = 0;
};

// The drivers' crash-loop prevention.
class IBlpPort {
public:
    virtual ~IBlpPort() = default;

    // Its own settings: read at the load, and from each change message after
    // the adapter's settings.
    virtual void LoadSystemConfig() = 0;
    virtual void SystemConfigChange(const VESK_DataHandleWrapper& message) = 0;

    virtual void ResetFailureCountForAllModules() = 0;
    // The drivers' status as one JSON document; false when it could not be made.
    virtual bool RetriveDriversStatus(std::wstring& document, bool bResetOnVersionChange) = 0;
    // The status read without changing anything, as compact JSON ending in a line feed.
    virtual std::wstring FastDriversStatusJson() = 0;
    virtual void ResetFailureCountForRunningModules() = 0;
};
