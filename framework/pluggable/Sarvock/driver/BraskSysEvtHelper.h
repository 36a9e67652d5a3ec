#pragma once
// CBraskSysEvtHelper: the one driver helper of the process. It binds the
// helper library's exports, brings the kernel driver up, and wraps every call
// the plug-in makes into the library.
//
// Thread rules:
// - The function table and m_bDriverUnavailable change only while the helper
//   is built, in Initialize and in DeInitialize; the entry code runs those
//   before the event flow starts and after the flow, the manager and the pool
//   have stopped. Worker threads read both without a lock.
// - m_lock guards start-up, the start and stop of the flow, de-initialisation,
//   the protected-item calls and the entry code's reading of the file shares.
// - m_lockDenyList guards m_setDenyList; m_lockSharePaths guards m_mapSharePaths.
#include <windows.h>

#include <atomic>
#include <boost/thread/shared_mutex.hpp>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "BraskHelper.h"
#include "DriverPlatform.h"
#include "Locks.h"
#include "QxSysEvt.h"
#include "SysEvtApi.h"

class CBraskSysEvtHelper : public CBraskHelper {
public:
    // Writes VESK_S_HELPER_BOUND, VESK_E_HELPER_EXPORT_MISSING or (library not
    // loaded) VESK_E_INVALID_ARG to the caller's word.
    explicit CBraskSysEvtHelper(VESKSTATUS* pasConstructStatus);
    // Loads the library from `moduleDir`; `platform` serves services and the
    // crash-loop check (null: the services alone, which cannot tell). The entry
    // code gives the crash-loop-aware one, which must outlive the helper.
    CBraskSysEvtHelper(VESKSTATUS* pasConstructStatus, std::wstring moduleDir, IDriverPlatform* platform);
    ~CBraskSysEvtHelper() override;

    // Protected items (virtual slots 1 to 3).
    virtual VESKSTATUS CheckProtectedItems(const ProtectedItemList* pList, bool bForRemoval);
    virtual VESKSTATUS AddProtectedItems(const std::vector<ProtectedItem>& items);
    virtual VESKSTATUS RemoveProtectedItems(const ProtectedItemList* pList);
    VESKSTATUS AddProtectedItems(const ProtectedItemList* pList);
    VESKSTATUS SaveDefaultProtectedItems(const std::vector<ProtectedItem>& items);
    VESKSTATUS ProtectionCheck(EVENT_REPORT* pEvent, uint32_t* pResult);

    // Binding and tear-down.
    static VESKSTATUS TranslateStatus(QXCESTATUS status);
    void ClearFunctionTable() noexcept;
    VESKSTATUS DeInitialize();
    void StopDriver();

    // Start-up.
    VESKSTATUS Initialize();

    // The event flow. Reply and release are called by admission, the workers
    // and the dispatcher; they take no lock.
    VESKSTATUS ReplyEventReport(EVENT_REPORT* pReport, uint32_t answer);
    VESKSTATUS ReleaseEventReport(EVENT_REPORT* pReport);
    VESKSTATUS ReplyEventReportEx(EVENT_REPORT* pReport, uint32_t flag, const EventReplyRecord* pReply);
    VESKSTATUS RegisterCallback(PFN_QxSysEvtCallback callback);
    VESKSTATUS UnRegisterCallback();
    VESKSTATUS QueryFuncInterface(uint64_t first, uint64_t second);
    VESKSTATUS SetEventSendConfig(const EventSendConfig* pConfig);
    VESKSTATUS SetConfigToDevice(uint32_t ulID, void* pData);
    VESKSTATUS StartExecute();
    VESKSTATUS StopExecute();

    // Event-send configuration, event check, pass-through commands, deny list.
    VESKSTATUS SetEventSendConfig2(const VESK_SysEventInfoEx* pConfig);
    VESKSTATUS CheckEventValid(EVENT_REPORT* pEvent);
    VESKSTATUS ExecuteCommand(const SysEvtCommand* pCommand, uint32_t* pDriverStatus);
    VESKSTATUS AddDenyListEntry(const DenyListRequest* pRequest);
    VESKSTATUS RemoveDenyListEntry(const DenyListRequest* pRequest);
    VESKSTATUS ClearDenyListEntries(const DenyListRequest* pRequest);
    bool IsInDenyList(const EVENT_REPORT* pEvent);

    // The file-operation (RCM) interface.
    VESKSTATUS GetRCMfunctPointer();
    VESKSTATUS InitializeRCM();
    bool DeInitializeRCM();
    void SetEnableRCM(bool bEnableRCM);
    VESKSTATUS CopyRCMData(RCM_API_TABLE* pDest);

    // Driver data.
    VESKSTATUS BackupReadFile(const BackupReadFileInParam* pInParam, BackupReadFileOutParam* pOutParam);
    VESKSTATUS GetProcessForensicData(void* pIn, void* pOut);
    VESKSTATUS ADCSetExtInclusion(const void* pData, uint32_t ulValue);
    VESKSTATUS FileCSISetPidInclusion(const void* pData, uint32_t ulValue);
    VESKSTATUS DumpExploitProcess(uint64_t ProcessId, const std::wstring& dumpPath);

    // Driver commands.
    VESKSTATUS EnableAMSILog(bool bEnable);
    VESKSTATUS ResetBLPFailureCount();
    VESKSTATUS EnableBLP(uint32_t value);
    VESKSTATUS SetBLPThreshold(uint32_t value);
    VESKSTATUS SetBLPSeconds(uint32_t value);
    VESKSTATUS QueryDriverStatus(std::wstring& document);

    // The configuration file qxcomm.cfg.
    VESKSTATUS NeedToSetConfig();
    VESKSTATUS QueryConfigVersion(DriverConfigVersion& version);
    VESKSTATUS SetDriverConfig();
    VESKSTATUS GetDriverConfigVersion(std::wstring& version);
    VESKSTATUS UpdateDriverConfig();

    // File shares and the kernel exclusion limit.
    void GetLanmanServerSharePaths(const wchar_t* pwszValueName);
    VESKSTATUS CheckNonSharedPath(const wchar_t* pwszPath, uint8_t* pbNotShared);
    static VESKSTATUS SetProcessExclusionLimit(uint32_t ulLimit);

    // The share check runs on Windows 6.0 and 6.1 only; tests set it for other systems.
    void OverrideCheckSharePath(bool check) noexcept { m_bCheckSharePath = check; }

    const SysEvtApi& Api() const noexcept { return m_api; }
    CLockEvent& Lock() noexcept { return m_lock; }
    VESKSTATUS RCMStatus() const noexcept { return m_asRCMStatus.load(); }
    bool IsDriverUnavailable() const noexcept { return m_bDriverUnavailable.load(std::memory_order_acquire); }
    bool IsExecutionStopped() const noexcept { return m_bExecutionStopped; }
    bool AllowToStopDornDriver() const noexcept { return m_bAllowToStopDornDriver; }

    // Read by the entry and the pool without the lock (see the thread rules).
    std::atomic<bool> m_bDriverUnavailable{false};

private:
    // A call through the table is made only when the function is bound and,
    // for the calls that test it, the driver is available.
    template <typename F>
    bool CanCall(F function) const noexcept
    {
        return function != nullptr && !IsDriverUnavailable();
    }
    // A wrapper reads its slot once, here, and calls what it read: host
    // threads call in while the tear-down clears the table.
    template <typename F>
    static F ReadOnce(const F& slot) noexcept
    {
        return std::atomic_ref<F>(const_cast<F&>(slot)).load(std::memory_order_acquire);
    }

    // Start-up steps; both status words travel through them.
    void ApplyConfigAndStartDriver();
    void InitializeEx(VESKSTATUS* pasStatus, QXCESTATUS* pqxStatus);
    void RecoverDornDriver(VESKSTATUS* pasStatus, QXCESTATUS* pqxStatus);
    void RepairIntegrity(VESKSTATUS* pasStatus, QXCESTATUS* pqxStatus);
    bool IsDornStoppedByBLP();
    void RestartDornDriver();
    VESKSTATUS ReinstallAdapterDrivers();

    VESKSTATUS DeInitializeLocked();
    void FreeRCMTable() noexcept;
    VESKSTATUS SendBlpCommand(const wchar_t* operation, uint32_t command, const void* input, uint64_t inputSize);
    std::wstring ConfigFilePath() const;
    VESKSTATUS CheckConfigFile(const wchar_t* operation);

    IDriverPlatform* m_pPlatform;
    SysEvtApi m_api{};

    std::set<std::wstring> m_setDefaultProtectedImagePaths;
    std::set<std::wstring> m_setDefaultProtectedFilePaths;
    std::set<std::wstring> m_setDefaultProtectedRegPaths;
    std::set<uint32_t> m_setDefaultProtectedPids;

    bool m_bAllowToStopDornDriver = true;
    bool m_bExecutionStopped = false;                            // under m_lock
    VESKSTATUS m_asDeInitializeStatus = VESK_E_NOT_INITIALIZED;  // under m_lock
    CLockEvent m_lock;
    std::atomic<bool> m_bAMSILogEnabled{false};
    bool m_bCheckSharePath = false;
    std::atomic<VESKSTATUS> m_asRCMStatus{VESK_E_NOT_INITIALIZED};

    // Lower-cased share folder (one trailing backslash) to share name; under m_lockSharePaths.
    std::unordered_map<std::wstring, std::wstring> m_mapSharePaths;
    boost::shared_mutex m_lockSharePaths;

    SRWLOCK m_lockDenyList = SRWLOCK_INIT;
    std::set<std::wstring> m_setDenyList;  // under m_lockDenyList
};

// The process's one driver helper; set by the entry code while it lives.
extern CBraskSysEvtHelper* g_pBraskSysEvtHelper;
// The configuration's oplock switch for RcmCreateFile; on until configured.
extern std::atomic<bool> g_bRcmEnabled;

// The plug-in's own open routine, slot 32 of the RCM table.
HANDLE RcmCreateFile(const wchar_t* path, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* security,
                     DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);
