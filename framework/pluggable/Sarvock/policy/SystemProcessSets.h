#pragma once
// The running Windows service processes (csrss, lsass, winlogon, services,
// svchost) and, among them, the system processes (csrss, lsass), by pid. The
// image paths are fixed when the sets are made; the pids follow process
// starts and ends.
//
// Thread rule: each pid set stands beside its own lock; the path sets are
// read-only after construction.
#include <cstdint>
#include <set>
#include <boost/thread/shared_mutex.hpp>
#include <string>

class CSystemProcessSets {
public:
    CSystemProcessSets();

    // The lower-cased, expanded image path of a process that started or was
    // found running: its pid joins the sets whose paths hold it.
    void OnProcessStarted(uint32_t pid, const std::wstring& lowerPath);
    // An id that starts or ends leaves both sets, whatever its image says.
    void Forget(uint32_t pid);
    // A new set-up of the process table fills both sets again.
    void Clear();

    bool IsServiceProcess(uint32_t pid) const;
    bool IsSystemProcess(uint32_t pid) const;

private:
    std::set<std::wstring> m_setServiceProcessPaths;
    std::set<std::wstring> m_setSystemProcessPaths;
    std::set<uint32_t> m_setServiceProcessPids;  // m_lockServiceProcessPid
    mutable boost::shared_mutex m_lockServiceProcessPid;
    std::set<uint32_t> m_setSystemProcessPids;  // m_lockSystemProcessPid
    mutable boost::shared_mutex m_lockSystemProcessPid;
};
