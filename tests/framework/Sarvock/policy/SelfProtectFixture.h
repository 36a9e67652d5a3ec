#pragma once
// Fixtures of the self-protection tests: private machine and user hives, the
// driver helper bound to the stand-in library, and items as readable rows.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "BraskSysEvtHelper.h"
#include "LogCapture.h"
#include "QxSysEvtStandin.h"

// HKEY_LOCAL_MACHINE and HKEY_USERS of this process redirected to fresh keys.
class PrivateRoots {
public:
    PrivateRoots() : m_machine(Make(L"Hklm")), m_users(Make(L"Hku"))
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_machine.key);
        RegOverridePredefKey(HKEY_USERS, m_users.key);
    }
    ~PrivateRoots()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegOverridePredefKey(HKEY_USERS, nullptr);
        for (Root* root : {&m_machine, &m_users}) {
            RegCloseKey(root->key);
            RegDeleteTreeW(HKEY_CURRENT_USER, root->path.c_str());
        }
    }
    PrivateRoots(const PrivateRoots&) = delete;
    PrivateRoots& operator=(const PrivateRoots&) = delete;

    static bool Exists(HKEY root, const wchar_t* subKey)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, subKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
            return false;
        RegCloseKey(key);
        return true;
    }

private:
    struct Root {
        std::wstring path;
        HKEY key = nullptr;
    };
    static Root Make(const wchar_t* name)
    {
        Root root;
        root.path = std::wstring(L"Software\\SarvockTests\\") + name + std::to_wstring(GetCurrentProcessId()) + L"_" +
                    std::to_wstring(GetTickCount64());
        RegCreateKeyExW(HKEY_CURRENT_USER, root.path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root.key,
                        nullptr);
        return root;
    }
    Root m_machine;
    Root m_users;
};

class PassivePlatform : public IDriverPlatform {
public:
    bool StartDriverService(const wchar_t*) override { return true; }
    bool StopDriverService(const wchar_t*) override { return true; }
    bool IsDornStoppedByBLP(CBraskSysEvtHelper&) override { return false; }
};

// A driver helper bound to the stand-in library beside the test program.
class StandinHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QxStandin_Reset();
        VESKSTATUS status = 0;
        m_helper = std::make_unique<CBraskSysEvtHelper>(&status, CBraskHelper::OwnModuleDir(), &m_platform);
        ASSERT_EQ(status, VESK_S_HELPER_BOUND);
    }
    void TearDown() override
    {
        m_helper.reset();
        EXPECT_EQ(QxStandin_CheckLedger(), 0u);
        QxStandin_Reset();
    }
    CBraskSysEvtHelper& Helper() { return *m_helper; }

    LogCapture m_log{1};
    PassivePlatform m_platform;
    std::unique_ptr<CBraskSysEvtHelper> m_helper;
};

// "type flag path" for a path item, "pid N" for a process id.
inline std::wstring Row(const ProtectedItem& item)
{
    if (item.Type == PROTECTED_ITEM_PID)
        return L"pid " + std::to_wstring(item.Pid);
    std::wstring path(item.pwszPath, item.PathLength);
    EXPECT_EQ(path.size(), wcslen(item.pwszPath)) << "the length counts the characters up to the terminator";
    return std::to_wstring(item.Type) + L" " + std::to_wstring(item.Flags) + L" " + path;
}

inline std::vector<std::wstring> Rows(const std::vector<ProtectedItem>& items)
{
    std::vector<std::wstring> rows;
    for (const ProtectedItem& item : items)
        rows.push_back(Row(item));
    return rows;
}
