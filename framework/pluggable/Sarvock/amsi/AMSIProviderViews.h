#pragma once
// The provider's two builds, one row per registry view: where each lives, its
// shipped name, and the keys its own registration writes (this helper only
// deletes them).
#include <array>

#include "AMSIHelper.h"

inline constexpr const wchar_t* kAMSIFolderName = L"QxAMSI\\";
// The provider's class id; the self-protection list names the same keys.
#define VESK_AMSI_PROVIDER_CLSID L"{7c78d80d-77fd-4a05-8c52-eab6e140f021}"
inline constexpr const wchar_t* kAMSIProviderClassId = VESK_AMSI_PROVIDER_CLSID;
inline constexpr const wchar_t* kRegsvr32Name = L"regsvr32.exe";

struct AMSIProviderView {
    std::wstring AMSIHelperSettings::* pFolder;
    std::wstring AMSIHelperSettings::* pFile;
    std::wstring AMSIHelperSettings::* pRegsvr32Cmd;
    const wchar_t* pwszFileName;
    const wchar_t* pwszNewestText;
    std::array<const wchar_t*, 2> keys;
};

inline constexpr std::array<AMSIProviderView, 2> kProviderViews{{
    {&AMSIHelperSettings::m_wstrAMSIFolder64,
     &AMSIHelperSettings::m_wstrAMSIFile64,
     &AMSIHelperSettings::m_wstrRegsvr32Cmd64,
     L"QxAMSIProvider64.dll",
     L"AMSI Provider under Sys32 is the newest one, skip update. version = ",
     {L"SOFTWARE\\Classes\\CLSID\\" VESK_AMSI_PROVIDER_CLSID,
      L"SOFTWARE\\Microsoft\\AMSI\\Providers\\" VESK_AMSI_PROVIDER_CLSID}},
    {&AMSIHelperSettings::m_wstrAMSIFolder32,
     &AMSIHelperSettings::m_wstrAMSIFile32,
     &AMSIHelperSettings::m_wstrRegsvr32Cmd32,
     L"QxAMSIProvider.dll",
     L"AMSI Provider under Wow64 is the newest one, skip update. version = ",
     {L"SOFTWARE\\WOW6432Node\\Classes\\CLSID\\" VESK_AMSI_PROVIDER_CLSID,
      L"SOFTWARE\\WOW6432Node\\Microsoft\\AMSI\\Providers\\" VESK_AMSI_PROVIDER_CLSID}},
}};
inline constexpr const AMSIProviderView& kView64 = kProviderViews[0];
inline constexpr const AMSIProviderView& kView32 = kProviderViews[1];
