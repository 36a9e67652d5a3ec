#include <gtest/gtest.h>
#include <windows.h>

#include <softpub.h>
#include <wintrust.h>

#include <cstring>
#include <set>
#include <string>

#include "CatalogFunctions.h"
#include "FileSignature.h"
#include "FileSigners.h"
#include "LogCapture.h"
#include "SignCheckGate.h"
#include "SysInfoSigners.h"
#include "SystemLibrary.h"
#include "TestPaths.h"
#include "VeskModule.h"

namespace {

std::wstring Fixture(const wchar_t* id)
{
    return TestBinDir() + L"sign_" + id + L".dll";
}

struct Verdict {
    int32_t result;
    bool verified;
    std::wstring signer;
};

Verdict Check(const std::wstring& path)
{
    wchar_t signer[MAX_PATH] = {};
    uint8_t verified = 7;
    const int32_t result = ForcePreIncludeQXFile(path.c_str(), signer, MAX_PATH - 1, &verified);
    return {result, verified != 0, signer};
}

TEST(FileSignature, EmbeddedSignaturesNameTheirSigner)
{
    LogCapture log(2);
    const Verdict maker = Check(Fixture(L"maker"));
    EXPECT_TRUE(maker.verified);
    EXPECT_EQ(maker.signer, L"Orlith, Inc.");
    EXPECT_EQ(maker.result, 12);
    EXPECT_TRUE(log.Contains(L"Is embedded signed. Signer Name = Orlith, Inc."));

    const Verdict other = Check(Fixture(L"other"));
    EXPECT_TRUE(other.verified);
    EXPECT_EQ(other.signer, L"Brindle Works Ltd");
}

TEST(FileSignature, TamperedUnsignedAndMissingFilesAreNotVerified)
{
    for (const wchar_t* id : {L"tampered", L"unsigned"}) {
        LogCapture log(2);
        const Verdict verdict = Check(Fixture(id));
        EXPECT_FALSE(verdict.verified) << id;
        EXPECT_EQ(verdict.signer, L"") << id;
        EXPECT_LE(verdict.result, 0) << id;
        EXPECT_TRUE(log.Contains(L"Unsigned file! file=")) << id;
    }
    const Verdict missing = Check(TestBinDir() + L"no_such_file.dll");
    EXPECT_FALSE(missing.verified);
    EXPECT_EQ(missing.result, SIGN_CHECK_BAD_ARGUMENT_OR_FILE);
    uint8_t verified = 0;
    EXPECT_EQ(ForcePreIncludeQXFile(nullptr, nullptr, 0, &verified), SIGN_CHECK_BAD_ARGUMENT_OR_FILE);
    EXPECT_EQ(ForcePreIncludeQXFile(Fixture(L"maker").c_str(), nullptr, 0, nullptr), SIGN_CHECK_BAD_ARGUMENT_OR_FILE);
}

TEST(FileSignature, SignerNameIsCutToTheCallersBuffer)
{
    wchar_t signer[6];
    wmemset(signer, L'#', 6);
    uint8_t verified = 0;
    EXPECT_EQ(ForcePreIncludeQXFile(Fixture(L"maker").c_str(), signer, 5, &verified), 12);
    EXPECT_STREQ(signer, L"Orli");
    EXPECT_EQ(signer[5], L'#');  // nothing written beyond the given length
}

TEST(FileSignature, UnsignedFileWithoutCatalogSupportAnswersMinusTwo)
{
    const CatalogFunctionTable none{};
    uint8_t verified = 1;
    const std::wstring path = Fixture(L"unsigned");
    EXPECT_EQ(ForcePreIncludeQXFile(none, path.c_str(), nullptr, 0, &verified), SIGN_CHECK_NO_CATALOG_FUNCTIONS);
    EXPECT_EQ(verified, 0);

    // The first generation, which this platform implements fully, finds no catalog.
    CatalogFunctionTable first{};
    const HMODULE wintrust = LoadSystemLibrary(L"wintrust.dll");
    ASSERT_NE(wintrust, nullptr);
    BindCatalogFunctions(first, [&](const char* name) -> FARPROC {
        return std::string(name).back() == '2' ? nullptr : GetProcAddress(wintrust, name);
    });
    ASSERT_TRUE(first.bAvailable);
    EXPECT_EQ(ForcePreIncludeQXFile(first, path.c_str(), nullptr, 0, &verified), 0);
    EXPECT_EQ(verified, 0);
    FreeLibrary(wintrust);
}

// A catalog database that holds one catalog, whose file is one of the signed
// fixtures: the catalog path then reads that file's signer.
struct FakeCatalog {
    static inline std::wstring catalogFile;
    static inline bool acquireFails = false;
    static inline bool found = true;
    static inline int acquired = 0;
    static inline int releasedContexts = 0;
    static inline int releasedCatalogs = 0;
    static inline int tag = 0;
    // The trust check of the catalog: what it was asked, and its answer.
    static inline LONG trustAnswer = 0;
    static inline int trustChecks = 0;
    static inline std::wstring checkedCatalog;
    static inline std::wstring checkedTag;

    static CatalogFunctionTable Table()
    {
        acquired = releasedContexts = releasedCatalogs = 0;
        CatalogFunctionTable table{};
        table.pfAcquireContext = [](HCATADMIN* admin, const GUID*, DWORD) -> BOOL {
            if (acquireFails)
                return FALSE;
            ++acquired;
            *admin = &tag;
            return TRUE;
        };
        table.pfCalcHashFromFileHandle = [](HANDLE file, DWORD* length, BYTE* hash, DWORD) -> BOOL {
            if (file == INVALID_HANDLE_VALUE || *length < 20)
                return FALSE;
            *length = 20;
            memset(hash, 0xAB, 20);
            return TRUE;
        };
        table.pfEnumCatalogFromHash = [](HCATADMIN, BYTE*, DWORD length, DWORD, HCATINFO*) -> HCATINFO {
            return found && length == 20 ? &tag : nullptr;
        };
        table.pfCatalogInfoFromContext = [](HCATINFO, CATALOG_INFO* info, DWORD) -> BOOL {
            if (info->cbStruct != sizeof(CATALOG_INFO))
                return FALSE;
            wcsncpy(info->wszCatalogFile, catalogFile.c_str(), MAX_PATH - 1);
            return TRUE;
        };
        table.pfReleaseCatalogContext = [](HCATADMIN, HCATINFO, DWORD) -> BOOL {
            ++releasedCatalogs;
            return TRUE;
        };
        table.pfReleaseContext = [](HCATADMIN, DWORD) -> BOOL {
            ++releasedContexts;
            return TRUE;
        };
        trustChecks = 0;
        table.pfVerifyTrust = [](HWND, GUID*, LPVOID data) -> LONG {
            const auto* trust = static_cast<const WINTRUST_DATA*>(data);
            if (trust->dwStateAction == WTD_STATEACTION_CLOSE)
                return 0;
            ++trustChecks;
            if (trust->dwUnionChoice != WTD_CHOICE_CATALOG || !trust->pCatalog)
                return TRUST_E_NOSIGNATURE;
            checkedCatalog = trust->pCatalog->pcwszCatalogFilePath;
            checkedTag = trust->pCatalog->pcwszMemberTag;
            return trustAnswer;
        };
        table.bAvailable = true;
        return table;
    }
};

TEST(FileSignature, CatalogCoveredFileTakesTheCatalogsSigner)
{
    FakeCatalog::catalogFile = Fixture(L"other");
    FakeCatalog::found = true;
    FakeCatalog::acquireFails = false;
    FakeCatalog::trustAnswer = 0;
    const CatalogFunctionTable table = FakeCatalog::Table();
    LogCapture log(2);
    wchar_t signer[MAX_PATH] = {};
    uint8_t verified = 0;
    const std::wstring path = Fixture(L"unsigned");
    EXPECT_EQ(ForcePreIncludeQXFile(table, path.c_str(), signer, MAX_PATH - 1, &verified), 17);
    EXPECT_EQ(verified, 1);
    EXPECT_STREQ(signer, L"Brindle Works Ltd");
    EXPECT_TRUE(log.Contains(L"Is catalog signed. Signer Name = Brindle Works Ltd"));
    EXPECT_EQ(FakeCatalog::acquired, 1);
    EXPECT_EQ(FakeCatalog::releasedCatalogs, 1);
    EXPECT_EQ(FakeCatalog::releasedContexts, 1);
    // The catalog was proved first, with the file named by its hash.
    EXPECT_EQ(FakeCatalog::trustChecks, 1);
    EXPECT_EQ(FakeCatalog::checkedCatalog, FakeCatalog::catalogFile);
    std::wstring hashInHex;
    for (int i = 0; i < 20; ++i)
        hashInHex += L"AB";
    EXPECT_EQ(FakeCatalog::checkedTag, hashInHex);
}

// A catalog anyone could have signed (a self-made root, which this platform
// accepts) is refused by the trust check: its signer's name does not count.
TEST(FileSignature, ARefusedCatalogLeavesTheFileUnverified)
{
    FakeCatalog::catalogFile = Fixture(L"maker");
    FakeCatalog::found = true;
    FakeCatalog::acquireFails = false;
    FakeCatalog::trustAnswer = CERT_E_UNTRUSTEDROOT;
    const CatalogFunctionTable table = FakeCatalog::Table();
    LogCapture log(2);
    wchar_t signer[MAX_PATH] = {};
    uint8_t verified = 1;
    const std::wstring path = Fixture(L"unsigned");
    EXPECT_EQ(ForcePreIncludeQXFile(table, path.c_str(), signer, MAX_PATH - 1, &verified), 0);
    EXPECT_EQ(verified, 0);
    EXPECT_STREQ(signer, L"");
    EXPECT_EQ(FakeCatalog::trustChecks, 1);
    EXPECT_TRUE(log.Contains(L"The catalog is not trusted: " + FakeCatalog::catalogFile));
    EXPECT_EQ(FakeCatalog::releasedCatalogs, 1);
    EXPECT_EQ(FakeCatalog::releasedContexts, 1);

    // Without the trust check no catalog counts at all.
    CatalogFunctionTable unchecked = FakeCatalog::Table();
    unchecked.pfVerifyTrust = nullptr;
    EXPECT_EQ(ForcePreIncludeQXFile(unchecked, path.c_str(), signer, MAX_PATH - 1, &verified), 0);
    EXPECT_EQ(verified, 0);
    FakeCatalog::trustAnswer = 0;
}

TEST(FileSignature, CatalogPathFailures)
{
    const std::wstring path = Fixture(L"unsigned");
    uint8_t verified = 1;

    FakeCatalog::catalogFile = Fixture(L"unsigned");  // a catalog whose own signer cannot be read
    FakeCatalog::found = true;
    FakeCatalog::acquireFails = false;
    CatalogFunctionTable table = FakeCatalog::Table();
    EXPECT_EQ(ForcePreIncludeQXFile(table, path.c_str(), nullptr, 0, &verified), 0);
    EXPECT_EQ(verified, 0);
    EXPECT_EQ(FakeCatalog::releasedCatalogs, 1);

    FakeCatalog::found = false;
    table = FakeCatalog::Table();
    EXPECT_EQ(ForcePreIncludeQXFile(table, path.c_str(), nullptr, 0, &verified), 0);
    EXPECT_EQ(FakeCatalog::releasedCatalogs, 0);
    EXPECT_EQ(FakeCatalog::releasedContexts, 1);

    FakeCatalog::acquireFails = true;
    table = FakeCatalog::Table();
    LogCapture log(2);
    EXPECT_EQ(ForcePreIncludeQXFile(table, path.c_str(), nullptr, 0, &verified), SIGN_CHECK_NO_CATALOG_CONTEXT);
    EXPECT_TRUE(log.Contains(L"CryptCATAdminAcquireContext failed, GetLastError="));
    EXPECT_EQ(FakeCatalog::releasedContexts, 0);
    FakeCatalog::acquireFails = false;
}

TEST(FileSignature, CatalogSignerIsReadFromASignedFile)
{
    std::wstring name;
    EXPECT_TRUE(GetCatalogSignerName(Fixture(L"maker").c_str(), name));
    EXPECT_EQ(name, L"Orlith, Inc.");
    name = L"kept";
    EXPECT_FALSE(GetCatalogSignerName(Fixture(L"unsigned").c_str(), name));
    EXPECT_FALSE(GetCatalogSignerName(nullptr, name));
    EXPECT_EQ(name, L"kept");
}

TEST(CatalogFunctions, BindingPrefersTheSecondGenerationAndNeedsTheBasicFour)
{
    static int anchor;
    auto present = [](std::set<std::string> missing) {
        return [missing](const char* name) -> FARPROC {
            return missing.count(name) ? nullptr : reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&anchor));
        };
    };
    CatalogFunctionTable table;
    BindCatalogFunctions(table, present({}));
    EXPECT_TRUE(table.bAvailable && table.bSecondGeneration);
    EXPECT_EQ(table.pfAcquireContext, nullptr);

    BindCatalogFunctions(table, present({"CryptCATAdminAcquireContext2"}));
    EXPECT_TRUE(table.bAvailable);
    EXPECT_FALSE(table.bSecondGeneration);

    BindCatalogFunctions(table, present({"CryptCATAdminAcquireContext2", "CryptCATAdminCalcHashFromFileHandle"}));
    EXPECT_FALSE(table.bAvailable);

    BindCatalogFunctions(table, present({"CryptCATCatalogInfoFromContext"}));
    EXPECT_FALSE(table.bAvailable || table.bSecondGeneration);
    EXPECT_EQ(table.pfAcquireContext2, nullptr);

    EXPECT_TRUE(CatalogFunctions().bAvailable);  // bound from the system on first use
    EXPECT_NE(CatalogFunctions().pfVerifyTrust, nullptr);
}

TEST(SystemLibrary, LoadsFromTheSystemFolderOrByPath)
{
    const HMODULE byName = LoadSystemLibrary(L"version.dll");
    ASSERT_NE(byName, nullptr);
    FreeLibrary(byName);
    EXPECT_EQ(LoadSystemLibrary(L"sign_unsigned.dll"), nullptr);  // beside the program, not in the system folder
    const HMODULE byPath = LoadSystemLibrary(Fixture(L"unsigned").c_str());
    EXPECT_NE(byPath, nullptr);
    if (byPath != nullptr)
        FreeLibrary(byPath);
}

// A gate whose clock and switch the test sets.
struct GateRig {
    uint64_t uptime = 0;
    uint32_t switchValue = 1;
    int switchReads = 0;
    CSignCheckGate gate{SignCheckSources{[this] { return uptime; },
                                         [this] {
                                             ++switchReads;
                                             return switchValue;
                                         }}};
};

TEST(SignCheckGate, EarlyAfterBootEveryFilePassesUnopened)
{
    GateRig rig;
    rig.uptime = SIGN_CHECK_MIN_UPTIME_MS - 1;
    uint8_t verified = 0;
    EXPECT_EQ(rig.gate.PreIncludeQXFile(L"Z:\\missing.dll", nullptr, 0, &verified), 1);
    EXPECT_EQ(verified, 1);
    EXPECT_TRUE(rig.gate.QXSignCheck(Fixture(L"other").c_str()));
    EXPECT_EQ(rig.switchReads, 0);
}

// The check begins two minutes after boot: 120000 ms and its neighbours.
TEST(SignCheckGate, TheCheckBeginsAtTwoMinutesOfUptime)
{
    const struct {
        uint64_t uptime;
        bool checked;
    } cases[] = {{119999, false}, {120000, true}, {120001, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.uptime);
        GateRig rig;
        rig.uptime = c.uptime;
        uint8_t verified = 7;
        EXPECT_EQ(rig.gate.PreIncludeQXFile(L"Z:\\missing.dll", nullptr, 0, &verified),
                  c.checked ? SIGN_CHECK_BAD_ARGUMENT_OR_FILE : 1);
        EXPECT_EQ(verified, c.checked ? 0 : 1);
        EXPECT_EQ(rig.switchReads, c.checked ? 1 : 0);
    }
}

TEST(SignCheckGate, UptimePastThe32BitWrapKeepsTheCheckOn)
{
    GateRig rig;
    rig.uptime = (uint64_t{1} << 32) + 1000;  // the 32-bit counter would read 1 s
    uint8_t verified = 1;
    EXPECT_EQ(rig.gate.PreIncludeQXFile(L"Z:\\missing.dll", nullptr, 0, &verified), SIGN_CHECK_BAD_ARGUMENT_OR_FILE);
    EXPECT_EQ(verified, 0);
    EXPECT_FALSE(rig.gate.QXSignCheck(Fixture(L"other").c_str()));
}

TEST(SignCheckGate, SwitchOffPassesEverythingAndIsReadOnce)
{
    for (uint32_t off : {0u, 2u, 10u}) {
        GateRig rig;
        rig.uptime = SIGN_CHECK_MIN_UPTIME_MS;
        rig.switchValue = off;
        EXPECT_TRUE(rig.gate.QXSignCheck(Fixture(L"tampered").c_str())) << off;
        rig.switchValue = 1;  // a later change is not seen
        EXPECT_TRUE(rig.gate.QXSignCheck(Fixture(L"unsigned").c_str())) << off;
        EXPECT_EQ(rig.gate.IsPreIncludeCheckEnabled() & 0xFF, 0) << off;
        EXPECT_EQ(rig.switchReads, 1) << off;
    }
}

TEST(SignCheckGate, OnlyTheMakersExactNameIsAccepted)
{
    GateRig rig;
    rig.uptime = 10 * SIGN_CHECK_MIN_UPTIME_MS;
    LogCapture log(2);
    EXPECT_TRUE(rig.gate.QXSignCheck(Fixture(L"maker").c_str()));
    EXPECT_TRUE(log.Contains(L"QXSignCheck: File is signed! File path = "));

    struct Case {
        const wchar_t* id;
        const wchar_t* logged;
    };
    for (const Case& c : {Case{L"other", L"Signer = Brindle Works Ltd"}, Case{L"lookalike", L"Signer = Orlith, Inc.X"},
                          Case{L"tampered", nullptr}, Case{L"unsigned", nullptr}}) {
        log.Clear();
        EXPECT_FALSE(rig.gate.QXSignCheck(Fixture(c.id).c_str())) << c.id;
        if (c.logged != nullptr)
            EXPECT_TRUE(log.Contains(std::wstring(L"File is signed but not Orlith sign! File path = ") + Fixture(c.id) +
                                     L". " + c.logged))
                << c.id;
    }
}

TEST(SignCheckGate, ProcessGateReadsTheInstalledConfigurationQuery)
{
    static uint32_t asked;
    SetSignCheckConfigQuery([](uint32_t id, const wchar_t* folder) -> int32_t {
        asked = id;
        return folder == nullptr ? 1 : 0;
    });
    EXPECT_EQ(IsPreIncludeCheckEnabled() & 0xFF, 1);
    EXPECT_EQ(asked, VESK_CFG_SP_MODULE_LOAD);
    SetSignCheckConfigQuery(nullptr);
}

// A host that offers only the system-information utility's signer query.
struct SysInfoHost {
    PluginInterfaceOrganizer table{};
    std::vector<std::wstring> signers;
    bool failSecondCall = false;
    bool available = true;
    int calls = 0;
    int tag = 0;

    SysInfoHost()
    {
        table.pfQueryInterface = [](PluginInterfaceOrganizer* t, uint64_t key) -> HostInterfaceHandle {
            auto* self = reinterpret_cast<SysInfoHost*>(t);
            return self->available && key == MakeInterfaceKey(ID_INTERFACE_UTIL_SYSINFO) ? &self->tag : nullptr;
        };
        table.pfReleaseInterface = [](PluginInterfaceOrganizer*, HostInterfaceHandle) {};
        table.pfCallFunc = [](PluginInterfaceOrganizer* t, HostInterfaceHandle, uint32_t id, void* in,
                              void* out) -> VESKSTATUS {
            auto* self = reinterpret_cast<SysInfoHost*>(t);
            ++self->calls;
            auto* input = static_cast<SysInfoSignersInput*>(in);
            auto* output = static_cast<SysInfoSignersOutput*>(out);
            if (id != SYSINFO_FUNC_GET_FILE_SIGNERS || input->pwszFilePath == nullptr)
                return VESK_E_INVALID_ARG;
            if (self->calls == 2 && self->failSecondCall)
                return 0xE0320001;
            if (output->uiCount < self->signers.size()) {
                output->uiCount = static_cast<uint32_t>(self->signers.size());
                return VESK_E_MORE_ENTRIES;
            }
            for (size_t i = 0; i < self->signers.size(); ++i)
                wcsncpy(output->pEntries[i].wszName, self->signers[i].c_str(), SYSINFO_SIGNER_NAME_CHARS - 1);
            output->uiCount = static_cast<uint32_t>(self->signers.size());
            return VESK_OK;
        };
    }
};
static_assert(offsetof(SysInfoHost, table) == 0);

TEST(FileSigners, FewSignersInOneCallManyInTwo)
{
    SysInfoHost host;
    host.signers = {L"Orlith, Inc.", L"Second"};
    std::vector<std::wstring> names{L"kept"};
    EXPECT_EQ(GetFileSigners(&host.table, L"C:\\f.exe", names), VESK_OK);
    EXPECT_EQ(names, (std::vector<std::wstring>{L"kept", L"Orlith, Inc.", L"Second"}));
    EXPECT_EQ(host.calls, 1);

    host.calls = 0;
    host.signers = {L"a", L"b", L"c", L"d", std::wstring(300, L'e')};
    names.clear();
    EXPECT_EQ(GetFileSigners(&host.table, L"C:\\f.exe", names), VESK_OK);
    EXPECT_EQ(host.calls, 2);
    ASSERT_EQ(names.size(), 5u);
    EXPECT_EQ(names[3], L"d");
    EXPECT_EQ(names[4], std::wstring(256, L'e'));
}

TEST(FileSigners, FailuresAppendNothing)
{
    SysInfoHost host;
    host.signers = {L"a", L"b", L"c", L"d"};
    host.failSecondCall = true;
    std::vector<std::wstring> names;
    EXPECT_EQ(GetFileSigners(&host.table, L"C:\\f.exe", names), 0xE0320001u);
    EXPECT_TRUE(names.empty());

    host.available = false;
    LogCapture log(2);
    EXPECT_EQ(GetFileSigners(&host.table, L"C:\\f.exe", names), VESK_E_SYSINFO_NOT_READY);
    EXPECT_TRUE(log.Contains(L"SysInfo Utility is not ready"));
    EXPECT_TRUE(names.empty());
}

}  // namespace
