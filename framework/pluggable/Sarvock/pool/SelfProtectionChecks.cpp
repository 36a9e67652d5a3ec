#include "SelfProtectionChecks.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <utility>
#include <cwchar>
#include <cwctype>

#include "AskEvent.h"
#include "EventDescription.h"
#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "UniqueHandle.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr uint32_t FILE_ACCESS_RENAME = 5;
constexpr uint32_t REG_OPERATION_SET_VALUE = 15;
constexpr uint32_t REG_OPERATION_SET_SECURITY = 21;
constexpr uint32_t PROTECTION_TOUCHED = 1;
constexpr uint32_t BROWSER_PLUGIN_MODULE_ID = 20002;

constexpr std::wstring_view kPlatformRootKey = L"hklm\\software\\orlith";
// Windows carries out both values at the next boot.
constexpr std::wstring_view kPendingRenameValues[] = {L"PendingFileRenameOperations", L"PendingFileRenameOperations2"};
constexpr const wchar_t* kProgramFilesX86Root = L"C:\\Program Files (x86)\\Orlith";
constexpr const wchar_t* kWatchDogImage = L"tallowick.exe";

// The browser plug-in's settings keys (one per class id), the Firefox
// extensions key and the plug-in's extension id, all lower case.
constexpr std::wstring_view kBrowserPluginSettingsKeys[] = {
    L"hkcu\\software\\microsoft\\windows\\currentversion\\ext\\settings\\{5e0a1c43-8b7d-4f26-9a31-c84d2e6b7f05}",
    L"hkcu\\software\\microsoft\\windows\\currentversion\\ext\\settings\\{a3d94f12-6c5e-47b8-b0e1-39f27c8d5a64}",
};
constexpr std::wstring_view kFirefoxExtensionsKey = L"hklm\\software\\mozilla\\firefox\\extensions";
constexpr std::wstring_view kPluginExtensionId = L"{d27b6c85-1f4a-4e93-8d60-5ab3c9e714f2}";
static_assert(kBrowserPluginSettingsKeys[0].size() == 98 && kBrowserPluginSettingsKeys[1].size() == 98);
static_assert(kFirefoxExtensionsKey.size() == 40 && kPluginExtensionId.size() == 38);

wchar_t Fold(wchar_t c) noexcept
{
    return static_cast<wchar_t>(std::towlower(c));
}

// `text` begins with `prefix`, letter case ignored. An empty prefix begins nothing.
bool StartsWithNoCase(std::wstring_view text, std::wstring_view prefix) noexcept
{
    if (prefix.empty() || text.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (Fold(text[i]) != Fold(prefix[i]))
            return false;
    return true;
}

bool EqualsNoCase(std::wstring_view a, std::wstring_view b) noexcept
{
    return a.size() == b.size() && StartsWithNoCase(a, b);
}

std::wstring_view Terminated(const wchar_t* text) noexcept
{
    return text ? std::wstring_view(text) : std::wstring_view{};
}

// A registry event's key path and value name are not terminated: their lengths say where they end.
std::wstring_view KeyPath(const EVENT_REPORT& event) noexcept
{
    const EVENT_REPORT_REGISTRY& reg = event.registry;
    return reg.pwcKeyPath ? std::wstring_view(reg.pwcKeyPath, reg.ulKeyPathLength) : std::wstring_view{};
}

std::wstring_view ValueName(const EVENT_REPORT& event) noexcept
{
    const EVENT_REPORT_REGISTRY& reg = event.registry;
    return reg.pwcValueName ? std::wstring_view(reg.pwcValueName, reg.ulValueNameLength) : std::wstring_view{};
}

// A volume name "Volume{GUID}\..." (its NT prefix gone) on the drive the
// volume is mounted as, "X:\..."; any other path as it is.
std::wstring WithVolumesDrive(std::wstring path)
{
    const size_t close = path.find(L'}');
    if (!StartsWithNoCase(path, L"Volume{") || close == std::wstring::npos)
        return path;
    const std::wstring volume = L"\\\\?\\" + path.substr(0, close + 1) + L"\\";
    wchar_t mounts[MAX_PATH] = {};  // a multi-string of the volume's mount points
    DWORD length = 0;
    if (!GetVolumePathNamesForVolumeNameW(volume.c_str(), mounts, MAX_PATH, &length) || mounts[0] == L'\0' ||
        mounts[1] != L':')
        return path;
    return path.replace(0, close + 1, mounts, 2);
}

// A device path "\Device\HarddiskVolumeN\..." on the drive whose letter
// names that device, "X:\..."; any other path as it is.
std::wstring WithDriveLetter(std::wstring path)
{
    if (!StartsWithNoCase(path, L"\\Device\\"))
        return WithVolumesDrive(std::move(path));
    for (wchar_t letter = L'A'; letter <= L'Z'; ++letter) {
        const wchar_t drive[] = {letter, L':', L'\0'};
        wchar_t target[MAX_PATH] = {};
        if (QueryDosDeviceW(drive, target, MAX_PATH) == 0)
            continue;
        const std::wstring_view device(target);  // the first of the targets
        if (StartsWithNoCase(path, device) && (path.size() == device.size() || path[device.size()] == L'\\'))
            return path.replace(0, device.size(), drive);
    }
    return path;
}

// Short (8.3) components spelled out, when the path exists; the path as it is otherwise.
std::wstring WithLongNames(std::wstring path)
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = path.empty() ? 0 : GetLongPathNameW(path.c_str(), buffer, MAX_PATH);
    if (length != 0 && length < MAX_PATH)
        path.assign(buffer, length);
    return path;
}

// A rename entry may begin with "!" (replace an existing target) and an NT
// prefix \??\ before its path, and may name a folder through its device, its
// volume or its short name: the path on its drive, in long names, is what
// names it.
std::wstring LocalFormOfRenameEntry(std::wstring_view entry)
{
    if (entry.starts_with(L'!'))
        entry.remove_prefix(1);
    if (constexpr std::wstring_view kNtPrefix = L"\\??\\"; entry.starts_with(kNtPrefix))
        entry.remove_prefix(kNtPrefix.size());
    return WithLongNames(WithDriveLetter(std::wstring(entry)));
}

std::wstring Lower(std::wstring_view text)
{
    std::wstring lower(text);
    for (wchar_t& c : lower)
        c = Fold(c);
    return lower;
}

}  // namespace

BrowserPluginStrings DefaultBrowserPluginStrings()
{
    BrowserPluginStrings strings;
    strings.wstrIEFolder = L"c:\\program files\\internet explorer";
    strings.wstrIEImagePath = strings.wstrIEFolder + L"\\iexplore.exe";
    strings.wstrFirefoxImage = L"c:\\program files\\mozilla firefox\\firefox.exe";
    return strings;
}

bool PathEndsWithKeyword(const std::wstring& path, const std::wstring& keyword)
{
    wchar_t buffer[MAX_PATH] = {};
    const DWORD length = path.empty() ? 0 : GetFullPathNameW(path.c_str(), MAX_PATH, buffer, nullptr);
    std::wstring local;
    if (length == 0 || length > MAX_PATH - 1)
        LOG_INFO << L"Invalid wstrInputPath = " << path;
    else
        local.assign(buffer, length);
    while (!local.empty() && local.back() == L'\\')
        local.pop_back();
    LOG_INFO << L"wstrLocalPath = " << local << L", wstrLocalKeyword = " << keyword;
    if (keyword.empty() || local.size() < keyword.size())
        return false;
    return EqualsNoCase(std::wstring_view(local).substr(local.size() - keyword.size()), keyword);
}

std::vector<std::wstring> SplitMultiString(const uint8_t* data, uint32_t byteSize)
{
    std::vector<std::wstring> strings;
    if (!data || byteSize < sizeof(wchar_t))
        return strings;
    const size_t chars = byteSize / sizeof(wchar_t);
    std::wstring buffer(chars, L'\0');
    std::memcpy(buffer.data(), data, chars * sizeof(wchar_t));  // the value data need not be aligned
    size_t start = 0;
    while (start < chars) {
        const size_t end = buffer.find(L'\0', start);
        if (end == std::wstring::npos)
            break;  // runs to the end unterminated: not a string of the list
        if (end > start)
            strings.push_back(buffer.substr(start, end - start));
        start = end + 1;
    }
    return strings;
}

std::wstring GetParentFolder(std::wstring path)
{
    while (!path.empty() && path.back() == L'\\')
        path.pop_back();
    const size_t slash = path.rfind(L'\\');
    if (slash == std::wstring::npos)
        return {};
    path.resize(slash);
    LOG_INFO << L"GetParentFolder = " << path;
    return path;
}

CSelfProtectionChecks::CSelfProtectionChecks(const SelfProtectFolders& folders, std::wstring productRootFolder,
                                             BrowserPluginStrings browsers, ProtectionQuery driver,
                                             IProcessTableView& processes, PluginInterfaceOrganizer* host)
    : m_folders(folders),
      m_wstrProductRootFolder(std::move(productRootFolder)),
      m_browsers(std::move(browsers)),
      m_driver(std::move(driver)),
      m_processes(processes),
      m_pPluginOrg(host)
{
}

bool CSelfProtectionChecks::IsInOwnLogFolders(const wchar_t* path) const
{
    const std::wstring_view text = Terminated(path);
    return StartsWithNoCase(text, m_folders.wstrDebugFolder) || StartsWithNoCase(text, m_folders.wstrDumpFolder);
}

bool CSelfProtectionChecks::ProtectionCheck(EVENT_REPORT* event)
{
    if (!event)
        return false;
    // Writes into the platform's own log and dump folders are never violations.
    // A rename names two paths and is exempt only when both lie there: a file
    // moved out of those folders may land on a protected one.
    if (event->ulEventType == VESK_EVENT_ID_FILEIO && IsInOwnLogFolders(event->file.path)) {
        const bool bRename = event->file.ulAccessType == FILE_ACCESS_RENAME;
        if (!bRename || !event->file.pwszTargetPath || IsInOwnLogFolders(event->file.pwszTargetPath))
            return false;
    }
    if (event->ulEventType == VESK_EVENT_ID_REGISTRY && event->registry.ulAccessType == REG_OPERATION_SET_SECURITY &&
        EqualsNoCase(KeyPath(*event), kPlatformRootKey)) {
        LOG_INFO << L"Violation happened!!";
        DescribeEvent(event);
        return true;
    }

    uint32_t answer = 0;
    if (const VESKSTATUS status = m_driver ? m_driver(event, &answer) : VESK_E_HELPER_CALL_FAILED; Failed(status))
        LOG_ERROR << L"Calling ProtectionCheck() failed!";
    if (answer != PROTECTION_TOUCHED)
        return false;

    if (m_processes.IsSystemProcess(event->ulProcessId)) {
        LOG_INFO << L"Pass an event triggered by system process.";
        DescribeEvent(event);
        return false;
    }
    if (m_bAllowBrowserPluginEvents.load() && IsBrowserPluginEvent(event)) {
        LOG_INFO << L"Pass BHO event for IE and FF";
        DescribeEvent(event);
        return false;
    }
    LOG_INFO << L"Violation happened!!";
    AnnounceViolation(event);
    DescribeEvent(event);
    return true;
}

void CSelfProtectionChecks::AnnounceViolation(EVENT_REPORT* event) const
{
    PluginInterfaceClass eventManager(m_pPluginOrg, ID_INTERFACE_EVENT_PROCESSOR);
    if (!eventManager.IsAvailable())
        return;
    AskEvent notice{};
    notice.uiEventId = NOTIFY_ID_EVENT_VIOLATION;
    notice.pEventReport = event;
    // The verdict stands whatever the event manager answers.
    static_cast<void>(eventManager.CallFunc(NOTIFY_ID_DISPATCH_EVENT, &notice, nullptr));
}

bool CSelfProtectionChecks::CheckPendingFileRenameOperations(const EVENT_REPORT* event) const
{
    if (!event || !(m_dwOwnSelfProtectFeatures.load() & OWN_SELF_PROTECT_PENDING_RENAME))
        return false;
    // Registry value names are case-insensitive: any spelling sets the same value.
    if (event->ulEventType != VESK_EVENT_ID_REGISTRY || event->registry.ulAccessType != REG_OPERATION_SET_VALUE ||
        std::none_of(std::begin(kPendingRenameValues), std::end(kPendingRenameValues),
                     [event](std::wstring_view name) { return EqualsNoCase(ValueName(*event), name); }))
        return false;
    LOG_INFO << L"PendingFileRenameOperations write";
    bool violation = false;
    for (const std::wstring& entry : SplitMultiString(event->registry.pValueData, event->registry.ulDataSize)) {
        const std::wstring path = LocalFormOfRenameEntry(entry);
        if (PathEndsWithKeyword(path, m_wstrProductRootFolder) || PathEndsWithKeyword(path, kProgramFilesX86Root)) {
            violation = true;
            break;
        }
    }
    if (!violation)
        return false;
    LOG_INFO << L"VESK Violation happened!!";
    DescribeEvent(event);
    return true;
}

bool CSelfProtectionChecks::IsBrowserPluginEvent(const EVENT_REPORT* event) const
{
    if (!event)
        return false;
    const bool registry = event->ulEventType == VESK_EVENT_ID_REGISTRY;
    bool ownExtensionEntry = false;
    if (registry && IsFirefoxExtensionsKey(KeyPath(*event))) {
        if (!IsPluginExtensionValue(ValueName(*event)))
            return true;
        ownExtensionEntry = true;
    }
    std::wstring image;
    GetProcessImageFromTable(event->ulProcessId, image, true);
    if (image.empty())
        return false;
    if (IsInternetExplorerImage(image))
        return registry && IsBrowserPluginSettingsKey(KeyPath(*event));
    if (image != m_browsers.wstrFirefoxImage)
        return false;
    if (ownExtensionEntry)
        return true;
    if (event->ulEventType != VESK_EVENT_ID_FILEIO || Terminated(event->file.path).empty())
        return false;
    wchar_t module[MAX_PATH] = {};
    _snwprintf_s(module, MAX_PATH, _TRUNCATE, L"%s\\module\\%d\\", m_folders.wstrInstallFolder.c_str(),
                 static_cast<int>(BROWSER_PLUGIN_MODULE_ID));
    return Lower(event->file.path).find(Lower(module)) != std::wstring::npos;
}

void CSelfProtectionChecks::DescribeEvent(const EVENT_REPORT* event) const
{
    // A worker may wait for the table's lock; a subject it does not track has no image.
    std::wstring exe;
    m_processes.FindProcessImage(event->ulProcessId, exe, true);
    LogEventDescription(event, LOG_LEVEL_INFO, exe);
}

void CSelfProtectionChecks::GetProcessImageFromTable(uint32_t pid, std::wstring& image, bool wait) const
{
    image.clear();
    switch (m_processes.FindProcessImage(pid, image, wait)) {
        case ProcessLookup::Found:
            return;
        case ProcessLookup::Busy:
            LOG_NOTICE << L"Could not acquire the lock";
            break;
        case ProcessLookup::Missing:
            LOG_NOTICE << L"This process doesn't exist! PID = " << pid;
            break;
    }
    image.clear();
}

bool CSelfProtectionChecks::IsInternetExplorerImage(std::wstring_view image) const
{
    if (StartsWithNoCase(image, m_browsers.wstrIEImagePath))
        return true;
    if (m_browsers.wstrIEFolder.empty())
        return false;
    return StartsWithNoCase(image, m_browsers.wstrIEFolder + L"\\ieuser.exe") ||
           StartsWithNoCase(image, m_browsers.wstrIEFolder + L"\\ieinstal.exe");
}

bool CSelfProtectionChecks::IsBrowserPluginSettingsKey(std::wstring_view key)
{
    for (std::wstring_view settings : kBrowserPluginSettingsKeys)
        if (StartsWithNoCase(key, settings))
            return true;
    return false;
}

bool CSelfProtectionChecks::IsFirefoxExtensionsKey(std::wstring_view key)
{
    return StartsWithNoCase(key, kFirefoxExtensionsKey);
}

bool CSelfProtectionChecks::IsPluginExtensionValue(std::wstring_view name)
{
    return StartsWithNoCase(name, kPluginExtensionId);
}

uint32_t FindWatchDogPid(uint32_t parentPid)
{
    // A failed snapshot is INVALID_HANDLE_VALUE, as a file's open is.
    unique_file snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot)
        return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ParentProcessID != parentPid)
            continue;
        const wchar_t* slash = std::wcsrchr(entry.szExeFile, L'\\');
        if (StartsWithNoCase(Terminated(slash ? slash + 1 : entry.szExeFile), kWatchDogImage))
            return entry.th32ProcessID;
    }
    return 0;
}
