#pragma once
// The document applications whose start puts the system into the open-document
// busy state, and how long that state lasts. The configuration thread replaces
// the names while workers look them up: both go through m_lock.
#include <atomic>
#include <cstdint>
#include <boost/thread/shared_mutex.hpp>
#include <string>
#include <string_view>
#include <unordered_set>

class COpenDocApps {
public:
    static constexpr uint32_t kDefaultIntervalSec = 14;

    // A ';'-separated list of file names; an empty list switches the check off.
    void Replace(const wchar_t* names, uint32_t intervalSec);
    // Exact comparison: the caller gives the name lower-cased.
    bool Contains(std::wstring_view fileName) const;
    bool Empty() const;
    uint32_t IntervalSec() const noexcept { return m_uiIntervalSec.load(); }

private:
    mutable boost::shared_mutex m_lock;
    std::unordered_set<std::wstring> m_setNames;  // m_lock
    std::atomic<uint32_t> m_uiIntervalSec{kDefaultIntervalSec};
};
