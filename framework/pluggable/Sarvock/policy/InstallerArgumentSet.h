#pragma once
// The command-line arguments that mark a large program as an installer. The
// configuration thread replaces the whole set while workers look arguments up,
// so both go through m_lock (exclusive to replace, shared to look up).
#include <boost/thread/locks.hpp>
#include <boost/thread/shared_mutex.hpp>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

class CInstallerArgumentSet {
public:
    void Replace(const std::vector<std::wstring>& arguments);
    // Exact comparison: the caller gives the command line lower-cased.
    bool Contains(std::wstring_view argument) const;
    bool Empty() const;

private:
    mutable boost::shared_mutex m_lock;
    std::unordered_set<std::wstring> m_setArguments;  // m_lock
};
