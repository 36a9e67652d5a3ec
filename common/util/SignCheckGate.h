#pragma once
// The gate in front of the signature check: early after boot, or with the
// configuration switch off, every file counts as verified. Uptime and switch
// come from the sources the gate is built with, so a test passes time in.
#include <atomic>
#include <cstdint>
#include <functional>

inline constexpr uint64_t SIGN_CHECK_MIN_UPTIME_MS = 120000;
inline constexpr uint32_t VESK_CFG_SP_MODULE_LOAD = 0x0FF10002;
inline constexpr wchar_t VESK_MAKER_SIGNER[] = L"Orlith, Inc.";

// The configuration repository's query of one value (the folder may be null).
using PFN_QuerySpConfigValue = int32_t (*)(uint32_t configId, const wchar_t* folder);

struct SignCheckSources {
    std::function<uint64_t()> uptimeMs;  // since system start, in 64 bits: never wraps
    std::function<uint32_t()> readSwitch;
};

class CSignCheckGate {
public:
    explicit CSignCheckGate(SignCheckSources sources);

    // 1 when the check is on (the switch reads 1), else 0; the switch is read once.
    int32_t IsPreIncludeCheckEnabled();
    // ForcePreIncludeQXFile when the gate is open, else 1 with `verified` set.
    int32_t PreIncludeQXFile(const wchar_t* fileName, wchar_t* signerName, uint32_t length, uint8_t* verified);
    // True when the file is accepted as the maker's, or the gate let it pass.
    bool QXSignCheck(const wchar_t* fileName);

private:
    SignCheckSources m_sources;
    // 0 not read yet, 1 on, 10 off. Written without a lock: concurrent first
    // callers read the same switch and store the same value.
    std::atomic<uint32_t> m_uiSwitchCache{0};
};

// The process's gate: the system's uptime and the switch VESK_CFG_SP_MODULE_LOAD
// of the system configuration repository in the installation folder.
CSignCheckGate& ProcessSignCheckGate();
// Replaces the repository's query (a test's seam); null puts it back.
void SetSignCheckConfigQuery(PFN_QuerySpConfigValue query) noexcept;

int32_t IsPreIncludeCheckEnabled();
int32_t PreIncludeQXFile(const wchar_t* fileName, wchar_t* signerName, uint32_t length, uint8_t* verified);
bool QXSignCheck(const wchar_t* fileName);
