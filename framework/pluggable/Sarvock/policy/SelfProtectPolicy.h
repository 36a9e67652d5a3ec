#pragma once
// The pool's self-protection policy: the default protected items handed to the
// driver once while the pool is built, the IFEO keys of the host processes kept
// while self-protection is on, and the folders the checks read.
//
// Thread rule: SetSelfProtectPolicy runs once in the pool's constructor, before
// any worker exists, and is the only writer of the folders. The switch is an
// atomic: the configuration thread writes it (UpdateIFEORegistry), workers read it.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "SelfProtectItemList.h"

class CAMSIHelper;
class CBraskSysEvtHelper;

// The system's answers that the list is built from: the installed folder, the
// Windows folder, the data folders and the AMSI provider's folders.
SelfProtectInputs QuerySelfProtectInputs(const CAMSIHelper* amsi, uint32_t ownPid, uint32_t watchDogPid);

class CSelfProtectPolicy {
public:
    explicit CSelfProtectPolicy(bool bSelfProtectMainObjective) noexcept
        : m_bSelfProtectMainObjective(bSelfProtectMainObjective)
    {
    }

    // True when the driver helper accepted the list. `protectedProcessPaths`
    // are the configured patterns, appended as image-path items.
    bool SetSelfProtectPolicy(const SelfProtectInputs& inputs, const std::vector<std::wstring>& protectedProcessPaths,
                              CBraskSysEvtHelper& driver);
    // Follows a change of the self-protection switch: the IFEO keys exist while it is on.
    void UpdateIFEORegistry(bool on);
    // The pool's end: the keys go when self-protection is on at that time.
    void DeleteIFEORegistryWhenOn();

    bool IsSelfProtectMainObjective() const noexcept { return m_bSelfProtectMainObjective.load(); }
    const SelfProtectFolders& Folders() const noexcept { return m_folders; }

private:
    std::atomic<bool> m_bSelfProtectMainObjective;
    SelfProtectFolders m_folders;  // written once before the workers start
};
