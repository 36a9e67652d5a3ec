#include "FileCopyAdmission.h"

#include "EventTraceScope.h"
#include "FileUtils.h"
#include "LogLine.h"
#include "VeskModule.h"
#include "VeskSystemState.h"

CFileCopyAdmission::CFileCopyAdmission(IPolicyEnvironment& environment, CopyBehaviorMonitor::TickSource tick)
    : m_monitor(std::move(tick), [&environment](bool bEntered) {
          if (bEntered)
              environment.EnteringBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
          else
              environment.ExitingBusyState(VESK_SYSTEM_IO_BUSY_FILE_COPY);
      })
{
}

bool CFileCopyAdmission::IsFileCopy(const AskEvent& evt)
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
               << ((file.ulFileOptionFlags & FILE_OPTION_SMART_CREATE) != 0) << L", ulRealFileAttributes="
               << file.ulRealFileAttributes << L", FileAttributes=" << file.FileAttributes << L", FileOptionFlags="
               << file.ulFileOptionFlags << L", DesiredAccess=" << file.ulDesiredAccess << L", ShareAccess="
               << file.ShareAccess << L", DevType=" << file.DevType << L", bRead=" << (access.bRead != 0)
               << L", bWrite=" << (access.bWrite != 0) << L", bExecute=" << (access.bExecute != 0) << L", bDelete="
               << (access.bDelete != 0);
    // A program being started is never part of a copy.
    if (file.ulAccessType == FILE_ACCESS_PRE_CREATE && access.bExecute)
        return false;
    // The monitor's burst callback turns the start and end it reports into the busy state.
    uint8_t enter = 0;
    uint8_t exit = 0;
    if (!m_monitor.ProcessEvent(raw, &enter, &exit))
        return false;
    LOG_DETAIL << L"[IsFileCopy] Match Copying Behavior: " << file.path;
    return true;
}

void CFileCopyAdmission::ForgetThread(uint32_t threadId)
{
    if (m_bEnableFileCopyMonitor.load())
        m_monitor.RemoveThread(threadId);
}
