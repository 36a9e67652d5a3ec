#pragma once
// Whether an event on a protected object is a self-protection violation. The
// driver tells whether the event touches a protected object; these checks
// decide, and catch attempts to schedule the product's folders for renaming
// or deletion at the next boot.
//
// Thread rule: every check runs on worker threads at once. The folders and
// browser strings are fixed at construction; the feature mask and the browser
// switch are atomics the configuration thread writes. Neither the process
// table's lock nor any other is held while the driver or a plug-in is called.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "EventReport.h"
#include "PluginHost.h"
#include "ProcessTableView.h"
#include "SelfProtectItemList.h"
#include "VeskStatus.h"

// The driver's answer whether an event touches a protected object (1 when it
// does); the driver helper's ProtectionCheck.
using ProtectionQuery = std::function<VESKSTATUS(EVENT_REPORT* event, uint32_t* answer)>;

// Bit of the own self-protection features: the pending-rename check.
inline constexpr int32_t OWN_SELF_PROTECT_PENDING_RENAME = 0x1;

// The browser plug-in's own work that passes although it touches protected objects.
struct BrowserPluginStrings {
    std::wstring wstrIEImagePath;   // lower case
    std::wstring wstrIEFolder;      // lower case, no trailing backslash
    std::wstring wstrFirefoxImage;  // lower case
};
// Internet Explorer and Firefox at their usual places under Program Files.
BrowserPluginStrings DefaultBrowserPluginStrings();

// The path made absolute, without trailing backslashes, ends with the keyword
// (letter case ignored). An empty keyword ends no path.
bool PathEndsWithKeyword(const std::wstring& path, const std::wstring& keyword);
// The non-empty strings of a multi-string of `byteSize` bytes; a string not
// terminated within the buffer is left out.
std::vector<std::wstring> SplitMultiString(const uint8_t* data, uint32_t byteSize);
// The path cut at its last backslash (trailing ones removed first); empty without one.
std::wstring GetParentFolder(std::wstring path);

class CSelfProtectionChecks {
public:
    // `productRootFolder` is the parent of the installation folder; empty matches nothing.
    CSelfProtectionChecks(const SelfProtectFolders& folders, std::wstring productRootFolder,
                          BrowserPluginStrings browsers, ProtectionQuery driver, IProcessTableView& processes,
                          PluginInterfaceOrganizer* host);

    bool ProtectionCheck(EVENT_REPORT* event);
    // A write of either boot-time rename value that names the product's root
    // folder, through any of its drive, device and short spellings.
    bool CheckPendingFileRenameOperations(const EVENT_REPORT* event) const;
    bool IsBrowserPluginEvent(const EVENT_REPORT* event) const;

    // The subject's image from the process table; empty when it is not there.
    void GetProcessImageFromTable(uint32_t pid, std::wstring& image, bool wait) const;
    bool IsInternetExplorerImage(std::wstring_view image) const;
    static bool IsBrowserPluginSettingsKey(std::wstring_view key);
    static bool IsFirefoxExtensionsKey(std::wstring_view key);
    static bool IsPluginExtensionValue(std::wstring_view name);

    void SetOwnSelfProtectFeatures(int32_t features) noexcept { m_dwOwnSelfProtectFeatures.store(features); }
    int32_t OwnSelfProtectFeatures() const noexcept { return m_dwOwnSelfProtectFeatures.load(); }
    void SetAllowBrowserPluginEvents(bool allow) noexcept { m_bAllowBrowserPluginEvents.store(allow); }

private:
    bool IsInOwnLogFolders(const wchar_t* path) const;
    void AnnounceViolation(EVENT_REPORT* event) const;
    // The event's description line, with its subject's image from the process table.
    void DescribeEvent(const EVENT_REPORT* event) const;

    SelfProtectFolders m_folders;
    std::wstring m_wstrProductRootFolder;
    BrowserPluginStrings m_browsers;
    ProtectionQuery m_driver;
    IProcessTableView& m_processes;
    PluginInterfaceOrganizer* m_pPluginOrg;
    std::atomic<int32_t> m_dwOwnSelfProtectFeatures{0};
    std::atomic<bool> m_bAllowBrowserPluginEvents{false};
};

// The process id of the watch-dog host that `parentPid` started, 0 when none runs.
uint32_t FindWatchDogPid(uint32_t parentPid);
