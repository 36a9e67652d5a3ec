#include <gtest/gtest.h>

#include "DriverService.h"
#include "LogCapture.h"
#include "OplockSetting.h"
#include "PrivateHklm.h"
#include "RegKey.h"
#include "TestPaths.h"
#include "UniqueHandle.h"

namespace {

// A real service of the test prefix, run by the helper program; removed again
// (stopped by force if need be) when the fixture ends.
class TestService {
public:
    explicit TestService(const wchar_t* mode)
        : m_name(L"SarvockTestSvc" + std::to_wstring(GetCurrentProcessId()) + L"n" + std::to_wstring(++s_created) +
                 mode),
          m_manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS))
    {
        if (!m_manager)
            return;
        const std::wstring binary = L"\"" + TestHelperExe() + L"\" service " + m_name + L" " + mode;
        m_service.reset(CreateServiceW(m_manager.get(), m_name.c_str(), m_name.c_str(), SERVICE_ALL_ACCESS,
                                       SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START, SERVICE_ERROR_IGNORE,
                                       binary.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr));
    }
    ~TestService()
    {
        if (!m_service)
            return;
        SERVICE_STATUS_PROCESS status{};
        DWORD needed = 0;
        if (QueryServiceStatusEx(m_service.get(), SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&status),
                                 sizeof status, &needed) &&
            status.dwProcessId != 0) {
            const unique_kernel_handle process(OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, status.dwProcessId));
            if (process) {
                TerminateProcess(process.get(), 1);
                WaitForSingleObject(process.get(), 10000);
            }
        }
        DeleteService(m_service.get());
    }
    TestService(const TestService&) = delete;
    TestService& operator=(const TestService&) = delete;

    bool Ready() const { return static_cast<bool>(m_service); }
    const wchar_t* Name() const { return m_name.c_str(); }
    DWORD State() const
    {
        SERVICE_STATUS status{};
        return QueryServiceStatus(m_service.get(), &status) ? status.dwCurrentState : 0;
    }
    SC_HANDLE Handle() const { return m_service.get(); }

private:
    // Each service gets a name of its own: a deleted one may linger a moment
    // under its old name, so the next test's create would fail.
    static inline int s_created = 0;
    std::wstring m_name;
    unique_service m_manager;
    unique_service m_service;
};

constexpr DWORD kManagerAccess = SC_MANAGER_ALL_ACCESS;
constexpr DWORD kServiceAccess = SERVICE_ALL_ACCESS;

TEST(DriverService, StartsAndStopsARealServiceAndAcceptsTheStateItIsIn)
{
    TestService service(L"normal");
    ASSERT_TRUE(service.Ready());
    LogCapture log(2);

    EXPECT_TRUE(StartDriverService(service.Name(), kManagerAccess, kServiceAccess));
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
    EXPECT_TRUE(StartDriverService(service.Name(), kManagerAccess, kServiceAccess));
    EXPECT_TRUE(log.Contains(std::wstring(service.Name()) + L" is already running. ERROR_SERVICE_ALREADY_RUNNING"));

    EXPECT_TRUE(StopDriverService(service.Name(), kManagerAccess, kServiceAccess));
    EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(StopDriverService(service.Name(), kManagerAccess, kServiceAccess));
    EXPECT_TRUE(log.Contains(std::wstring(service.Name()) + L" is already stop. ERROR_SERVICE_NOT_ACTIVE"));
}

TEST(DriverService, AnAttachedInstanceRefusesTheStopWithoutAskingTheManager)
{
    TestService service(L"normal");
    ASSERT_TRUE(service.Ready());
    ASSERT_TRUE(StartDriverService(service.Name(), kManagerAccess, kServiceAccess));
    {
        const unique_file slot(CreateMailslotW(DriverInstanceMailslot(service.Name(), 15).c_str(), 0, 0, nullptr));
        ASSERT_TRUE(slot);
        EXPECT_FALSE(NoDriverInstance(service.Name()));
        LogCapture log(2);
        SetLastError(0);
        EXPECT_FALSE(StopDriverService(service.Name(), kManagerAccess, kServiceAccess));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_ALREADY_RUNNING));
        EXPECT_TRUE(log.Contains(L"1 driver instance(s) found. Driver Name : " + std::wstring(service.Name())));
        EXPECT_FALSE(log.Contains(L"OpenSCManager"));
        EXPECT_EQ(service.State(), static_cast<DWORD>(SERVICE_RUNNING));
    }
    EXPECT_TRUE(NoDriverInstance(service.Name()));
    EXPECT_TRUE(StopDriverService(service.Name(), kManagerAccess, kServiceAccess));
}

TEST(DriverService, ACheckpointGoingBackEndsTheWaitEarly)
{
    TestService service(L"backwards");
    ASSERT_TRUE(service.Ready());
    const ULONGLONG started = GetTickCount64();
    EXPECT_FALSE(StartDriverService(service.Name(), kManagerAccess, kServiceAccess));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SERVICE_REQUEST_TIMEOUT));
    EXPECT_LT(GetTickCount64() - started, 15000u);
}

TEST(DriverService, WaitingForAStateThatNeverComesTimesOut)
{
    TestService service(L"normal");
    ASSERT_TRUE(service.Ready());
    SERVICE_STATUS status{};
    EXPECT_FALSE(WaitForServiceState(service.Handle(), SERVICE_RUNNING, &status, 500));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
    EXPECT_EQ(status.dwCurrentState, static_cast<DWORD>(SERVICE_STOPPED));
    EXPECT_TRUE(WaitForServiceState(service.Handle(), SERVICE_STOPPED, nullptr, 0));
}

TEST(DriverService, MissingNamesAndServicesFail)
{
    EXPECT_FALSE(StartDriverService(nullptr, kManagerAccess, kServiceAccess));
    EXPECT_FALSE(StopDriverService(L"", kManagerAccess, kServiceAccess));
    LogCapture log(2);
    EXPECT_FALSE(StartDriverService(L"SarvockNoSuchService", kManagerAccess, kServiceAccess));
    EXPECT_TRUE(log.Contains(L"OpenService failed, err="));
    EXPECT_FALSE(StopDriverService(L"SarvockNoSuchService", kManagerAccess, kServiceAccess));
}

TEST(DriverService, PollIntervalIsATenthOfTheHintWithinOneAndTenSeconds)
{
    const std::pair<DWORD, DWORD> cases[] = {{0, 1000},     {9999, 1000},    {10000, 1000},
                                             {25000, 2500}, {100000, 10000}, {200000, 10000}};
    for (const auto& [hint, interval] : cases)
        EXPECT_EQ(ServicePollIntervalMs(hint), interval) << hint;
}

TEST(DriverService, InstanceMailslotNames)
{
    EXPECT_EQ(DriverInstanceMailslot(L"qxdorn", 0), L"\\\\.\\mailslot\\qxdorn_INSTANCE0");
    EXPECT_EQ(DriverInstanceMailslot(L"qxdorn", 15), L"\\\\.\\mailslot\\qxdorn_INSTANCE15");
}

TEST(OplockSetting, ReadOnceAndOffOnlyForZero)
{
    PrivateHklm hklm;
    ASSERT_TRUE(hklm.Ready());
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orlith\\VESK"), ERROR_SUCCESS);

    COplockRetrySetting absent;
    EXPECT_TRUE(absent.Read());
    ASSERT_EQ(key.SetDWORDValue(0, L"RetryOpenLockFileIfErrorCannotBreakOplock"), ERROR_SUCCESS);
    EXPECT_TRUE(absent.Read());  // the answer is kept for the process's life

    LogCapture log(2);
    COplockRetrySetting zero;
    EXPECT_FALSE(zero.Read());
    EXPECT_TRUE(log.Contains(L"registry RetryOpenLockFileIfErrorCannotBreakOplock = 0."));
    ASSERT_EQ(key.SetDWORDValue(5, L"RetryOpenLockFileIfErrorCannotBreakOplock"), ERROR_SUCCESS);
    EXPECT_FALSE(zero.Read());
    COplockRetrySetting other;
    EXPECT_TRUE(other.Read());
}

}  // namespace
