#include "BraskHelper.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <vector>

#include "QxSysEvt.h"

namespace {

// The four numbers of the fixed version block, in the order the configuration
// check reads them: major, minor, then the low and high words of the least
// significant half.
bool ReadFileVersion(const std::wstring& path, uint32_t (&version)[4])
{
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size == 0)
        return false;
    std::vector<uint8_t> block(size);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || !fixed ||
        fixedSize < sizeof(VS_FIXEDFILEINFO))
        return false;
    version[0] = HIWORD(fixed->dwFileVersionMS);
    version[1] = LOWORD(fixed->dwFileVersionMS);
    version[2] = LOWORD(fixed->dwFileVersionLS);
    version[3] = HIWORD(fixed->dwFileVersionLS);
    return true;
}

}  // namespace

std::wstring CBraskHelper::OwnModuleDir()
{
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&CBraskHelper::OwnModuleDir), &self);
    wchar_t path[MAX_PATH] = {};
    const DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring dir(path, length < MAX_PATH ? length : 0);
    const size_t cut = dir.rfind(L'\\');
    return cut == std::wstring::npos ? std::wstring() : dir.substr(0, cut);
}

CBraskHelper::CBraskHelper(VESKSTATUS* pasConstructStatus) : CBraskHelper(pasConstructStatus, OwnModuleDir()) {}

CBraskHelper::CBraskHelper(VESKSTATUS* pasConstructStatus, std::wstring moduleDir)
    : m_pasConstructStatus(pasConstructStatus), m_wstrModuleDir(std::move(moduleDir))
{
    Load();
}

CBraskHelper::~CBraskHelper() = default;

void CBraskHelper::Load()
{
    // To the process's standard output, not to the log.
    wchar_t line[1100] = {};
    _snwprintf_s(line, _countof(line), _TRUNCATE, L"Get module directory=%s\n", m_wstrModuleDir.c_str());
    std::fputws(line, stdout);
    *m_pasConstructStatus = VESK_OK;

    wchar_t libraryPath[520] = {};
    _snwprintf_s(libraryPath, _countof(libraryPath), _TRUNCATE, L"%s\\%s", m_wstrModuleDir.c_str(), QXSYSEVT_FILE_NAME);
    // By its full path; its own imports come from its folder and the system's.
    m_hDLLModule.reset(
        LoadLibraryExW(libraryPath, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32));
    const DWORD loadError = GetLastError();
    _snwprintf_s(line, _countof(line), _TRUNCATE, L"Load %s module %s, error=%d\n", libraryPath,
                 m_hDLLModule ? L"succeed" : L"failed", static_cast<int>(loadError));
    std::fputws(line, stdout);
    std::fflush(stdout);
    if (!m_hDLLModule)
        *m_pasConstructStatus = VESK_E_HELPER_LOAD_FAILED;

    uint32_t version[4] = {};
    if (ReadFileVersion(libraryPath, version))
        std::copy(std::begin(version), std::end(version), m_aulHelperFileVersion);
}
