#pragma once
// The helper library's named exports as one table: the binding order, the
// function type of each, and the member that holds it once bound.
#include "QxSysEvt.h"

// X(name): bound by the name "QXSYSEVT_" name, held in SysEvtApi::pf##name.
#define QXSYSEVT_EXPORT_TABLE(X)  \
    X(DeInitialize)               \
    X(ReplyEventReport)           \
    X(ReferenceEventReport)       \
    X(ReleaseEventReport)         \
    X(QueryFuncInterface)         \
    X(RegisterCallbackFunction)   \
    X(UnRegisterCallbackFunction) \
    X(SetEventSendConfig)         \
    X(GetEventSendConfig)         \
    X(SetConfigToDevice)          \
    X(StartExecute)               \
    X(StopExecute)                \
    X(ExecuteCommand)             \
    X(AddProtectedItems)          \
    X(RemoveProtectedItems)       \
    X(ProtectionCheck)            \
    X(IntegrityCheck)             \
    X(BackupReadFile)             \
    X(ReplyEventReportEx)         \
    X(GetProcessForensicData)     \
    X(InitializeEx)               \
    X(ADCSetExtInclusion)         \
    X(FileCSISetPidInclusion)     \
    X(SetEventSendConfig2)        \
    X(GetEventSendConfig2)        \
    X(CheckEventValid)

// Null while unbound: before binding, for a missing export, and after the
// table is cleared at de-initialisation.
struct SysEvtApi {
#define QXSYSEVT_API_MEMBER(name) PFN_QXSYSEVT_##name pf##name = nullptr;
    QXSYSEVT_EXPORT_TABLE(QXSYSEVT_API_MEMBER)
#undef QXSYSEVT_API_MEMBER
};
