#include "SignCheckGate.h"

#include <windows.h>

#include <cwchar>

#include "FileSignature.h"
#include "LogLine.h"
#include "SysConfigManager.h"

namespace {
// The switch lives in the system configuration repository; a test may put
// another query in its place.
std::atomic<PFN_QuerySpConfigValue> g_configQuery{&QuerySpConfigValue};
}  // namespace

CSignCheckGate::CSignCheckGate(SignCheckSources sources) : m_sources(std::move(sources)) {}

int32_t CSignCheckGate::IsPreIncludeCheckEnabled()
{
    if (const uint32_t cached = m_uiSwitchCache.load(); cached != 0)
        return cached == 1 ? 1 : 0;
    // Only 1 turns the check on, on the first call as on every later one.
    const bool on = m_sources.readSwitch && m_sources.readSwitch() == 1;
    m_uiSwitchCache.store(on ? 1 : 10);
    return on ? 1 : 0;
}

int32_t CSignCheckGate::PreIncludeQXFile(const wchar_t* fileName, wchar_t* signerName, uint32_t length,
                                         uint8_t* verified)
{
    const uint64_t uptime = m_sources.uptimeMs ? m_sources.uptimeMs() : 0;
    if (uptime >= SIGN_CHECK_MIN_UPTIME_MS && (IsPreIncludeCheckEnabled() & 0xFF) != 0)
        return ForcePreIncludeQXFile(fileName, signerName, length, verified);
    if (verified != nullptr)
        *verified = 1;
    return 1;
}

bool CSignCheckGate::QXSignCheck(const wchar_t* fileName)
{
    wchar_t signer[MAX_PATH] = {};
    uint8_t verified = 0;
    const int32_t result = PreIncludeQXFile(fileName, signer, MAX_PATH - 1, &verified);
    if (verified == 0)
        return false;
    if (wcscmp(signer, VESK_MAKER_SIGNER) == 0) {
        LOG_INFO << L"QXSignCheck" << L": File is signed! File path = " << fileName;
        return true;
    }
    if (signer[0] != L'\0' || result != 1) {
        LOG_NOTICE << L"QXSignCheck" << L": File is signed but not Orlith sign! File path = " << fileName
                   << L". Signer = " << signer;
        return false;
    }
    return true;  // the gate let the file pass unchecked
}

void SetSignCheckConfigQuery(PFN_QuerySpConfigValue query) noexcept
{
    g_configQuery.store(query != nullptr ? query : &QuerySpConfigValue);
}

CSignCheckGate& ProcessSignCheckGate()
{
    static CSignCheckGate gate(SignCheckSources{
        [] { return static_cast<uint64_t>(GetTickCount64()); },
        [] {
            const PFN_QuerySpConfigValue query = g_configQuery.load();
            return static_cast<uint32_t>(query(VESK_CFG_SP_MODULE_LOAD, nullptr));
        },
    });
    return gate;
}

int32_t IsPreIncludeCheckEnabled()
{
    return ProcessSignCheckGate().IsPreIncludeCheckEnabled();
}

int32_t PreIncludeQXFile(const wchar_t* fileName, wchar_t* signerName, uint32_t length, uint8_t* verified)
{
    return ProcessSignCheckGate().PreIncludeQXFile(fileName, signerName, length, verified);
}

bool QXSignCheck(const wchar_t* fileName)
{
    return ProcessSignCheckGate().QXSignCheck(fileName);
}
