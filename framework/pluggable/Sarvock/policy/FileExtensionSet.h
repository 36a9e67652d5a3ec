#pragma once
// The file extensions that trusted msiexec processes may write unseen. The set
// only grows: every configuration adds its tokens, none is ever taken out.
//
// Thread rule: m_lock guards m_setExtensions; Contains takes it shared.
#include <set>
#include <boost/thread/shared_mutex.hpp>
#include <string>

class CFileExtensionSet {
public:
    // Tokens between ';', lower-cased A to Z; empty tokens are skipped.
    void InsertList(const std::wstring& list);
    // Names of 1 to 10 characters only. The name is lower-cased in place.
    bool Contains(std::wstring& name) const;

private:
    std::set<std::wstring> m_setExtensions;
    mutable boost::shared_mutex m_lock;
};
