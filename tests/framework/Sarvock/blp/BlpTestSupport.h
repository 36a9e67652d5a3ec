#pragma once
// Fixtures of the crash-loop prevention's tests: a host table that serves the
// task manager and the hooking component, and the stand-in driver behind a
// driver helper.
#include <gtest/gtest.h>
#include <windows.h>

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "BLPManager.h"
#include "BraskSysEvtHelper.h"
#include "LogCapture.h"
#include "QxSysEvtStandin.h"
#include "VeskConfig.h"
#include "VeskTasks.h"

// A private HKEY_LOCAL_MACHINE for the test's life.
class PrivateRegistry {
public:
    PrivateRegistry()
    {
        m_path = L"Software\\SarvockTests\\Blp" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(GetTickCount64());
        RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_key);
    }
    ~PrivateRegistry()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(m_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    PrivateRegistry(const PrivateRegistry&) = delete;
    PrivateRegistry& operator=(const PrivateRegistry&) = delete;

private:
    std::wstring m_path;
    HKEY m_key = nullptr;
};

// What the host table saw; one per test, reached through a global because the
// host's functions carry no context of their own.
struct FakeHost {
    bool taskManagerAvailable = true;
    bool oskAvailable = true;
    // The configuration repository's values; an id it lacks is answered with a failure.
    std::map<ConfigId, std::variant<uint32_t, std::wstring>> config;
    std::vector<ScheduledTaskRequest> tasks;
    std::vector<std::pair<uint32_t, uint32_t>> oskCalls;  // function id, u32 input (0 when none)
    std::string oskDocument;
    VESKSTATUS oskStatus = VESK_OK;
    PluginInterfaceOrganizer table{};

    FakeHost();
    ~FakeHost();
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;
};

// A document of one module with the given entries (already JSON objects).
std::string StatusDocument(const std::vector<std::string>& entries);
std::string Entry(const std::string& name, const std::string& version, int failCount, const std::string& state,
                  int stopCode);

class BlpTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // A manager over the fake host and the stand-in's driver helper.
    std::unique_ptr<BLPManager> NewManager(const std::wstring& modules = L"QXDORN;QXOSK");
    static std::wstring StoredValue(const wchar_t* name);

    std::unique_ptr<PrivateRegistry> m_registry;
    LogCapture m_log{1};
    FakeHost m_host;
    VESKSTATUS m_constructStatus = 0;
    std::unique_ptr<CBraskSysEvtHelper> m_helper;
};
