#pragma once
// Fakes of what the policies talk to: a host table whose plug-ins are lambdas
// per interface key, and a pool environment that records exclusions and busy
// states.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "PluginHost.h"
#include "PolicyEnvironment.h"
#include "VeskModule.h"

class FakeHost {
public:
    using Plugin = std::function<VESKSTATUS(uint32_t functionId, void* in, void* out)>;

    FakeHost()
    {
        m_table.functions.pfQueryInterface = [](PluginInterfaceOrganizer* t, uint64_t key) -> HostInterfaceHandle {
            FakeHost* self = Owner(t);
            const auto it = self->m_plugins.find(key);
            return it == self->m_plugins.end() ? nullptr : reinterpret_cast<HostInterfaceHandle>(key);
        };
        m_table.functions.pfReleaseInterface = [](PluginInterfaceOrganizer*, HostInterfaceHandle) {};
        m_table.functions.pfCallFunc = [](PluginInterfaceOrganizer* t, HostInterfaceHandle handle, uint32_t id,
                                          void* in, void* out) -> VESKSTATUS {
            FakeHost* self = Owner(t);
            const uint64_t key = reinterpret_cast<uint64_t>(handle);
            {
                std::lock_guard guard(self->m_lock);
                self->m_calls.emplace_back(key, id);
            }
            return self->m_plugins.at(key)(id, in, out);
        };
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    PluginInterfaceOrganizer* Table() { return &m_table.functions; }
    void Add(InterfaceKey key, Plugin plugin) { m_plugins[MakeInterfaceKey(key)] = std::move(plugin); }
    void Remove(InterfaceKey key) { m_plugins.erase(MakeInterfaceKey(key)); }
    int Calls(InterfaceKey key, uint32_t functionId)
    {
        std::lock_guard guard(m_lock);
        int count = 0;
        for (const auto& [calledKey, id] : m_calls)
            count += calledKey == MakeInterfaceKey(key) && id == functionId;
        return count;
    }

private:
    struct OwnedTable {
        PluginInterfaceOrganizer functions;
        FakeHost* owner;
    };
    static FakeHost* Owner(PluginInterfaceOrganizer* t) { return reinterpret_cast<OwnedTable*>(t)->owner; }

    OwnedTable m_table{{}, this};
    std::map<uint64_t, Plugin> m_plugins;
    std::mutex m_lock;
    std::vector<std::pair<uint64_t, uint32_t>> m_calls;
};

// The pool as the policies see it: exclusions and busy states are recorded.
class FakeEnvironment : public IPolicyEnvironment {
public:
    void AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess) override
    {
        std::lock_guard guard(lock);
        (bAdd ? added : removed).push_back(pid);
        withSubprocesses.push_back(bIncludeSubprocess);
        if (bAdd)
            excluded.insert(pid);
        else
            excluded.erase(pid);
    }
    bool IsMsiProcess(uint32_t pid) override { return msiProcesses.count(pid) != 0; }
    bool IsExceptionProcess(uint32_t pid) override { return excluded.count(pid) != 0; }
    uint32_t MsiServicePid() override { return msiServicePid; }
    uint32_t SystemBusyState() override { return busyMask; }
    bool QueryImagePath(uint32_t pid, std::wstring& path) override
    {
        const auto it = images.find(pid);
        if (it == images.end())
            return false;
        path = it->second;
        return true;
    }
    // As the busy-state monitor does: an entry calls other plug-ins (here
    // onCallsOut) at once, a recorded entry when the caller makes the calls.
    void EnteringBusyState(uint32_t state) override
    {
        {
            std::lock_guard guard(lock);
            ++entered[state];
        }
        if (onCallsOut)
            onCallsOut();
    }
    void RecordBusyStateEntry(uint32_t state) override
    {
        std::lock_guard guard(lock);
        ++entered[state];
        ++callsOwed;
    }
    void MakeBusyStateCalls() override
    {
        {
            std::lock_guard guard(lock);
            if (callsOwed == 0)
                return;
            callsOwed = 0;
        }
        if (onCallsOut)
            onCallsOut();
    }
    void ExitingBusyState(uint32_t state) override
    {
        std::lock_guard guard(lock);
        ++exited[state];
    }

    std::mutex lock;
    std::vector<uint32_t> added, removed;
    std::vector<bool> withSubprocesses;  // of every call, in order
    std::set<uint32_t> excluded;
    std::set<uint32_t> msiProcesses;
    std::map<uint32_t, std::wstring> images;
    std::map<uint32_t, int> entered, exited;
    int callsOwed = 0;
    std::function<void()> onCallsOut;
    uint32_t msiServicePid = 0;
    uint32_t busyMask = 0;
};
