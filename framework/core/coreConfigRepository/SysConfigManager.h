#pragma once
// The system configuration repository: settings that must be readable before,
// and apart from, the host's configuration plug-in, kept in the installation
// folder as an encrypted XML document (root element SysConfigManager, groups
// below it, values below those). Reads and in-memory changes are addressed by
// a group and a configuration name; nothing writes the file back.
//
// An object has no lock and is used by one thread: construct, Load, any number
// of reads and changes, Unload.
#include <cstdint>
#include <memory>
#include <string>

#include "VeskStatus.h"

class TiXmlDocument;

class SysConfigManager {
public:
    SysConfigManager(const wchar_t* folderPath, const wchar_t* configFileName);
    virtual ~SysConfigManager();
    SysConfigManager(const SysConfigManager&) = delete;
    SysConfigManager& operator=(const SysConfigManager&) = delete;

    // 1 when the file was read, decrypted and holds a SysConfigManager element.
    virtual int32_t Load();
    virtual bool Unload();
    // 0xE0FF0001 when the value element does not exist; `value` is then untouched.
    virtual VESKSTATUS GetSysConfig(const std::wstring& group, const std::wstring& name, std::wstring& value);
    virtual VESKSTATUS SetSysConfig(const std::wstring& group, const std::wstring& name, const std::wstring& value);
    virtual VESKSTATUS AddSysConfig(const std::wstring& group, const std::wstring& name, const std::wstring& value);

    int32_t IsConfigReady() const noexcept { return m_bIsConfigReady; }

private:
    int32_t loadFile(const std::wstring& folderPath, const std::wstring& configFileName);

    int32_t m_bIsConfigReady = 0;
    std::wstring m_wstrFolderPath;
    std::wstring m_wstrConfigFileName;
    std::unique_ptr<TiXmlDocument> m_pXmlDocument;  // null until the first decryption succeeds
};

// One of the on/off switches of group VESK_ALL, read from the file in `folder`
// or, when that is null or empty, in the installation folder. 1 when the switch
// is on; 0 in every other case. The file is read anew at every call.
int32_t QuerySpConfigValue(uint32_t id, const wchar_t* folder);
