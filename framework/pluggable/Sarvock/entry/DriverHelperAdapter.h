#pragma once
// The driver helper as entry sees it: the process's CBraskSysEvtHelper.
#include <string>

#include "AdapterPorts.h"
#include "BlpDriverPlatform.h"
#include "BraskSysEvtHelper.h"

class CDriverHelperAdapter final : public IDriverHelperPort {
public:
    // `folder` ends with a backslash; the helper library is loaded from it.
    CDriverHelperAdapter(VESKSTATUS* pasConstructStatus, const std::wstring& folder);
    ~CDriverHelperAdapter() override;
    CDriverHelperAdapter(const CDriverHelperAdapter&) = delete;
    CDriverHelperAdapter& operator=(const CDriverHelperAdapter&) = delete;

    VESKSTATUS Initialize() override { return m_helper.Initialize(); }
    bool RegisterEventCallback(PFN_SystemEventCallback callback) override;
    VESKSTATUS UnregisterEventCallback() override;
    VESKSTATUS StartExecute() override { return m_helper.StartExecute(); }
    VESKSTATUS StopExecute() override { return m_helper.StopExecute(); }
    VESKSTATUS SetConfigToDevice(uint32_t configId, void* data) override;
    VESKSTATUS DeInitialize() override { return m_helper.DeInitialize(); }
    void StopDriver() override { m_helper.StopDriver(); }
    void AddServerShares(const std::vector<std::wstring>& shareNames) override;
    void SetEnableRCM(bool bEnable) override { m_helper.SetEnableRCM(bEnable); }
    VESKSTATUS EnableAMSILog(bool bEnable) override { return m_helper.EnableAMSILog(bEnable); }
    void SetUseRcmOplockAPI(bool bUse) override { g_bRcmEnabled.store(bUse); }

    VESKSTATUS SetEventSendConfig(const EventSendConfig* config) override
    {
        return m_helper.SetEventSendConfig(config);
    }
    VESKSTATUS QueryFuncInterface(uint64_t first, uint64_t second) override
    {
        return m_helper.QueryFuncInterface(first, second);
    }
    VESKSTATUS ReplyEventReport(EVENT_REPORT* report, uint32_t answer) override
    {
        return m_helper.ReplyEventReport(report, answer);
    }
    VESKSTATUS AddProtectedItems(const ProtectedItemList* list) override { return m_helper.AddProtectedItems(list); }
    VESKSTATUS RemoveProtectedItems(const ProtectedItemList* list) override
    {
        return m_helper.RemoveProtectedItems(list);
    }
    VESKSTATUS BackupReadFile(const BackupReadFileInParam* in, BackupReadFileOutParam* out) override
    {
        return m_helper.BackupReadFile(in, out);
    }
    VESKSTATUS GetProcessForensicData(void* in, void* out) override { return m_helper.GetProcessForensicData(in, out); }
    VESKSTATUS ADCSetExtInclusion(const ExtInclusionRecord* record, uint32_t value) override
    {
        return m_helper.ADCSetExtInclusion(record, value);
    }
    VESKSTATUS FileCSISetPidInclusion(const uint32_t* pid, uint32_t value) override
    {
        return m_helper.FileCSISetPidInclusion(pid, value);
    }
    VESKSTATUS AddDenyListEntry(const DenyListRequest* request) override { return m_helper.AddDenyListEntry(request); }
    VESKSTATUS RemoveDenyListEntry(const DenyListRequest* request) override
    {
        return m_helper.RemoveDenyListEntry(request);
    }
    VESKSTATUS ClearDenyListEntries(const DenyListRequest* request) override
    {
        return m_helper.ClearDenyListEntries(request);
    }
    VESKSTATUS CopyRCMData(RCM_API_TABLE* table) override { return m_helper.CopyRCMData(table); }
    VESKSTATUS CheckNonSharedPath(const wchar_t* path, uint8_t* notShared) override
    {
        return m_helper.CheckNonSharedPath(path, notShared);
    }
    VESKSTATUS ExecuteCommand(const SysEvtCommand* command, uint32_t* driverStatus) override
    {
        return m_helper.ExecuteCommand(command, driverStatus);
    }
    VESKSTATUS SetProcessExclusionLimit(uint32_t limit) override
    {
        return CBraskSysEvtHelper::SetProcessExclusionLimit(limit);
    }
    VESKSTATUS UpdateDriverConfig() override { return m_helper.UpdateDriverConfig(); }
    VESKSTATUS GetDriverConfigVersion(std::wstring& version) override
    {
        return m_helper.GetDriverConfigVersion(version);
    }
    void ShareWithCrashLoopPrevention(const PluginInterfaceOrganizer& host) override;
    void TakeBackFromCrashLoopPrevention() override;

    // The pool answers and releases reports through the helper itself, and
    // its self-protection calls the helper's protected-item operations.
    CBraskSysEvtHelper& Helper() noexcept { return m_helper; }

private:
    // Start-up asks the crash-loop prevention whether it stopped the driver;
    // built before the helper, which keeps a pointer to it.
    CBlpDriverPlatform m_platform;
    CBraskSysEvtHelper m_helper;
    bool m_bSharedWithBlp = false;  // the process's crash-loop prevention holds m_helper
};
