#pragma once
// Version numbers of an executable file and the string entries of its
// version resource, one per translation.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

bool GetFileVersionNumbers(const wchar_t* path, uint32_t& major, uint32_t& minor, uint32_t& build);
// "major.minor.build", build being the fourth number of the file version.
bool FormatVersionString(const wchar_t* path, std::wstring& text);

enum FileInfoSelector : uint32_t {
    FILE_INFO_DESCRIPTION = 0,
    FILE_INFO_VERSION = 1,
    FILE_INFO_ORIGINAL_FILENAME = 2,
};

class FileInformationHelper {
public:
    explicit FileInformationHelper(const wchar_t* path);
    FileInformationHelper(const FileInformationHelper&) = delete;
    FileInformationHelper& operator=(const FileInformationHelper&) = delete;

    bool IsValid() const noexcept { return m_nValid == 1; }
    // Appends the entry's value of every translation, in the table's order.
    bool QueryStringFileInfo(std::vector<std::wstring>& values, uint32_t selector) const;

private:
    struct Translation {
        uint16_t usLanguage;
        uint16_t usCodePage;
    };
    int32_t m_nValid = 0;
    const Translation* m_pTranslations = nullptr;  // inside m_versionBlock
    std::unique_ptr<uint8_t[]> m_versionBlock;
    uint32_t m_uiTranslationCount = 0;
};
