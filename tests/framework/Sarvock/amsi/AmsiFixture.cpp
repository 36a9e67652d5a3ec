#include "AmsiFixture.h"

#include <shlobj.h>

#include <filesystem>
#include <fstream>
#include <vector>

namespace {
namespace fs = std::filesystem;

constexpr const wchar_t* kPrivateRootVariable = L"VESK_STANDIN_HKLM";
constexpr const wchar_t* kMakerName = L"Orlith, Inc.";

// This program's own pair of system folders: test programs run side by side
// in one Wine prefix, and the machine's folders would be shared by all of them.
AMSISystemFolders g_folders;
std::wstring g_wstrSystemRoot;  // <temp>\amsi-system-<pid>\ , holding both folders

std::wstring ProgramFolder()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    return fs::path(path).parent_path().wstring();
}

// Stands in for the maker's signature: the version resource names the maker.
bool NamesTheMaker(const std::wstring& path)
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<uint8_t> block(size);
    wchar_t* company = nullptr;
    UINT length = 0;
    return GetFileVersionInfoW(path.c_str(), 0, size, block.data()) &&
           VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\CompanyName", reinterpret_cast<void**>(&company),
                          &length) &&
           company && std::wstring(company) == kMakerName;
}
}  // namespace

void AmsiFixture::SetUpTestSuite()
{
    const auto machine = QueryAMSISystemFolders();
    ASSERT_TRUE(machine.has_value());
    wchar_t temp[MAX_PATH] = {};
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    // A process id is unique only among running processes: what a finished run
    // with the same id left behind goes first.
    g_wstrSystemRoot = (fs::path(temp) / (L"amsi-system-" + std::to_wstring(GetCurrentProcessId()))).wstring();
    fs::remove_all(g_wstrSystemRoot);
    g_folders = {g_wstrSystemRoot + L"\\System32", g_wstrSystemRoot + L"\\SysWOW64"};
    fs::create_directories(g_folders.wstrSystem);
    fs::create_directories(g_folders.wstrSystemX86);

    // Each folder gets the system's own regsvr32; some systems have no 32-bit
    // one, and the stand-in takes its place.
    const std::wstring real64 = machine->wstrSystem + L"\\regsvr32.exe";
    std::wstring real32 = machine->wstrSystemX86 + L"\\regsvr32.exe";
    if (GetFileAttributesW(real32.c_str()) == INVALID_FILE_ATTRIBUTES)
        real32 = ProgramFolder() + L"\\amsi\\regsvr32.exe";
    ASSERT_TRUE(CopyFileW(real64.c_str(), (g_folders.wstrSystem + L"\\regsvr32.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(real32.c_str(), (g_folders.wstrSystemX86 + L"\\regsvr32.exe").c_str(), FALSE));
}

void AmsiFixture::TearDownTestSuite()
{
    std::error_code ignored;
    fs::remove_all(g_wstrSystemRoot, ignored);
    g_wstrSystemRoot.clear();
}

void AmsiFixture::SetUp()
{
    const auto* test = testing::UnitTest::GetInstance()->current_test_info();
    m_wstrPrivateRoot = L"Software\\SarvockTests\\Amsi" + std::to_wstring(GetCurrentProcessId());
    RegDeleteTreeW(HKEY_CURRENT_USER, m_wstrPrivateRoot.c_str());  // left by a finished run with the same id
    HKEY root = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, m_wstrPrivateRoot.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &root, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegOverridePredefKey(HKEY_LOCAL_MACHINE, root), ERROR_SUCCESS);
    RegCloseKey(root);
    SetEnvironmentVariableW(kPrivateRootVariable, m_wstrPrivateRoot.c_str());

    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    m_wstrScratch = (fs::path(temp) / (L"amsi-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::wstring(test->name(), test->name() + strlen(test->name()))))
                        .wstring();
    fs::remove_all(m_wstrScratch);
    fs::create_directories(m_wstrScratch);
    RemoveProviderFolder(Folder64());
    RemoveProviderFolder(Folder32());
}

std::vector<std::wstring> AmsiFixture::TakeBootRenames(const std::wstring& folder)
{
    constexpr wchar_t kSessionManager[] = L"System\\CurrentControlSet\\Control\\Session Manager";
    constexpr wchar_t kValue[] = L"PendingFileRenameOperations";
    std::vector<std::wstring> taken;
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kSessionManager, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
        DWORD bytes = 0;
        std::vector<wchar_t> data;
        if (RegQueryValueExW(key, kValue, nullptr, nullptr, nullptr, &bytes) == ERROR_SUCCESS) {
            data.assign(bytes / sizeof(wchar_t) + 2, L'\0');
            RegQueryValueExW(key, kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(data.data()), &bytes);
        }
        // Pairs of source and target; an empty target deletes the source.
        std::wstring kept;
        const size_t chars = bytes / sizeof(wchar_t);
        for (size_t at = 0; at < chars && data[at] != L'\0';) {
            const std::wstring source(data.data() + at);
            at += source.size() + 1;
            const std::wstring target(at < chars ? data.data() + at : L"");
            at += target.size() + 1;
            if (source.find(folder) != std::wstring::npos) {
                taken.push_back(source + L"|" + target);
            } else {
                kept += source + L'\0' + target + L'\0';
            }
        }
        if (!taken.empty()) {
            if (kept.empty()) {
                RegDeleteValueW(key, kValue);
            } else {
                kept += L'\0';
                RegSetValueExW(key, kValue, 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(kept.data()),
                               static_cast<DWORD>(kept.size() * sizeof(wchar_t)));
            }
        }
        RegCloseKey(key);
    }
    HKEY root = nullptr;
    RegOpenKeyExW(HKEY_CURRENT_USER, m_wstrPrivateRoot.c_str(), 0, KEY_ALL_ACCESS, &root);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, root);
    RegCloseKey(root);
    return taken;
}

void AmsiFixture::TearDown()
{
    RemoveProviderFolder(Folder64());
    RemoveProviderFolder(Folder32());
    std::error_code ignored;
    fs::remove_all(m_wstrScratch, ignored);
    RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
    SetEnvironmentVariableW(kPrivateRootVariable, nullptr);
    RegDeleteTreeW(HKEY_CURRENT_USER, m_wstrPrivateRoot.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, m_wstrPrivateRoot.c_str());
    RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\SarvockTests");  // only when no other run uses it
}

CAMSIHelper AmsiFixture::MakeHelper()
{
    return CAMSIHelper(
        [this](const std::wstring& path) {
            return m_gate == SignGate::Skipped ? m_earlyAfterBoot.QXSignCheck(path.c_str()) : NamesTheMaker(path);
        },
        g_folders);
}

std::wstring AmsiFixture::ShippedFolder(const wchar_t* version)
{
    return ProgramFolder() + L"\\amsi\\" + version + L"\\";
}

std::wstring AmsiFixture::ShippedCopy(const wchar_t* version, bool with64, bool with32)
{
    const fs::path folder = fs::path(m_wstrScratch) / L"shipped";
    fs::create_directories(folder);
    for (auto [wanted, name] : {std::pair{with64, L"QxAMSIProvider64.dll"}, std::pair{with32, L"QxAMSIProvider.dll"}}) {
        fs::remove(folder / name);
        if (wanted)
            fs::copy_file(ShippedFolder(version) + name, folder / name);
    }
    return folder.wstring() + L"\\";
}

std::wstring AmsiFixture::Folder64()
{
    return g_folders.wstrSystem + L"\\QxAMSI\\";
}
std::wstring AmsiFixture::Folder32()
{
    return g_folders.wstrSystemX86 + L"\\QxAMSI\\";
}
std::wstring AmsiFixture::Installed64()
{
    return Folder64() + L"QxAMSIProvider64.dll";
}
std::wstring AmsiFixture::Installed32()
{
    return Folder32() + L"QxAMSIProvider.dll";
}

void AmsiFixture::Install(const std::wstring& installedPath, const wchar_t* version)
{
    const fs::path target(installedPath);
    fs::create_directories(target.parent_path());
    fs::copy_file(ShippedFolder(version) + target.filename().wstring(), target, fs::copy_options::overwrite_existing);
}

void AmsiFixture::Tamper(const std::wstring& path)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(fs::path(path), std::ios::binary | std::ios::trunc) << "not a provider";
}

std::wstring AmsiFixture::VersionText(const std::wstring& path)
{
    std::wstring text = L"<none>";
    CAMSIHelper(nullptr, std::nullopt).GetFileVersion(path, text);
    return text;
}

bool AmsiFixture::KeyExists(const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

bool AmsiFixture::AllKeys(bool present64, bool present32)
{
    const wchar_t* clsid = L"{7c78d80d-77fd-4a05-8c52-eab6e140f021}";
    const std::wstring c64 = std::wstring(L"SOFTWARE\\Classes\\CLSID\\") + clsid;
    const std::wstring p64 = std::wstring(L"SOFTWARE\\Microsoft\\AMSI\\Providers\\") + clsid;
    const std::wstring c32 = std::wstring(L"SOFTWARE\\WOW6432Node\\Classes\\CLSID\\") + clsid;
    const std::wstring p32 = std::wstring(L"SOFTWARE\\WOW6432Node\\Microsoft\\AMSI\\Providers\\") + clsid;
    return KeyExists(c64) == present64 && KeyExists(p64) == present64 && KeyExists(c32) == present32 &&
           KeyExists(p32) == present32;
}

void AmsiFixture::RemoveProviderFolder(const std::wstring& folder)
{
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        fs::remove(entry.path(), ignored);
    }
    fs::remove(folder, ignored);
}
