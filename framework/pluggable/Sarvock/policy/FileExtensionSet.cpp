#include "FileExtensionSet.h"

#include <algorithm>
#include <boost/thread/locks.hpp>
#include <vector>

#include "BraskTrie.h"
#include "LogLine.h"
#include "StringUtils.h"

namespace {

constexpr size_t kMaxExtensionLength = 10;

}  // namespace

void CFileExtensionSet::InsertList(const std::wstring& list)
{
    std::vector<std::wstring> tokens;
    NS_StringUtils::SplitString(list, tokens, L";");
    boost::unique_lock<boost::shared_mutex> lock(m_lock);
    for (std::wstring& token : tokens) {
        std::transform(token.begin(), token.end(), token.begin(), BraskTrie::FoldAscii);
        m_setExtensions.insert(token);
        LOG_INFO << L"Insert '" << token << L"'.";
    }
}

bool CFileExtensionSet::Contains(std::wstring& name) const
{
    if (name.empty() || name.size() > kMaxExtensionLength)
        return false;
    std::transform(name.begin(), name.end(), name.begin(), BraskTrie::FoldAscii);
    boost::shared_lock<boost::shared_mutex> lock(m_lock);
    return m_setExtensions.count(name) != 0;
}
