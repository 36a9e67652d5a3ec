#pragma once
// CAMSIHelper: keeps the platform's AMSI provider in its two builds below the
// Windows system folders: installs and updates them from the plug-in's folder,
// repairs a file whose signature is not the maker's, registers and unregisters
// them through regsvr32, removes them, and writes the engine's AMSI
// application-exclusion mask.
//
// Threads: called on host threads without a lock of its own. Only
// m_bRegistered is shared: the configuration handlers write it and the
// component-update notification reads it, possibly on another thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "HostRecords.h"
#include "VeskStatus.h"

// The two Windows system folders, without a trailing backslash.
struct AMSISystemFolders {
    std::wstring wstrSystem;     // GetSystemDirectoryW (System32)
    std::wstring wstrSystemX86;  // CSIDL_SYSTEMX86 (SysWOW64)
};
// Both folders, or nothing when either cannot be read (the failing call is logged).
std::optional<AMSISystemFolders> QueryAMSISystemFolders();

struct AMSIProviderView;  // one build of the provider (AMSIProviderViews.h)

// Accepts a file only when it bears a valid signature of the maker.
using ProviderSignatureCheck = std::function<bool(const std::wstring& path)>;

struct AMSIHelperSettings {
    std::wstring m_wstrAMSIFolder64;         // "<System32>\QxAMSI\"
    std::wstring m_wstrAMSIFile64;           // the folder + "QxAMSIProvider64.dll"
    std::wstring m_wstrRegsvr32Cmd64;        // "<System32>\regsvr32.exe", quoted
    std::wstring m_wstrAMSIFolder32;         // "<SysWOW64>\QxAMSI\"
    std::wstring m_wstrAMSIFile32;           // the folder + "QxAMSIProvider.dll"
    std::wstring m_wstrRegsvr32Cmd32;        // "<SysWOW64>\regsvr32.exe", quoted
    bool m_bIsReady = false;                 // both folders were found; fixed at construction
    std::atomic<bool> m_bRegistered{false};  // the registration last asked for
    // The mask in force in the registry; empty when the stored value cannot be read.
    std::optional<uint32_t> m_uiAmsiExcludeAppname;
};

// Name id of the exclusion mask in the request of CMD_SET_AMSI_EXCLUDE_APPNAME.
inline constexpr uint32_t MSG_ITEM_AMSI_EXCLUDE_APPNAME = 0x20A90;
inline constexpr uint32_t AMSI_EXCLUDE_APPNAME_MAX = 3;
inline constexpr const wchar_t* kBraskKeyPath = L"SOFTWARE\\Orlith\\BRASK";
inline constexpr const wchar_t* kAmsiExcludeAppnameValue = L"AmsiExcludeAppname";

class CAMSIHelper {
public:
    // The system folders of this machine and the process's QXSignCheck.
    CAMSIHelper();
    explicit CAMSIHelper(ProviderSignatureCheck signCheck);
    // With no folders the helper is not ready and installs nothing.
    CAMSIHelper(ProviderSignatureCheck signCheck, const std::optional<AMSISystemFolders>& folders);
    CAMSIHelper(const CAMSIHelper&) = delete;
    CAMSIHelper& operator=(const CAMSIHelper&) = delete;

    bool IsReady() const noexcept { return m_settings.m_bIsReady; }
    const AMSIHelperSettings& Settings() const noexcept { return m_settings; }

    // sourceFolder: the plug-in's folder with the shipped files, ending in a backslash.
    VESKSTATUS UpdateAMSIProvider(const std::wstring& sourceFolder);
    // Start-up repair: SelfHealing of the 64-bit, then the 32-bit file from the
    // plug-in's folder; a view that cannot be repaired loses its provider keys.
    // The first failure is returned; both views are always tried.
    VESKSTATUS HealInstalledProviders(const std::wstring& sourceFolder);
    void UninstallAMSIProvider();
    VESKSTATUS GetFileVersion(const std::wstring& file, std::wstring& version) const;

    bool SetRegisterAMSI(bool bRegister);
    bool RegOrUnRegAMSI(bool bRegister);
    bool CopyAMSIFile(const std::wstring& source, const std::wstring& target, const std::wstring& targetFolder);
    bool DeleteOrRenameAMSIFile(const std::wstring& file, const std::wstring& folder);
    VESKSTATUS SelfHealing(const std::wstring& source, const std::wstring& target, const std::wstring& targetFolder);

    static bool RemoveAMSIReg(const std::vector<std::wstring>& keys);
    bool RemoveAMSIReg64();
    bool RemoveAMSIReg32();

    VESKSTATUS SetAmsiExcludeAppname(const CommandRecord* in);

private:
    VESKSTATUS UpdateView(const AMSIProviderView& view, const std::wstring& sourceFolder);
    bool RunRegsvr32(const AMSIProviderView& view, bool bRegister);
    bool RemoveViewKeys(const AMSIProviderView& view);
    bool IsAcceptedProvider(const std::wstring& path) const;

    AMSIHelperSettings m_settings;
    ProviderSignatureCheck m_signCheck;
};
