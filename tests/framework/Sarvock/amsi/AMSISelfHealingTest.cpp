// Repair of an installed provider whose signature is not the maker's.
#include <filesystem>

#include "AmsiFixture.h"
#include "LogCapture.h"

namespace {
namespace fs = std::filesystem;

enum class FileState { Missing, Makers, Tampered };

using SelfHealingTest = AmsiFixture;

TEST_F(SelfHealingTest, AcceptsOnlyAPresentMakersFileAndRemovesWhatCannotBeRepaired)
{
    struct Case {
        SignGate gate;
        FileState installed;
        FileState shipped;
        VESKSTATUS status;
        bool installedAfter;  // a maker's file is in place afterwards
    };
    const Case cases[] = {
        {SignGate::Verifying, FileState::Makers, FileState::Missing, VESK_OK, true},
        {SignGate::Verifying, FileState::Tampered, FileState::Makers, VESK_OK, true},
        {SignGate::Verifying, FileState::Missing, FileState::Makers, VESK_OK, true},
        {SignGate::Verifying, FileState::Tampered, FileState::Tampered, VESK_E_SIGNATURE_INVALID, false},
        {SignGate::Verifying, FileState::Tampered, FileState::Missing, VESK_E_SIGNATURE_INVALID, false},
        // While the check lets every path pass, a missing provider is still not healthy.
        {SignGate::Skipped, FileState::Missing, FileState::Missing, VESK_E_SIGNATURE_INVALID, false},
        {SignGate::Skipped, FileState::Missing, FileState::Makers, VESK_OK, true},
    };
    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(row++);
        TearDown();
        SetUp();
        m_gate = c.gate;
        const std::wstring shipped = ShippedCopy(kVersionA, c.shipped != FileState::Missing, false);
        const std::wstring source = shipped + L"QxAMSIProvider64.dll";
        if (c.shipped == FileState::Tampered)
            Tamper(source);
        if (c.installed == FileState::Makers)
            Install(Installed64(), kVersionA);
        if (c.installed == FileState::Tampered)
            Tamper(Installed64());

        CAMSIHelper helper = MakeHelper();
        EXPECT_EQ(helper.SelfHealing(source, Installed64(), Folder64()), c.status);
        EXPECT_EQ(fs::exists(Installed64()), c.installedAfter);
        if (c.installedAfter)
            EXPECT_EQ(VersionText(Installed64()), L"6.6.1000");
    }
}

TEST_F(SelfHealingTest, ARejectedCopyIsLoggedAndRemoved)
{
    LogCapture log;
    const std::wstring shipped = ShippedCopy(kVersionA, true, false);
    Tamper(shipped + L"QxAMSIProvider64.dll");
    CAMSIHelper helper = MakeHelper();
    EXPECT_EQ(helper.SelfHealing(shipped + L"QxAMSIProvider64.dll", Installed64(), Folder64()),
              VESK_E_SIGNATURE_INVALID);
    EXPECT_TRUE(log.Contains(L"AMSI Sign check failed. file = " + Installed64()));
    EXPECT_FALSE(fs::exists(Installed64()));
    EXPECT_TRUE(fs::is_directory(Folder64()));
}

TEST_F(SelfHealingTest, StartUpRepairTriesBothViewsAndUnregistersOnlyTheBrokenOne)
{
    Install(Installed64(), kVersionA);
    Install(Installed32(), kVersionA);
    CAMSIHelper helper = MakeHelper();
    ASSERT_TRUE(helper.SetRegisterAMSI(true));
    Tamper(Installed64());
    const std::wstring shipped = ShippedCopy(kVersionA, false, true);  // no 64-bit file to repair from
    Tamper(Installed32());

    EXPECT_EQ(helper.HealInstalledProviders(shipped), VESK_E_SIGNATURE_INVALID);
    EXPECT_FALSE(fs::exists(Installed64()));
    EXPECT_EQ(VersionText(Installed32()), L"6.6.1000") << "the 32-bit file is repaired after the 64-bit failure";
    EXPECT_TRUE(AllKeys(false, true));
}

}  // namespace
