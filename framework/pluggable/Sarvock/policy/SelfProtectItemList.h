#pragma once
// The platform's default protected items: its folders, drivers, AMSI provider,
// registry keys, host images and process ids, built from values alone so that
// every machine layout can be tried in a test. The list owns its paths; the
// items handed out point into it and stay valid while it lives unchanged.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "QxSysEvt.h"

// What the list is built from. Folders come as the system reports them; an
// empty text means the system could not tell.
struct SelfProtectInputs {
    std::wstring wstrInstallFolder;  // the installed folder, with or without its trailing backslash
    std::wstring wstrWindowsFolder;
    // The data folders after variable replacement; empty when a variable did not resolve.
    std::wstring wstrQuarantineFolder;
    std::wstring wstrKmtFolder;
    std::wstring wstrQxfbeFolder;
    bool bHasAMSIHelper = false;
    bool bAMSIPathsResolved = false;
    std::wstring wstrAMSIFolder64;
    std::wstring wstrAMSIFolder32;
    uint32_t uiOwnPid = 0;
    uint32_t uiWatchDogPid = 0;
};

// The installation folder lower-cased without its trailing backslash, and the
// two folders below it whose writes are never violations. All three are empty
// when the installation folder is unknown.
struct SelfProtectFolders {
    std::wstring wstrInstallFolder;
    std::wstring wstrDebugFolder;  // install + "\debug\"
    std::wstring wstrDumpFolder;   // install + "\dump\"
};

SelfProtectFolders MakeSelfProtectFolders(const std::wstring& installFolder);

class CSelfProtectItemList {
public:
    static CSelfProtectItemList Build(const SelfProtectInputs& inputs);

    // Type 4 items of the configured protected processes, flag 0.
    void AppendImagePath(const std::wstring& path);

    const SelfProtectFolders& Folders() const noexcept { return m_folders; }
    // The records for the driver helper, in list order.
    std::vector<ProtectedItem> Items() const;

private:
    struct Entry {
        uint32_t uiType;
        uint32_t uiFlags;
        uint32_t uiPid;
        size_t path;  // index into m_paths for path items
    };
    void AddPath(uint32_t type, std::wstring path, uint32_t flags);
    void AddPid(uint32_t pid);

    SelfProtectFolders m_folders;
    std::deque<std::wstring> m_paths;  // a deque: growing it moves no string
    std::vector<Entry> m_entries;
};
