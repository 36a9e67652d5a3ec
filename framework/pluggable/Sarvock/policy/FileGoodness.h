#pragma once
// Whether an installer's file may be trusted, from three other plug-ins: the
// white-list engine, the file's signers and the file reputation service (with
// the file's hashes from the system-information utility). Nothing is kept:
// each call asks about one file through interface holders acquired for it, so
// workers call it concurrently without a lock.
#include <cstdint>

#include "AskEvent.h"
#include "PluginHost.h"
#include "VeskStatus.h"

class CFileGoodness {
public:
    // The maker's own signer: a white-listed file it signed is no installer to trust.
    static constexpr const wchar_t* kOwnSignerName = L"Orlith, Inc.";
    // A child installer without a verdict is good when it is this common or this old.
    static constexpr uint32_t kChildMinPrevalence = 1000;
    static constexpr uint32_t kChildMinMaturity = 2160;

    explicit CFileGoodness(PluginInterfaceOrganizer* host) noexcept : m_pPluginOrg(host) {}

    // White-listed and not signed by the maker, or rated good. `bSigned`
    // (may be null) tells whether the white-list decided.
    bool IsGoodInstaller(const AskEvent* eventSlot, const wchar_t* path, bool bIsChildProcess, bool* bSigned) const;

    // VESK_OK after a query (the answer in bInWhiteList); VESK_I_PATH_TOO_LONG
    // for a path the query cannot hold (answer false); VESK_E_NEIGHBOUR_NOT_READY
    // with the answer untouched.
    VESKSTATUS IsInWhiteList(const AskEvent* eventSlot, const wchar_t* path, bool& bInWhiteList) const;
    // The status of the hash request; the hashes are written only on success.
    VESKSTATUS QueryFileHashes(const wchar_t* path, uint8_t (&sha1)[20], uint8_t (&md5)[16]) const;
    // The reputation service's judgement.
    bool IsGoodFile(const AskEvent* eventSlot, const wchar_t* path, bool bIsChildProcess) const;

private:
    PluginInterfaceOrganizer* const m_pPluginOrg;
};
