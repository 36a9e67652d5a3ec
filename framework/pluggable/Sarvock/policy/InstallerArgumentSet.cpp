#include "InstallerArgumentSet.h"

void CInstallerArgumentSet::Replace(const std::vector<std::wstring>& arguments)
{
    std::unordered_set<std::wstring> replacement(arguments.begin(), arguments.end());
    boost::unique_lock guard(m_lock);
    m_setArguments.swap(replacement);
}

bool CInstallerArgumentSet::Contains(std::wstring_view argument) const
{
    const std::wstring key(argument);
    boost::shared_lock guard(m_lock);
    return m_setArguments.count(key) != 0;
}

bool CInstallerArgumentSet::Empty() const
{
    boost::shared_lock guard(m_lock);
    return m_setArguments.empty();
}
