#include "OpenDocApps.h"

#include <mutex>
#include <shared_mutex>
#include <vector>

#include "LogLine.h"
#include "StringUtils.h"

void COpenDocApps::Replace(const wchar_t* names, uint32_t intervalSec)
{
    LOG_INFO << L"uiSystemBusyOpenDocIntervalSec=" << intervalSec << L", wstrSystemBusyOpenDocAppImageNames=" << names;
    std::vector<std::wstring> entries;
    NS_StringUtils::SplitByChar(L';', names ? names : L"", entries);
    std::unordered_set<std::wstring> replacement;
    for (std::wstring& entry : entries) {
        LOG_INFO << L"Open Doc App Image Name: " << entry;
        replacement.insert(std::move(entry));
    }
    {
        std::unique_lock guard(m_lock);
        m_setNames.swap(replacement);
    }
    m_uiIntervalSec.store(intervalSec);
}

bool COpenDocApps::Contains(std::wstring_view fileName) const
{
    const std::wstring key(fileName);
    std::shared_lock guard(m_lock);
    return m_setNames.count(key) != 0;
}

bool COpenDocApps::Empty() const
{
    std::shared_lock guard(m_lock);
    return m_setNames.empty();
}
