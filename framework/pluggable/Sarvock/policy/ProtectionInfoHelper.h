#pragma once
// The path patterns of the platform's own processes that the driver must
// protect, and the question whether an image path is one of them.
//
// Thread rule: lookups come from worker threads and the process-table set-up
// under m_lock shared; host threads change the list and rebuild the trie under
// m_lock exclusive, so a lookup sees the old or the new trie, never a partial one.
#include <cstdint>
#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "BraskTrie.h"
#include "VeskStatus.h"
#include "WildcardMatcher.h"

// Built by the configuration handlers; a status below 0 means that value was
// not read and is left alone.
struct ProtectedProcessSettings {
    bool bEnabled = false;
    std::wstring wstrPathList;  // ";"-separated patterns
    VESKSTATUS enabledStatus = VESK_E_NOT_INITIALIZED;
    VESKSTATUS pathListStatus = VESK_E_NOT_INITIALIZED;
};

// The compiled pattern set: the build form, the count of distinct patterns
// (a count of 0 matches nothing) and the lookup form.
struct ProtectedProcessTrie {
    BraskTrie::Node<bool> root;
    uint64_t ullPatternCount = 0;
    CWildcardMatcher matcher;
};

class CProtectionInfoHelper {
public:
    CProtectionInfoHelper() = default;
    virtual ~CProtectionInfoHelper() = default;
    CProtectionInfoHelper(const CProtectionInfoHelper&) = delete;
    CProtectionInfoHelper& operator=(const CProtectionInfoHelper&) = delete;

    static ProtectedProcessTrie CreateProtectedProcessTrie(const std::vector<std::wstring>& patterns);

    // The path is folded A to Z as it is compared; the caller need not lower-case it.
    bool IsProtectedProcess(std::wstring_view imagePath) const;

    // Appends a non-empty list (lists only grow), empties the list for an empty
    // one, rebuilds the trie and stores the switch. Reports a change of the switch.
    void SetProtectedProcessPaths(const ProtectedProcessSettings& settings, bool& bTurnedOn, bool& bTurnedOff);

    // Adds the patterns not yet listed (A to Z compared without case).
    void UpdateProtectedProcessList(const std::vector<std::wstring>& patterns);
    // Removes the first listed entry equal to each pattern (A to Z without case).
    void UpdateProtectedProcessListEx(const std::vector<std::wstring>& patterns);

    bool IsProtectionEnabled() const;
    std::vector<std::wstring> ProtectedProcessPaths() const;
    uint64_t PatternCount() const;

private:
    void RebuildTrieLocked();

    mutable boost::shared_mutex m_lock;
    std::vector<std::wstring> m_vecProtectedProcessPaths;  // as received, in order; m_lock
    ProtectedProcessTrie m_trie;                           // m_lock
    bool m_bEnabled = false;                               // m_lock
};
