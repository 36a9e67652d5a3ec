#pragma once
// The running Windows service processes (csrss, lsass, winlogon, services,
// svchost) and, among them, the system processes (csrss, lsass), by pid. The
// image paths are fixed when the sets are made; the pids follow process
// starts and ends.
//
// A set-up of the process table builds new sets aside while the old ones go
// on answering, and swaps them in at its end: a check in between never finds
// csrss or lsass missing. Starts and ends seen meanwhile go to both.
//
// Thread rule: each pid set and its set under construction stand beside
// their own lock; the path sets are read-only after construction;
// m_lockRebuild is held by a Rebuild for its whole life, and taken first.
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <boost/thread/shared_mutex.hpp>
#include <string>

class CSystemProcessSets {
public:
    CSystemProcessSets();

    // The lower-cased, expanded image path of a process that started: its
    // pid joins the sets whose paths hold it.
    void OnProcessStarted(uint32_t pid, const std::wstring& lowerPath);
    // An id that starts or ends leaves both sets, whatever its image says.
    void Forget(uint32_t pid);

    // A new set-up of the process table: while a Rebuild lives, each running
    // process listed to it joins new sets aside; Commit swaps them in. A
    // rebuild left without Commit leaves the old sets. One at a time.
    class Rebuild {
    public:
        explicit Rebuild(CSystemProcessSets& sets);
        ~Rebuild();
        Rebuild(const Rebuild&) = delete;
        Rebuild& operator=(const Rebuild&) = delete;
        void OnProcessListed(uint32_t pid, const std::wstring& lowerPath);
        void Commit();

    private:
        CSystemProcessSets& m_sets;
        std::unique_lock<std::mutex> m_turn;
    };

    bool IsServiceProcess(uint32_t pid) const;
    bool IsSystemProcess(uint32_t pid) const;

private:
    struct PidSet {
        std::set<uint32_t> pids;
        std::optional<std::set<uint32_t>> rebuilt;  // while a set-up runs
        mutable boost::shared_mutex lock;           // guards both
    };
    static void Add(PidSet& set, uint32_t pid, bool bLiveToo);
    void Begin();
    void Listed(uint32_t pid, const std::wstring& lowerPath);
    void End(bool bSwapIn);

    std::set<std::wstring> m_setServiceProcessPaths;
    std::set<std::wstring> m_setSystemProcessPaths;
    PidSet m_serviceProcessPids;
    PidSet m_systemProcessPids;
    std::mutex m_lockRebuild;
};
