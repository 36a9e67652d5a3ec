#include "InstallerArgumentSet.h"

#include <mutex>
#include <shared_mutex>

void CInstallerArgumentSet::Replace(const std::vector<std::wstring>& arguments)
{
    std::unordered_set<std::wstring> replacement(arguments.begin(), arguments.end());
    std::unique_lock guard(m_lock);
    m_setArguments.swap(replacement);
}

bool CInstallerArgumentSet::Contains(std::wstring_view argument) const
{
    const std::wstring key(argument);
    std::shared_lock guard(m_lock);
    return m_setArguments.count(key) != 0;
}

bool CInstallerArgumentSet::Empty() const
{
    std::shared_lock guard(m_lock);
    return m_setArguments.empty();
}
