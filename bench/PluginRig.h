#pragma once
// Sarvock.dll started on the stand-in host, with the bench's scanner behind
// the demo scanner's key and the event flow on. The plug-in binds the copy of
// the stand-in driver in its own folder; the rig binds the same copy.
#include <map>
#include <string>

#include "BenchHandler.h"
#include "ConfigRepositoryStandin.h"
#include "HostStandin.h"
#include "StandinDriver.h"

class CPluginRig {
public:
    ~CPluginRig() { Stop(); }

    // An empty result means started; otherwise the step that failed.
    std::wstring Start(const std::wstring& pluginPath, BenchHandler& handler);
    void Stop();
    bool Started() const { return m_plugin.hModule != nullptr; }
    const StandinDriver& Driver() const { return m_driver; }
    HMODULE Module() const { return m_plugin.hModule; }
    // Stores the values in the host's configuration repository and tells the
    // plug-in through the configuration-change event, as the host does.
    VESKSTATUS ChangeConfiguration(const std::map<ConfigId, ConfigStandinValue>& changes);

private:
    HostStandinPlugin m_plugin{};
    StandinDriver m_driver;
    CConfigRepositoryStandin m_repository;
};

uint64_t BenchHandlerKey();
std::wstring FolderOfThisProgram();
