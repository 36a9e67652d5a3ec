#include "FileVersion.h"

#include <windows.h>

#include <cwchar>
#include <new>

#include "FileUtils.h"
#include "LogLine.h"

namespace {
constexpr const wchar_t* kSubBlocks[] = {
    L"\\StringFileInfo\\%04x%04x\\FileDescription",
    L"\\StringFileInfo\\%04x%04x\\FileVersion",
    L"\\StringFileInfo\\%04x%04x\\OriginalFilename",
};
}  // namespace

bool GetFileVersionNumbers(const wchar_t* path, uint32_t& major, uint32_t& minor, uint32_t& build)
{
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    if (size == 0)
        return false;
    std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[size]);
    if (!block || !GetFileVersionInfoW(path, 0, size, block.get()))
        return false;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.get(), L"\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr ||
        length < sizeof(VS_FIXEDFILEINFO))
        return false;
    major = HIWORD(fixed->dwFileVersionMS);
    minor = LOWORD(fixed->dwFileVersionMS);
    build = LOWORD(fixed->dwFileVersionLS);
    return true;
}

bool FormatVersionString(const wchar_t* path, std::wstring& text)
{
    uint32_t major = 0;
    uint32_t minor = 0;
    uint32_t build = 0;
    if (path == nullptr || !FileExists(path) || !GetFileVersionNumbers(path, major, minor, build))
        return false;
    wchar_t buffer[100] = {};
    _snwprintf_s(buffer, ARRAYSIZE(buffer), _TRUNCATE, L"%d.%d.%d", static_cast<int>(major), static_cast<int>(minor),
                 static_cast<int>(build));
    text = buffer;
    return true;
}

FileInformationHelper::FileInformationHelper(const wchar_t* path)
{
    if (path == nullptr) {
        LOG_ERROR << L"Invalid parameter";
        return;
    }
    LOG_INFO << L"FileInformationHelper::FileInformationHelper" << L": " << path;
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    if (size == 0) {
        LOG_ERROR << L"GetFileVersionInfoSizeW error = " << GetLastError();
        return;
    }
    m_versionBlock.reset(new (std::nothrow) uint8_t[size]);
    if (!m_versionBlock) {
        LOG_ERROR << L"Memory allocation fail";
        return;
    }
    if (!GetFileVersionInfoW(path, 0, size, m_versionBlock.get())) {
        LOG_ERROR << L"GetFileVersionInfoW error = " << GetLastError();
        return;
    }
    void* table = nullptr;
    UINT bytes = 0;
    if (!VerQueryValueW(m_versionBlock.get(), L"\\VarFileInfo\\Translation", &table, &bytes) || table == nullptr) {
        LOG_ERROR << L"VerQueryValueW(Translation) error = " << GetLastError();
        return;
    }
    m_pTranslations = static_cast<const Translation*>(table);
    m_uiTranslationCount = bytes / sizeof(Translation);
    m_nValid = 1;
}

bool FileInformationHelper::QueryStringFileInfo(std::vector<std::wstring>& values, uint32_t selector) const
{
    if (!IsValid())
        return false;
    for (uint32_t i = 0; i < m_uiTranslationCount; ++i) {
        if (selector >= ARRAYSIZE(kSubBlocks))
            return false;
        wchar_t subBlock[64] = {};
        if (_snwprintf_s(subBlock, ARRAYSIZE(subBlock), _TRUNCATE, kSubBlocks[selector], m_pTranslations[i].usLanguage,
                         m_pTranslations[i].usCodePage) < 0)
            continue;
        wchar_t* value = nullptr;
        UINT length = 0;
        if (VerQueryValueW(m_versionBlock.get(), subBlock, reinterpret_cast<void**>(&value), &length) &&
            value != nullptr && length > 0) {
            // The length counts the terminator; the value never reads past it.
            std::wstring text(value, wcsnlen(value, length));
            LOG_INFO << subBlock << L" = " << text;
            values.push_back(std::move(text));
        }
    }
    return true;
}
