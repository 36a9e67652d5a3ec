#include "ProtectionInfoHelper.h"

#include <algorithm>

#include "LogLine.h"
#include "StringUtils.h"

namespace {

bool EqualsFoldAscii(std::wstring_view a, std::wstring_view b) noexcept
{
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](wchar_t x, wchar_t y) { return BraskTrie::FoldAscii(x) == BraskTrie::FoldAscii(y); });
}

}  // namespace

ProtectedProcessTrie CProtectionInfoHelper::CreateProtectedProcessTrie(const std::vector<std::wstring>& patterns)
{
    ProtectedProcessTrie trie;
    for (const std::wstring& pattern : patterns) {
        const std::wstring folded = BraskTrie::FoldAsciiCopy(pattern);
        LOG_INFO << L"CProtectionInfoHelper::CreateProtectedProcessTrie" << L" wstrProc = " << folded;
        if (trie.root.Insert(folded, true))
            ++trie.ullPatternCount;
    }
    trie.matcher.Compile(trie.root);
    return trie;
}

bool CProtectionInfoHelper::IsProtectedProcess(std::wstring_view imagePath) const
{
    boost::shared_lock guard(m_lock);
    return m_trie.ullPatternCount != 0 && m_trie.matcher.Matches(imagePath);
}

void CProtectionInfoHelper::SetProtectedProcessPaths(const ProtectedProcessSettings& settings, bool& bTurnedOn,
                                                     bool& bTurnedOff)
{
    bTurnedOn = false;
    bTurnedOff = false;
    // One exclusive hold for the comparison and the store, so that two changes
    // of the switch cannot both report the same transition.
    boost::unique_lock guard(m_lock);
    if (Succeeded(settings.enabledStatus) && settings.bEnabled != m_bEnabled) {
        bTurnedOn = settings.bEnabled;
        bTurnedOff = !settings.bEnabled;
    }
    if (Succeeded(settings.pathListStatus)) {
        if (settings.wstrPathList.empty())
            m_vecProtectedProcessPaths.clear();
        else
            NS_StringUtils::SplitString(settings.wstrPathList, m_vecProtectedProcessPaths, L";");
        RebuildTrieLocked();
    }
    if (Succeeded(settings.enabledStatus))
        m_bEnabled = settings.bEnabled;
}

void CProtectionInfoHelper::UpdateProtectedProcessList(const std::vector<std::wstring>& patterns)
{
    boost::unique_lock guard(m_lock);
    bool added = false;
    for (const std::wstring& pattern : patterns) {
        const bool listed = std::any_of(m_vecProtectedProcessPaths.begin(), m_vecProtectedProcessPaths.end(),
                                        [&](const std::wstring& entry) { return EqualsFoldAscii(entry, pattern); });
        if (!listed) {
            m_vecProtectedProcessPaths.push_back(pattern);
            added = true;
        }
    }
    if (added)
        RebuildTrieLocked();
}

void CProtectionInfoHelper::UpdateProtectedProcessListEx(const std::vector<std::wstring>& patterns)
{
    boost::unique_lock guard(m_lock);
    bool removed = false;
    for (const std::wstring& pattern : patterns) {
        const auto it = std::find_if(m_vecProtectedProcessPaths.begin(), m_vecProtectedProcessPaths.end(),
                                     [&](const std::wstring& entry) { return EqualsFoldAscii(entry, pattern); });
        if (it != m_vecProtectedProcessPaths.end()) {
            m_vecProtectedProcessPaths.erase(it);
            removed = true;
        }
    }
    if (removed)
        RebuildTrieLocked();
}

bool CProtectionInfoHelper::IsProtectionEnabled() const
{
    boost::shared_lock guard(m_lock);
    return m_bEnabled;
}

std::vector<std::wstring> CProtectionInfoHelper::ProtectedProcessPaths() const
{
    boost::shared_lock guard(m_lock);
    return m_vecProtectedProcessPaths;
}

uint64_t CProtectionInfoHelper::PatternCount() const
{
    boost::shared_lock guard(m_lock);
    return m_trie.ullPatternCount;
}

void CProtectionInfoHelper::RebuildTrieLocked()
{
    m_trie = CreateProtectedProcessTrie(m_vecProtectedProcessPaths);
}
