#pragma once
// One predefined process set (the pool keeps a trusted and a skipped one): the
// configured image paths, the running processes whose image is on that list,
// and the msiexec, Office and Windows Search processes seen among all the
// processes offered to it.
//
// Thread rule: m_lock guards every member but m_dwMsiServicePid, which is
// exchanged atomically. Look-ups take it shared, changes exclusive; no call
// holds it while it takes another lock. Boost's lock, as in every policy
// table: racing first shared users hold under it.
#include <atomic>
#include <cstdint>
#include <set>
#include <boost/thread/shared_mutex.hpp>
#include <string>
#include <vector>

#include "VeskStatus.h"

class ProcessImageTable {
public:
    // ';'-separated image paths, each normalised; replaces the list whole. The
    // process sets stay as they are.
    VESKSTATUS SetProcessImagePathList(const std::wstring& list);
    // Records the process when its image is on the list (whole path, case
    // ignored) and classifies it as a known program. Null path: false, nothing
    // recorded. The command line may be null.
    bool AddExcludedProcess(uint32_t pid, const wchar_t* path, const wchar_t* commandLine);
    void ClassifyKnownProcess(uint32_t pid, const wchar_t* path, const wchar_t* commandLine);
    // Takes the pid out of every set and forgets it as the Windows Installer
    // service; true when it was an excluded process.
    bool RemoveExcludedProcess(uint32_t pid);
    // Empties the excluded pids only.
    void ClearExcludedProcessSet();

    bool IsExcludedProcess(uint32_t pid) const;
    bool IsMsiExecProcess(uint32_t pid) const;
    bool IsOfficeProcess(uint32_t pid) const;
    bool IsWinSearchProcess(uint32_t pid) const;
    // The Windows Installer service (msiexec started with /V), or 0.
    uint32_t MsiServicePid() const noexcept { return m_dwMsiServicePid.load(); }
    std::vector<std::wstring> ImagePaths() const;

private:
    std::set<uint32_t> m_setExcludedPid;
    std::vector<std::wstring> m_vecImagePath;  // normalised, case kept
    mutable boost::shared_mutex m_lock;
    std::set<uint32_t> m_setMsiExecPid;
    std::set<uint32_t> m_setOfficePid;
    std::set<uint32_t> m_setWinSearchPid;
    std::atomic<uint32_t> m_dwMsiServicePid{0};
};
