#pragma once
// Fixtures of the driver helper's tests: a private HKEY_LOCAL_MACHINE, a
// platform that records service calls, and a helper bound to the stand-in.
#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "BraskSysEvtHelper.h"
#include "LogCapture.h"
#include "QxSysEvtStandin.h"

// Redirects HKEY_LOCAL_MACHINE of this process (the stand-in's too) to a fresh
// key under HKEY_CURRENT_USER for the fixture's life.
class PrivateHklm {
public:
    PrivateHklm()
    {
        m_path = L"Software\\SarvockTests\\Hklm" + std::to_wstring(GetCurrentProcessId()) + L"_" +
                 std::to_wstring(GetTickCount64());
        RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &m_key, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_key);
    }
    ~PrivateHklm()
    {
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(m_key);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    PrivateHklm(const PrivateHklm&) = delete;
    PrivateHklm& operator=(const PrivateHklm&) = delete;

    static void SetDword(const wchar_t* subKey, const wchar_t* name, DWORD value)
    {
        HKEY key = nullptr;
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, subKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
        RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }

private:
    std::wstring m_path;
    HKEY m_key = nullptr;
};

class RecordingPlatform : public IDriverPlatform {
public:
    bool StartDriverService(const wchar_t* name) override
    {
        calls.push_back(std::wstring(L"start ") + name);
        return true;
    }
    bool StopDriverService(const wchar_t* name) override
    {
        calls.push_back(std::wstring(L"stop ") + name);
        return true;
    }
    bool IsDornStoppedByBLP(CBraskSysEvtHelper&) override
    {
        calls.push_back(L"blp check");
        return stoppedByBlp;
    }
    // Kept, not slept: a test of the retries takes no time.
    void PauseBeforeRetry(uint32_t milliseconds) override { pauses.push_back(milliseconds); }

    std::vector<std::wstring> calls;
    std::vector<uint32_t> pauses;
    bool stoppedByBlp = false;
};

// The folder of the test program and of the stand-in library beside it.
inline std::wstring BinDir()
{
    return CBraskHelper::OwnModuleDir();
}

class DriverHelperTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QxStandin_Reset();
        m_helper = std::make_unique<CBraskSysEvtHelper>(&m_constructStatus, BinDir(), &m_platform);
        ASSERT_EQ(m_constructStatus, VESK_S_HELPER_BOUND);
    }
    void TearDown() override
    {
        m_helper.reset();
        EXPECT_EQ(QxStandin_CheckLedger(), 0u) << QxStandinDescribeViolations();
        QxStandin_Reset();
    }
    CBraskSysEvtHelper& Helper() { return *m_helper; }

    PrivateHklm m_hklm;
    LogCapture m_log{1};
    RecordingPlatform m_platform;
    VESKSTATUS m_constructStatus = 0;
    std::unique_ptr<CBraskSysEvtHelper> m_helper;
};
