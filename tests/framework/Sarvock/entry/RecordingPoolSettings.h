#pragma once
// The pool's settings port that writes each call it receives into the journal,
// one readable entry per call, so that a test can check what reached the pool
// and in which order.
#include <functional>
#include <string>

#include "FakePorts.h"
#include "PoolSettingsPort.h"

class RecordingPoolSettings final : public IPoolSettingsPort {
public:
    explicit RecordingPoolSettings(Journal& journal) : m_journal(journal) {}

    VESKSTATUS threadPoolAnswer = VESK_OK;
    // Called with each entry before it is written, on the caller's thread.
    std::function<void(const std::string&)> onCall;

    void SetPredefinedProcessLists(const std::wstring& t, const std::wstring& s, const std::wstring& e) override
    {
        Add("process lists " + N(t) + "|" + N(s) + "|" + N(e));
    }
    VESKSTATUS BuildTrustedAndSkippedProcesses() override
    {
        Add("rebuild processes");
        return VESK_OK;
    }
    void SetNonMsiInstallerSkipList(const std::wstring& a, const std::wstring& b) override
    {
        Add("skip list " + N(a) + "|" + N(b));
    }
    void SetNonMsiInstallerBlacklist(const std::wstring& a) override { Add("blacklist " + N(a)); }
    void SetInstallerCmdLineArgList(const std::wstring& a) override { Add("arguments " + N(a)); }
    VESKSTATUS SetChildMsiFileSizeThreshold(uint32_t v) override
    {
        Add("child msi " + std::to_string(v));
        return VESK_OK;
    }
    void SetEnableInstallerKernelExclusion(bool b) override { Add("kernel exclusion " + B(b)); }
    VESKSTATUS ApplyThreadPoolSetting(const std::wstring& s) override
    {
        Add("threads " + N(s));
        return threadPoolAnswer;
    }
    VESKSTATUS CreateResourceTypeQueue(uint32_t c) override
    {
        Add("queues " + std::to_string(c));
        return VESK_OK;
    }
    void SetEnableRansomwareKeystrokeEvent(bool b) override { Add("keystroke " + B(b)); }
    void SetBypassProcessNotificationFromRemote(bool b) override { Add("bypass remote " + B(b)); }
    void SetEnableFileCopyMonitor(bool b) override { Add("copy monitor " + B(b)); }
    void SetDumpExploitProcess(bool b) override { Add("dump exploit " + B(b)); }
    void SetEnableCleanTimeoutBlock(bool b) override { Add("clean timeout " + B(b)); }
    void SetDropWSLEvent(bool b) override { Add("drop wsl " + B(b)); }
    VESKSTATUS DisableDornIntegrationEvent(const std::wstring& l) override
    {
        Add("integration " + N(l));
        return VESK_OK;
    }
    void SetCopyHitCounts(uint32_t v) override { Add("hit counts " + std::to_string(v)); }
    void SetCopyHitDuration(uint32_t v) override { Add("hit duration " + std::to_string(v)); }
    void InitializeSystemStateMonitor(uint32_t p, uint32_t l) override
    {
        Add("state monitor " + std::to_string(p) + "," + std::to_string(l));
    }
    void SetSystemBusyOpenDocAppImageNames(const std::wstring& n, uint32_t i) override
    {
        Add("open doc " + N(n) + "," + std::to_string(i));
    }
    void SetProtectionConfig(const ProtectedProcessSettings& r) override
    {
        Add("protection " + std::string(Succeeded(r.enabledStatus) ? B(r.bEnabled) : "-") + "|" +
            (Succeeded(r.pathListStatus) ? N(r.wstrPathList) : "-"));
    }
    void UpdateIFEORegistry(bool b) override { Add("ifeo " + B(b)); }
    void SetVeskOwnSelfProtectFeatures(uint32_t v) override { Add("features " + std::to_string(v)); }

private:
    static std::string N(const std::wstring& w) { return std::string(w.begin(), w.end()); }
    static std::string B(bool b) { return b ? "1" : "0"; }
    void Add(const std::string& entry)
    {
        if (onCall)
            onCall(entry);
        m_journal.Add("pool: " + entry);
    }

    Journal& m_journal;
};
