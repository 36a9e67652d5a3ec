#include "SelfProtectItemList.h"

#include <cwctype>

#include "AMSIProviderViews.h"

namespace {

constexpr uint32_t FLAG_PROTECT = 1;
constexpr uint32_t FLAG_NONE = 0;

// The platform's kernel drivers below the Windows drivers folder.
constexpr const wchar_t* kDriverFiles[] = {L"qxdorn.sys", L"qxosk.sys", L"qxkmt.sys", L"qxfbe.sys"};

// Followed by the class id of the provider's own registration.
constexpr const wchar_t* kAMSIProviderKeys64[] = {L"HKCR\\CLSID\\", L"HKLM\\SOFTWARE\\Microsoft\\AMSI\\Providers\\"};
constexpr const wchar_t* kAMSIProviderKeys32[] = {L"HKCR\\WOW6432Node\\CLSID\\",
                                                  L"HKLM\\SOFTWARE\\WOW6432Node\\Microsoft\\AMSI\\Providers\\"};

constexpr const wchar_t* kHostImages[] = {L"\\Marrowind.exe", L"\\Tallowick.exe"};

constexpr const wchar_t* kPlatformKeys[] = {
    L"HKLM\\SOFTWARE\\Orlith\\VESK",
    L"HKLM\\SOFTWARE\\Orlith\\BRASK",
    L"HKLM\\SOFTWARE\\Orlith\\WL",
    L"HKLM\\SOFTWARE\\Orlith\\VESKStatus",
    L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\vesk",
    L"HKLM\\SYSTEM\\CurrentControlSet\\Services\\qxdorn",
    L"HKCC\\SYSTEM\\CurrentControlSet\\Enum\\Root\\LEGACY_QXDORN\\",
};

constexpr const wchar_t* kIFEOKeys[] = {
    L"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Marrowind.exe",
    L"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Tallowick.exe",
    L"HKU\\S-1-5-18\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Marrowind.exe",
    L"HKU\\S-1-5-18\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Tallowick.exe",
    L"HKU\\.DEFAULT\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Marrowind.exe",
    L"HKU\\.DEFAULT\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Image File Execution Options\\Tallowick.exe",
};

std::wstring Lower(std::wstring text)
{
    for (wchar_t& c : text)
        c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

// The platform's folder has a four-letter name; the folder "Artifact" lies
// beside it. Any other shape gives no sibling rather than a wrong path.
std::wstring ArtifactFolder(const std::wstring& install)
{
    constexpr size_t kNameLength = 4;
    if (install.size() <= kNameLength + 1 || install[install.size() - kNameLength - 1] != L'\\')
        return {};
    const std::wstring_view name(install.data() + install.size() - kNameLength, kNameLength);
    if (name.find(L'\\') != std::wstring_view::npos)
        return {};
    return install.substr(0, install.size() - kNameLength) + L"Artifact\\";
}

}  // namespace

SelfProtectFolders MakeSelfProtectFolders(const std::wstring& installFolder)
{
    SelfProtectFolders folders;
    std::wstring install = installFolder;
    if (!install.empty() && install.back() == L'\\')
        install.pop_back();
    if (install.empty())
        return folders;
    folders.wstrInstallFolder = Lower(install);
    folders.wstrDebugFolder = folders.wstrInstallFolder + L"\\debug\\";
    folders.wstrDumpFolder = folders.wstrInstallFolder + L"\\dump\\";
    return folders;
}

void CSelfProtectItemList::AddPath(uint32_t type, std::wstring path, uint32_t flags)
{
    // An unresolved folder names nothing; an empty path would be refused by the driver.
    if (path.empty())
        return;
    m_paths.push_back(std::move(path));
    m_entries.push_back({type, flags, 0, m_paths.size() - 1});
}

void CSelfProtectItemList::AddPid(uint32_t pid)
{
    // The driver refuses a whole list that holds an id of 0.
    if (pid == 0)
        return;
    m_entries.push_back({PROTECTED_ITEM_PID, 0, pid, 0});
}

void CSelfProtectItemList::AppendImagePath(const std::wstring& path)
{
    AddPath(PROTECTED_ITEM_IMAGE_PATH, path, FLAG_NONE);
}

CSelfProtectItemList CSelfProtectItemList::Build(const SelfProtectInputs& inputs)
{
    CSelfProtectItemList list;
    list.m_folders = MakeSelfProtectFolders(inputs.wstrInstallFolder);
    const std::wstring& install = list.m_folders.wstrInstallFolder;

    std::wstring drivers = Lower(inputs.wstrWindowsFolder);
    if (!drivers.empty() && drivers.back() != L'\\')
        drivers += L'\\';
    drivers += L"system32\\drivers\\";

    list.AddPath(PROTECTED_ITEM_FILE_PATH, install, FLAG_PROTECT);
    list.AddPath(PROTECTED_ITEM_FILE_PATH, ArtifactFolder(install), FLAG_PROTECT);
    list.AddPath(PROTECTED_ITEM_FILE_PATH, Lower(inputs.wstrQuarantineFolder), FLAG_PROTECT);
    list.AddPath(PROTECTED_ITEM_FILE_PATH, Lower(inputs.wstrKmtFolder), FLAG_PROTECT);
    list.AddPath(PROTECTED_ITEM_FILE_PATH, Lower(inputs.wstrQxfbeFolder), FLAG_PROTECT);
    for (const wchar_t* file : kDriverFiles)
        list.AddPath(PROTECTED_ITEM_FILE_PATH, drivers + file, FLAG_NONE);

    if (inputs.bHasAMSIHelper) {
        if (inputs.bAMSIPathsResolved)
            list.AddPath(PROTECTED_ITEM_FILE_PATH, inputs.wstrAMSIFolder64, FLAG_PROTECT);
        for (const wchar_t* key : kAMSIProviderKeys64)
            list.AddPath(PROTECTED_ITEM_REG_PATH, std::wstring(key) + kAMSIProviderClassId + L"\\", FLAG_PROTECT);
        if (inputs.bAMSIPathsResolved) {
            list.AddPath(PROTECTED_ITEM_FILE_PATH, inputs.wstrAMSIFolder32, FLAG_PROTECT);
            for (const wchar_t* key : kAMSIProviderKeys32)
                list.AddPath(PROTECTED_ITEM_REG_PATH, std::wstring(key) + kAMSIProviderClassId + L"\\", FLAG_PROTECT);
        }
    }

    if (!install.empty())
        for (const wchar_t* image : kHostImages)
            list.AddPath(PROTECTED_ITEM_IMAGE_PATH, install + image, FLAG_NONE);
    for (const wchar_t* key : kPlatformKeys)
        list.AddPath(PROTECTED_ITEM_REG_PATH, key, FLAG_PROTECT);
    for (const wchar_t* key : kIFEOKeys)
        list.AddPath(PROTECTED_ITEM_REG_PATH, key, FLAG_PROTECT);
    list.AddPid(inputs.uiOwnPid);
    list.AddPid(inputs.uiWatchDogPid);
    return list;
}

std::vector<ProtectedItem> CSelfProtectItemList::Items() const
{
    std::vector<ProtectedItem> items;
    items.reserve(m_entries.size());
    for (const Entry& entry : m_entries) {
        ProtectedItem item{};
        item.Type = entry.uiType;
        if (entry.uiType == PROTECTED_ITEM_PID) {
            item.Pid = entry.uiPid;
        } else {
            const std::wstring& path = m_paths[entry.path];
            item.pwszPath = path.c_str();
            item.PathLength = static_cast<uint32_t>(path.size());
            item.Flags = entry.uiFlags;
        }
        items.push_back(item);
    }
    return items;
}
