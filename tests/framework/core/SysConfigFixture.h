#pragma once
// A private folder for configuration files, written encrypted as the product
// stores them, and removed with everything in it when the fixture goes.
#include <windows.h>

#include <string>

class SysConfigFolder {
public:
    SysConfigFolder();
    ~SysConfigFolder();
    SysConfigFolder(const SysConfigFolder&) = delete;
    SysConfigFolder& operator=(const SysConfigFolder&) = delete;

    const std::wstring& Path() const { return m_path; }
    std::wstring File(const std::wstring& name) const { return m_path + L"\\" + name; }

    // The plaintext encrypted under the default key material.
    void WriteEncrypted(const std::wstring& name, const std::string& plain) const;
    void WriteRaw(const std::wstring& name, const std::string& bytes) const;
    void Remove(const std::wstring& name) const;

private:
    std::wstring m_path;
};

inline constexpr char kValidDocument[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<SysConfigManager>\n"
    "  <VESK_ALL>\n"
    "    <VESK_CFG_SP_MODULE_LOAD>1</VESK_CFG_SP_MODULE_LOAD>\n"
    "    <VESK_CFG_SP_MAIN_OBJECTIVE>0</VESK_CFG_SP_MAIN_OBJECTIVE>\n"
    "    <Twice>first</Twice>\n"
    "    <Twice>second</Twice>\n"
    "    <Empty/>\n"
    "    <Nested><Inner>x</Inner></Nested>\n"
    "    <Unicode>\xC3\xA9\xE4\xB8\xAD</Unicode>\n"
    "  </VESK_ALL>\n"
    "  <VESK_ALL>\n"
    "    <Twice>third</Twice>\n"
    "  </VESK_ALL>\n"
    "</SysConfigManager>\n";
