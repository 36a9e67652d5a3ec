#pragma once
// Fixture of the provider helper's tests: a private pair of system folders for
// each test program (test programs run side by side in one Wine prefix), each
// with the system's own regsvr32, a private HKEY_LOCAL_MACHINE
// (shared with the registering processes through the environment), the
// stand-in provider files by version, and a signature check that accepts the
// maker's files only (a version resource naming the maker stands in for the
// signature), or the real check early after boot, which lets every path pass.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "AMSIHelper.h"
#include "SignCheckGate.h"

// Versions of the stand-in provider that the build provides.
inline constexpr const wchar_t* kVersionA = L"6.6.0.1000";         // text "6.6.1000"
inline constexpr const wchar_t* kVersionOlder = L"6.5.0.2000";     // text "6.5.2000"
inline constexpr const wchar_t* kVersionSameText = L"6.6.7.1000";  // text "6.6.1000" too

enum class SignGate { Verifying, Skipped };

class AmsiFixture : public testing::Test {
public:
    // <test program folder>\amsi\<version>\ , with the shipped file names.
    static std::wstring ShippedFolder(const wchar_t* version);

protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A helper on this program's system folders with this fixture's signature check.
    CAMSIHelper MakeHelper();

    // A folder of this test's own with only the named files copied from a version.
    std::wstring ShippedCopy(const wchar_t* version, bool with64, bool with32);
    static std::wstring Installed64();
    static std::wstring Installed32();
    static std::wstring Folder64();
    static std::wstring Folder32();
    // Puts a stand-in of the version at the installed path of a view.
    static void Install(const std::wstring& installedPath, const wchar_t* version);
    // Overwrites a file with bytes that carry no version and no signature.
    static void Tamper(const std::wstring& path);
    static std::wstring VersionText(const std::wstring& path);
    static bool KeyExists(const std::wstring& path);
    static bool AllKeys(bool present64, bool present32);

    // Takes from the machine's own boot-time rename list (outside the private
    // registry) the entries whose source lies in the folder, as "source|target".
    std::vector<std::wstring> TakeBootRenames(const std::wstring& folder);

    SignGate m_gate = SignGate::Verifying;
    // The real check, within its first 120 seconds after boot: it verifies nothing.
    CSignCheckGate m_earlyAfterBoot{SignCheckSources{[] { return uint64_t{0}; }, [] { return uint32_t{1}; }}};

private:
    static void RemoveProviderFolder(const std::wstring& folder);
    std::wstring m_wstrPrivateRoot;
    std::wstring m_wstrScratch;
};
