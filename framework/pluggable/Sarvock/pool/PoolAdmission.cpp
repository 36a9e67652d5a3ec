#include "AdapterEventWorkerThreadPoolImpl.h"

#include <shlwapi.h>

#include "EventTraceScope.h"
#include "EventTranslation.h"
#include "FileUtils.h"
#include "LogLine.h"
#include "VeskEventIds.h"
#include "VeskModule.h"
#include "VeskSystemState.h"

// Admission runs on the helper library's thread that reports the event.

namespace {

constexpr uint32_t PROCESS_OPERATION_CREATE = 8;
constexpr uint32_t FILE_ACCESS_PRECREATE = 1;

}  // namespace

// ---- Admission -------------------------------------------------------------

ResourceType CAdapterEventWorkerThreadPoolImpl::QueueFor(const AskEvent& evt)
{
    switch (evt.uiEventId) {
        case NOTIFY_ID_EVENT_PROCESS:
            return RESOURCE_PROCESS;
        case NOTIFY_ID_EVENT_FILEIO:
        case NOTIFY_ID_EVENT_FILEIO_EX:
            return RESOURCE_FILE;
        case NOTIFY_ID_EVENT_REGISTRY:
            return RESOURCE_REG;
        case NOTIFY_ID_EVENT_ASK:
            return RESOURCE_ASK;
        default:
            return RESOURCE_OTH;
    }
}

// True when the event may be answered at once (trusted process, copy burst).
bool CAdapterEventWorkerThreadPoolImpl::AdmitBlockingFileEvent(AskEvent& evt)
{
    const EVENT_REPORT& raw = *evt.pEventReport;
    const uint32_t pid = raw.ulProcessId;
    if (m_policies.IsSkippedProcess(pid)) {
        evt.uiAdmissionMark = ADMISSION_MARK_SKIPPED;
        return false;
    }
    const bool trusted = m_policies.IsTrustedProcess(pid);
    if (!trusted && !IsFileCopy(evt))
        return false;
    const uint64_t limit = m_queues->QueueLimit();
    const uint64_t threshold = limit < 2 ? limit : limit / 2;
    if (m_queues->Count(RESOURCE_FILE) >= threshold) {
        LOG_NOTICE << L"The trusted process(pid=" << pid
                   << L") switches to synchronous mode due to incoming event's count reach the limitation.";
        return false;
    }
    if (trusted) {
        evt.uiAdmissionMark = ADMISSION_MARK_TRUSTED;
        return true;
    }
    evt.uiAdmissionMark = ADMISSION_MARK_COPY;
    // A copy's reads may be answered before they are looked at; an open that
    // may change the file or its security waits for self-protection.
    if (raw.file.ulAccessType == FILE_ACCESS_PRECREATE && AsksToModifyFile(raw.file.ulDesiredAccess)) {
        evt.uiAdmissionMark = ADMISSION_MARK_COPY_SYNC;
        LOG_NOTICE << L"[IsFileCopy] Do not reply this PreCreate file event. path=" << raw.file.path;
        return false;
    }
    return true;
}

bool CAdapterEventWorkerThreadPoolImpl::AddNewEvent(AskEvent& evt)
{
    EventTraceScope trace(L"Log Sarvock AddNewEvent", reinterpret_cast<uintptr_t>(&evt), SARVOCK_INTERFACE_ID,
                          TRACE_ID_ADD_NEW_EVENT);
    // A null report or a pool that is ending refuses the event untouched.
    if (!evt.pEventReport || m_bTerminating.load() || !m_queues->Exists())
        return false;
    CEventAnswerer::Accept(evt);
    const EVENT_REPORT& raw = *evt.pEventReport;
    const uint32_t pid = raw.ulProcessId;
    ResourceType type = QueueFor(evt);
    bool answerNow = false;
    if (type == RESOURCE_ASK) {
        LOG_INFO << L"Receiving ask event. evtType=" << raw.ulEventType << L" SubjectPid=" << pid;
    } else if (!(raw.ulEventFlags & EVENT_FLAG_BLOCKING)) {
        type = RESOURCE_ASYNC;
    } else {
        if (raw.ulEventType == VESK_EVENT_ID_FILEIO)
            answerNow = AdmitBlockingFileEvent(evt);
        if (m_bBypassProcessNotificationFromRemote.load() && raw.ulEventType == VESK_EVENT_ID_PROCESS &&
            raw.process.ulOperation == PROCESS_OPERATION_CREATE && raw.process.image &&
            PathIsNetworkPathW(raw.process.image)) {
            answerNow = true;
            LOG_INFO << L"ReplyEventReport=" << raw.process.image << L", ulType=" << raw.ulEventType
                     << L", ulOperation=" << raw.process.ulOperation;
        }
        if (m_policies.IsServiceProcess(pid))
            type = RESOURCE_SERVICE;
    }
    if (answerNow)
        m_answerer.Answer(evt, 0);
    if (m_queues->Push(type, evt))
        return true;
    // Answered already, the report is ours: it leaves the pool here.
    if (CEventAnswerer::WasAnswered(evt)) {
        m_answerer.Release(evt);
        return true;
    }
    return false;
}

bool CAdapterEventWorkerThreadPoolImpl::IsFileCopy(const AskEvent& evt)
{
    if (!m_bEnableFileCopyMonitor.load())
        return false;
    const EVENT_REPORT* raw = evt.pEventReport;
    if (!raw) {
        LOG_ERROR << L"[IsFileCopy] raw_event is NULL.";
        return false;
    }
    const EVENT_REPORT_FILE& file = raw->file;
    if (!file.path) {
        LOG_ERROR << L"[IsFileCopy] path is NULL.";
        return false;
    }
    EventTraceScope trace(L"Log Sarvock IsFileCopy", reinterpret_cast<uintptr_t>(&evt), SARVOCK_INTERFACE_ID,
                          TRACE_ID_IS_FILE_COPY);
    FileAccessFlags access{};
    DecodeFileAccessMask(file.ulDesiredAccess, file.ShareAccess, access);
    LOG_DETAIL << L"[IsFileCopy] path=" << file.path << L", AccessType=" << file.ulAccessType << L", IsSmartCreate="
               << ((file.ulFileOptionFlags & FILE_OPTION_SMART_CREATE) ? L'1' : L'0') << L", ulRealFileAttributes="
               << file.ulRealFileAttributes << L", FileAttributes=" << file.FileAttributes << L", FileOptionFlags="
               << file.ulFileOptionFlags << L", DesiredAccess=" << file.ulDesiredAccess << L", ShareAccess="
               << file.ShareAccess << L", DevType=" << file.DevType << L", bRead=" << (access.bRead ? L'1' : L'0')
               << L", bWrite=" << (access.bWrite ? L'1' : L'0') << L", bExecute=" << (access.bExecute ? L'1' : L'0')
               << L", bDelete=" << (access.bDelete ? L'1' : L'0');
    if (file.ulAccessType == FILE_ACCESS_PRECREATE && access.bExecute)
        return false;
    const bool copy = m_policies.IsCopyBehavior(*raw);
    if (copy)
        LOG_DETAIL << L"[IsFileCopy] Match Copying Behavior: " << file.path;
    return copy;
}

void CAdapterEventWorkerThreadPoolImpl::AddPemTerminatedQueue(uint32_t pid)
{
    if (m_pemTerminated.Contains(pid))
        return;
    if (m_pemTerminated.Insert(pid))
        LOG_INFO << L"Add PEM Terminated Queue successfully pid=" << pid;
    else
        LOG_INFO << L"Add PEM Terminated Queue failed!! pid=" << pid;
}

void CAdapterEventWorkerThreadPoolImpl::RemovePemTerminatedQueue(uint32_t pid)
{
    if (m_pemTerminated.Erase(pid))
        LOG_INFO << L"Remove PEM Terminated Queue successfully pid=" << pid;
}
