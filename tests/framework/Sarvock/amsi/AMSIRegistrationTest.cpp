// Registration through regsvr32, its failures, key removal and uninstallation.
#include <filesystem>

#include "AmsiFixture.h"
#include "LogCapture.h"

namespace {
namespace fs = std::filesystem;

const std::wstring kClassKey64 = L"SOFTWARE\\Classes\\CLSID\\{7c78d80d-77fd-4a05-8c52-eab6e140f021}";

std::wstring ServerPath(const std::wstring& classKey)
{
    wchar_t path[MAX_PATH] = {};
    DWORD size = sizeof path;
    RegGetValueW(HKEY_LOCAL_MACHINE, (classKey + L"\\InprocServer32").c_str(), nullptr, RRF_RT_REG_SZ, nullptr, path,
                 &size);
    return path;
}

class RegistrationTest : public AmsiFixture {
protected:
    void SetUp() override
    {
        AmsiFixture::SetUp();
        Install(Installed64(), kVersionA);
        Install(Installed32(), kVersionA);
    }
};

TEST_F(RegistrationTest, RegistersAndUnregistersBothBuildsThroughRegsvr32)
{
    CAMSIHelper helper = MakeHelper();
    ASSERT_TRUE(helper.SetRegisterAMSI(true));
    EXPECT_TRUE(AllKeys(true, true));
    EXPECT_TRUE(_wcsicmp(ServerPath(kClassKey64).c_str(), Installed64().c_str()) == 0) << ServerPath(kClassKey64);

    EXPECT_TRUE(helper.SetRegisterAMSI(false));
    EXPECT_TRUE(AllKeys(false, false));
}

TEST_F(RegistrationTest, AFailed64BitRunLeavesThe32BitBuildUntouchedAndReportsFalse)
{
    LogCapture log;
    fs::remove(Installed64());
    CAMSIHelper helper = MakeHelper();
    EXPECT_FALSE(helper.SetRegisterAMSI(true));
    EXPECT_TRUE(AllKeys(false, false)) << "the 32-bit build was registered after the 64-bit run failed";
    EXPECT_TRUE(log.Contains(L"Reg AMSI failed."));

    // Both registered; a failed 64-bit unregistration leaves the 32-bit one in place.
    Install(Installed64(), kVersionA);
    ASSERT_TRUE(helper.RegOrUnRegAMSI(true));
    ASSERT_TRUE(AllKeys(true, true));
    fs::remove(Installed64());
    EXPECT_FALSE(helper.RegOrUnRegAMSI(false));
    EXPECT_TRUE(AllKeys(true, true)) << "the 32-bit build was unregistered after the 64-bit run failed";

    // The 32-bit run failing after a good 64-bit one fails the whole.
    Install(Installed64(), kVersionA);
    fs::remove(Installed32());
    EXPECT_FALSE(helper.RegOrUnRegAMSI(true));
}

TEST_F(RegistrationTest, AFailedUnregistrationDeletesTheKeysByForce)
{
    LogCapture log;
    CAMSIHelper helper = MakeHelper();
    ASSERT_TRUE(helper.SetRegisterAMSI(true));
    fs::remove(Installed64());
    fs::remove(Installed32());

    EXPECT_TRUE(helper.SetRegisterAMSI(false));
    EXPECT_TRUE(AllKeys(false, false));
    EXPECT_TRUE(log.Contains(L"UnReg AMSI failed. Force to remove AMSI registry. result = 1"));
}

TEST_F(RegistrationTest, RemovingKeysPassesOverAbsentOnesAndTakesSubkeysAlong)
{
    CAMSIHelper helper = MakeHelper();
    EXPECT_TRUE(helper.RemoveAMSIReg64());
    ASSERT_TRUE(helper.SetRegisterAMSI(true));
    ASSERT_TRUE(KeyExists(kClassKey64 + L"\\InprocServer32"));
    EXPECT_TRUE(CAMSIHelper::RemoveAMSIReg({L"SOFTWARE\\NotThere", kClassKey64}));
    EXPECT_FALSE(KeyExists(kClassKey64));
    EXPECT_TRUE(helper.RemoveAMSIReg64() && helper.RemoveAMSIReg32());
    EXPECT_TRUE(AllKeys(false, false));
}

TEST_F(RegistrationTest, UninstallUnregistersAndRemovesBothFilesButKeepsTheFolders)
{
    CAMSIHelper helper = MakeHelper();
    ASSERT_TRUE(helper.SetRegisterAMSI(true));
    SetFileAttributesW(Installed32().c_str(), FILE_ATTRIBUTE_READONLY);

    helper.UninstallAMSIProvider();
    EXPECT_TRUE(AllKeys(false, false));
    EXPECT_FALSE(fs::exists(Installed64()));
    EXPECT_FALSE(fs::exists(Installed32()));
    EXPECT_TRUE(fs::is_directory(Folder64()));
    EXPECT_TRUE(fs::is_directory(Folder32()));
}

TEST_F(RegistrationTest, AnUpdateAfterARequestForUnregistrationDoesNotRegister)
{
    CAMSIHelper helper = MakeHelper();
    ASSERT_TRUE(helper.SetRegisterAMSI(false));
    EXPECT_EQ(helper.UpdateAMSIProvider(ShippedFolder(kVersionOlder)), VESK_OK);
    EXPECT_TRUE(AllKeys(false, false));
}

}  // namespace
