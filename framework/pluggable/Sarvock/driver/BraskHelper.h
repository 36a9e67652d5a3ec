#pragma once
// CBraskHelper: loads the kernel event driver's helper library from the
// plug-in's own folder and reads its file version. It owns the module handle.
#include <windows.h>

#include <cstdint>
#include <string>

#include "UniqueHandle.h"
#include "VeskStatus.h"

class CBraskHelper {
public:
    // Writes VESK_OK, or VESK_E_HELPER_LOAD_FAILED when the library does not load.
    explicit CBraskHelper(VESKSTATUS* pasConstructStatus);
    virtual ~CBraskHelper();
    CBraskHelper(const CBraskHelper&) = delete;
    CBraskHelper& operator=(const CBraskHelper&) = delete;

    const std::wstring& ModuleDir() const noexcept { return m_wstrModuleDir; }
    HMODULE Module() const noexcept { return m_hDLLModule.get(); }
    // major, minor, third, fourth; all 0 when the version block cannot be read.
    const uint32_t* HelperFileVersion() const noexcept { return m_aulHelperFileVersion; }

    // The folder of the module that holds this code, without a trailing backslash.
    static std::wstring OwnModuleDir();

protected:
    // Loads the library from `moduleDir` instead of the plug-in's own folder.
    CBraskHelper(VESKSTATUS* pasConstructStatus, std::wstring moduleDir);
    void UnloadLibrary() noexcept { m_hDLLModule.reset(); }

    unique_module m_hDLLModule;
    VESKSTATUS* m_pasConstructStatus;
    std::wstring m_wstrModuleDir;
    uint32_t m_aulHelperFileVersion[4] = {};

private:
    void Load();
};
