#include "EventTranslation.h"

#include <atomic>
#include <cstdio>
#include <cwchar>

#include "EventAnswerer.h"
#include "EventTraceScope.h"
#include "LogLine.h"
#include "VeskEventIds.h"
#include "VeskModule.h"

namespace {

constexpr size_t NAME_KEEP_CHARS = 227;  // a longer name keeps this much before the suffix
constexpr size_t NAME_SUFFIX_ROOM = 31;

const wchar_t* NamePart(const wchar_t* path) noexcept
{
    const wchar_t* slash = std::wcsrchr(path, L'\\');
    return slash ? slash + 1 : path;
}

}  // namespace

uint32_t FormatScanningName(const wchar_t* path, uint32_t pid, wchar_t (&out)[SYSEVENT_NAME_CHARS]) noexcept
{
    const wchar_t* name = NamePart(path);
    const bool empty = *name == L'\0';
    const wchar_t* source = empty ? path : name;
    size_t length = std::wcslen(source);
    if (length > SYSEVENT_NAME_CHARS - 1)
        length = SYSEVENT_NAME_CHARS - 1;
    std::wmemcpy(out, source, length);
    out[length] = L'\0';
    if (empty)
        return static_cast<uint32_t>(length);
    if (length > NAME_KEEP_CHARS + 1)
        length = NAME_KEEP_CHARS;
    wchar_t suffix[NAME_SUFFIX_ROOM + 1];
    const int written = _snwprintf_s(suffix, NAME_SUFFIX_ROOM + 1, NAME_SUFFIX_ROOM, L"_%u", pid);
    if (written > 0 && length + static_cast<size_t>(written) < SYSEVENT_NAME_CHARS) {
        std::wmemcpy(out + length, suffix, static_cast<size_t>(written));
        length += static_cast<size_t>(written);
    }
    out[length] = L'\0';
    return static_cast<uint32_t>(length);
}

bool TranslateToVeskEvent(EVENT_REPORT* report, AskEvent& slot, IPoolPolicies& policies)
{
    VESK_SysEvent* record = slot.pSysEvent;
    if (!record || !report)
        return true;
    EventTraceScope trace(L"Log Sarvock TranslateToVeskEvent", reinterpret_cast<uintptr_t>(&slot), SARVOCK_INTERFACE_ID,
                          TRACE_ID_TRANSLATE_TO_VESK_EVENT);

    record->ullReserved0 = 0;
    record->uiEventId = slot.uiEventId;
    record->ullThreadId = static_cast<uint64_t>(report->ulThreadId) | (uint64_t{report->ulThreadIdHigh} << 32);
    record->ullProcessId = static_cast<uint64_t>(report->ulProcessId) | (uint64_t{report->ulProcessIdHigh} << 32);
    // Nothing of an earlier, released report may stay behind.
    record->pwszPath = nullptr;
    record->uiPathInfo = 0;
    record->bIsModified = 0;
    record->bHasOptionValue = 0;
    record->bBlocking = 1;
    record->uiDecisionFlags = 0;
    record->bAsync = (report->ulEventFlags & EVENT_FLAG_BUFFERED) ? 1 : 0;
    record->uiFileOptionFlags = 0;
    record->wszFileName[0] = L'\0';
    record->uiFileNameLength = 0;
    // The answered counts tell the plug-ins whether the driver still waits;
    // the envelope's answer state is what the pool itself goes by.
    const bool waits = CEventAnswerer::IsOwed(slot);
    std::atomic_ref<uint32_t>(record->uiAnsweredCount).store(waits ? 0 : 1);
    std::atomic_ref<uint32_t>(record->uiAnsweredCount2).store(waits ? 0 : 1);
    if (!(report->ulEventFlags & EVENT_FLAG_BLOCKING))
        record->bBlocking = 0;

    const uint32_t pid = report->ulProcessId;
    if (report->ulEventType == VESK_EVENT_ID_PROCESS) {
        if (const wchar_t* image = report->process.image) {
            record->pwszPath = image;
            record->uiPathInfo = static_cast<uint32_t>(std::wcslen(image));
            record->uiOperation = report->process.ulOperation;
            record->uiDevType = report->process.ulExtra192;
        }
        return true;
    }
    if (report->ulEventType != VESK_EVENT_ID_FILEIO || !report->file.path)
        return true;

    const EVENT_REPORT_FILE& file = report->file;
    record->pwszPath = file.path;
    record->uiPathInfo = file.ulAccessInfo;
    record->uiDesiredAccess = file.ulDesiredAccess;
    record->uiFileAttributes = file.FileAttributes;
    record->uiShareAccess = file.ShareAccess;
    record->uiAccessType = file.ulAccessType;
    record->uiDevType = file.DevType;
    record->bIsModified = (file.ulFileOptionFlags & FILE_OPTION_MODIFIED) ? 1 : 0;
    record->ullExtra248 = static_cast<uint64_t>(file.ulExtra248[0]) | (uint64_t{file.ulExtra248[1]} << 32);
    record->uiExtra256 = file.ulExtra256;
    record->uiRealFileAttributes = file.ulRealFileAttributes;
    record->uiFileOptionFlags = file.ulFileOptionFlags;
    record->uiFileNameLength = FormatScanningName(file.path, pid, record->wszFileName);
    if (file.ulAccessType == 4 && (file.ulFileOptionFlags & FILE_OPTION_VALUE_PRESENT)) {
        record->ullOptionValue = file.ullOptionValue;
        record->bHasOptionValue = 1;
    }

    switch (slot.uiAdmissionMark) {
        case ADMISSION_MARK_SKIPPED:
            record->uiDecisionFlags |= SYSEVENT_SKIPPED_PROCESS;
            LOG_INFO << L"The predefined skipped process id=" << pid << L" is existing";
            break;
        case ADMISSION_MARK_TRUSTED:
            LOG_INFO << L"The file '" << file.path << L"' is scanning in async mode";
            record->uiDecisionFlags |= SYSEVENT_TRUSTED_ASYNC;
            record->bAsync = 1;
            // Only an answer the driver took makes the event asynchronous; after a
            // refused one the worker still owes it.
            if (CEventAnswerer::WasAnswered(slot))
                report->ulEventFlags &= ~EVENT_FLAG_BLOCKING;
            LOG_INFO << L"Deferred predefined trusted process=" << pid;
            break;
        case ADMISSION_MARK_COPY:
            record->uiDecisionFlags |= SYSEVENT_COPY_BURST;
            break;
        case ADMISSION_MARK_COPY_SYNC:
            LOG_INFO << L"Defer scan (\"sync\" file copy event): " << file.path;
            record->uiDecisionFlags |= SYSEVENT_COPY_BURST;
            break;
        default:
            break;
    }
    if (slot.uiAdmissionMark == ADMISSION_MARK_SKIPPED || slot.uiAdmissionMark == ADMISSION_MARK_TRUSTED ||
        slot.uiAdmissionMark == ADMISSION_MARK_COPY || slot.uiAdmissionMark == ADMISSION_MARK_COPY_SYNC)
        slot.uiAdmissionMark = ADMISSION_MARK_NONE;

    if (!policies.PassTrustedMsiFilter(slot, *report, *record, pid))
        return false;
    return policies.PassOfficeSearchFilter(*report, *record, pid);
}
