#include "EventDescription.h"

#include <cwchar>

#include "IntegrationEvent_generated.h"
#include "IntegrationPayload.h"
#include "LogLine.h"
#include "VeskEventIds.h"

namespace {

using Sarvock::Integration::IntegrationEventTable;

const wchar_t* Mode(const EVENT_REPORT& r) noexcept
{
    return (r.ulEventFlags & EVENT_FLAG_BLOCKING) ? L"SYNC" : L"ASYNC";
}

// A registry text of a given length, with each character 0 shown as "\x00".
std::wstring ShowZeros(const wchar_t* text, uint32_t length)
{
    std::wstring out;
    for (uint32_t i = 0; text && i < length; ++i) {
        if (text[i] == L'\0')
            out += L"\\x00";
        else
            out += text[i];
    }
    return out;
}

std::wstring_view OrNull(std::wstring_view text, const void* present) noexcept
{
    return present ? text : std::wstring_view(L"NULL");
}

void DescribeIntegration(const EVENT_REPORT& r, const wchar_t* name, uint32_t level, std::wstring_view exe)
{
    const IntegrationEventTable* table = GetIntegrationPayload(&r);
    if (!table) {
        LOG_AT(level) << L"pEventData is NULL";
        return;
    }
    const uint32_t configId = table->config_id();
    if (configId <= 1) {
        if (const auto* wmi = table->wmi_consumer())
            LOG_AT(level) << name << L", " << Mode(r) << L", ConfigID = " << configId << L", SubType = "
                          << wmi->sub_type() << L", NameSpace = "
                          << OrNull(PayloadString(wmi->name_space()), wmi->name_space()) << L", Class = "
                          << OrNull(PayloadString(wmi->class_()), wmi->class_()) << L", ConsumerName = "
                          << OrNull(PayloadString(wmi->consumer_name()), wmi->consumer_name()) << L", FilterName = "
                          << OrNull(PayloadString(wmi->filter_name()), wmi->filter_name());
    } else if (configId == 19) {
        const auto* file = table->target_as_FileEventTable();
        if (table->file_attribute() && file)
            LOG_AT(level) << name << L", ConfigID = " << configId << L", Filepath: "
                          << OrNull(PayloadString(file->file_path()), file->file_path()) << L", Attribute: "
                          << table->file_attribute()->attribute();
    } else if (configId == 25) {
        std::wstring target;
        if (const auto* processes = table->target_as_TargetProcessEventTable())
            if (processes->process_ids() && processes->process_ids()->size() > 0 && processes->process_ids()->Get(0))
                target = std::to_wstring(processes->process_ids()->Get(0));
        LOG_AT(level) << name << L", " << Mode(r) << L", ConfigID = " << configId << L", TargetProcId = " << target
                      << L", tid = " << r.ulThreadId << L", pid = " << r.ulProcessId << L", exe = " << exe;
    } else if (configId >= 26 && configId <= 30) {
        LOG_AT(level) << name << L", " << Mode(r) << L", ConfigID = " << configId << L", tid = " << r.ulThreadId
                      << L", pid = " << r.ulProcessId << L", exe = " << exe;
    } else if (configId == 32) {
        if (const auto* object = table->target_as_ObjectPathEventTable())
            LOG_AT(level) << name << L", ConfigID = " << configId << L", ObjectPath: "
                          << PayloadString(object->object_path());
    } else if (configId == 33) {
        if (const auto* read = table->process_as_ProcessReadEventTable())
            LOG_AT(level) << L", ConfigID = " << configId << L", ProcessId = " << read->process_id()
                          << L", BaseAddress = " << static_cast<uint32_t>(read->base_address())
                          << L", NumberOfBytesToRead = " << static_cast<uint32_t>(read->number_of_bytes_to_read());
    } else {
        LOG_AT(level) << name << L", Unhandled ConfigID = " << configId;
    }
}

void DescribeAmsi(const EVENT_REPORT& r, const wchar_t* name, uint32_t level)
{
    std::wstring_view app;
    std::wstring_view content;
    int64_t session = 0;
    ReadAmsiEventData(r.amsi.payload, app, content, session);
    LOG_AT(level) << name << L", " << Mode(r) << L", AMSISubType = " << r.amsi.payload.AMSISubType << L", iSession = "
                  << session << L", pwsAppName = " << app << L", pwsContentName = " << content
                  << L", ulCurrentContentSize = " << r.amsi.ulCurrentContentSize;
}

}  // namespace

void ReadAmsiEventData(const AMSI_EVENT_PAYLOAD& payload, std::wstring_view& appName, std::wstring_view& contentName,
                       int64_t& session)
{
    if (payload.AMSISubType == 0) {
        if (payload.named.pwsAppName)
            appName = {payload.named.pwsAppName, static_cast<size_t>(payload.named.ullAppNameLength / 2)};
        if (payload.named.pwsContentName)
            contentName = {payload.named.pwsContentName, static_cast<size_t>(payload.named.ullContentNameLength / 2)};
        session = payload.named.iSession;
    } else if (payload.AMSISubType == 1) {
        session = payload.session.iSession;
    } else {
        LOG_NOTICE << L"rAMSIevent.SubType invalid";
    }
}

std::wstring FormatHexList(const uint64_t* values, uint32_t count)
{
    std::wstring out;
    wchar_t item[24];
    for (uint32_t i = 0; values && i < count; ++i) {
        _snwprintf_s(item, 24, _TRUNCATE, L" 0x%llx", static_cast<unsigned long long>(values[i]));
        out += item;
    }
    return out;
}

void LogEventDescription(const EVENT_REPORT* report, uint32_t level, std::wstring_view exe)
{
    if (!report || !LogGateOpen(Log_GetDefaultHandle(), VESK_LOG_MODULE, level))
        return;
    const EVENT_REPORT& r = *report;
    const wchar_t* name = EventIdToName(r.ulEventType);
    switch (EventIdToNotifyId(r.ulEventType)) {
        case NOTIFY_ID_EVENT_FILEIO: {
            const EVENT_REPORT_FILE& f = r.file;
            LOG_AT(level) << name << L", " << Mode(r) << L", ulAccessType=" << f.ulAccessType << L", ulDesiredAccess="
                          << f.ulDesiredAccess << L", bIsModified="
                          << ((f.ulFileOptionFlags & FILE_OPTION_MODIFIED) ? L"Yes" : L"No") << L", ulFileOptionFlags="
                          << f.ulFileOptionFlags << L", path=" << f.path << L", IsSmartCreate="
                          << ((f.ulFileOptionFlags & FILE_OPTION_SMART_CREATE) ? L"1" : L"0") << L", IsCloudFile="
                          << ((f.ulFileOptionFlags & FILE_OPTION_CLOUD_FILE) ? L"1" : L"0") << L", ulOptions="
                          << f.ulOptions << L", ulRealFileAttributes=" << f.ulRealFileAttributes
                          << L", BackupInfo.FileSize=" << f.BackupInfo.FileSize << L", BackupInfo.Pid="
                          << f.BackupInfo.Pid << L", BackupInfo.Tid=" << f.BackupInfo.Tid << L", BackupInfo.Seq="
                          << f.BackupInfo.Seq << L", tid=" << r.ulThreadId << L", pid=" << r.ulProcessId << L", exe="
                          << exe << L", RAList=" << FormatHexList(r.pRAList, r.ulRAListCount);
            break;
        }
        case NOTIFY_ID_EVENT_PROCESS:
            LOG_AT(level) << name << L", " << Mode(r) << L", ulDesiredAccess=" << r.process.ulDesiredAccess
                          << L", ObjectProcId=" << r.process.ObjectProcId << L", ulOperation=" << r.process.ulOperation
                          << L", image=" << (r.process.image ? r.process.image : L"NULL") << L", tid=" << r.ulThreadId
                          << L", pid=" << r.ulProcessId << L", exe=" << exe << L", IsWSL=" << r.process.IsWSL;
            break;
        case NOTIFY_ID_EVENT_REGISTRY:
            LOG_AT(level) << name << L", " << Mode(r) << L", ulAccessType=" << r.registry.ulAccessType << L", keypath="
                          << ShowZeros(r.registry.pwcKeyPath, r.registry.ulKeyPathLength) << L", ulNewKeyNameLength="
                          << r.registry.ulNewKeyNameLength << L", subkey=" << r.registry.pwszSubKey << L", valuename="
                          << ShowZeros(r.registry.pwcValueName, r.registry.ulValueNameLength) << L", ulValueNameLength="
                          << r.registry.ulValueNameLength << L", tid=" << r.ulThreadId << L", pid=" << r.ulProcessId
                          << L", exe=" << exe;
            break;
        case NOTIFY_ID_EVENT_API: {
            const uint32_t op = r.api.ulOperation;
            LOG_AT(level) << name << L", " << Mode(r) << L", api=" << r.api.pszApiName << L", operation="
                          << (op == 0   ? L"PreApi"
                              : op == 1 ? L"PostApi"
                                        : L"unknownoperation")
                          << L", pid=" << r.api.ulProcessId << L", tid=" << r.api.ulThreadId << L", subject pid="
                          << r.ulProcessId << L", subject tid=" << r.ulThreadId << L", exe=" << exe;
            break;
        }
        case NOTIFY_ID_EVENT_EXPLOIT:
            LOG_AT(level) << name << L", " << Mode(r) << L", ExploitType=" << r.subtyped.ulSubType << L", Flags="
                          << r.subtyped.Flags << L", tid=" << r.ulThreadId << L", pid=" << r.ulProcessId << L", exe="
                          << exe;
            break;
        case NOTIFY_ID_EVENT_SUSPICIOUS:
            LOG_AT(level) << name << L", " << Mode(r) << L", SuspiciousID=" << r.subtyped.ulSubType << L", Flags="
                          << r.subtyped.Flags << L", tid=" << r.ulThreadId << L", pid=" << r.ulProcessId << L", exe="
                          << exe;
            break;
        case NOTIFY_ID_EVENT_AMSI:
            DescribeAmsi(r, name, level);
            break;
        case NOTIFY_ID_EVENT_INTEGRATION:
            DescribeIntegration(r, name, level, exe);
            break;
        default:
            LOG_AT(level) << name << L", Unhandled event type = " << r.ulEventType;
            break;
    }
}
