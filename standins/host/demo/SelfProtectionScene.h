#pragma once
// The self-protection scene: with self-protection switched on in the
// configuration file, the simulated driver reports a write that touches a
// protected item; the plug-in must deny it and announce the violation, and let
// its neighbour, a write that touches nothing protected, go.
#include <cstdint>
#include <memory>
#include <string>

#include "DemoScenario.h"

// While it lives: this process's machine and user hives are private, and the
// machine names an installation folder whose configuration file switches
// self-protection on. Nothing of it stays behind.
class SelfProtectionMachine {
public:
    SelfProtectionMachine();
    ~SelfProtectionMachine();
    SelfProtectionMachine(const SelfProtectionMachine&) = delete;
    SelfProtectionMachine& operator=(const SelfProtectionMachine&) = delete;

    // The step that failed, if one did.
    const std::wstring& Failure() const;
    // The installed folder the configuration file lies in.
    const std::wstring& InstallPath() const;

private:
    struct Parts;
    std::unique_ptr<Parts> m_parts;
};

struct SelfProtectionScene {
    std::wstring wstrFailure;  // the step that failed, if one did
    bool bDefaultItemsProtected = false;
    DemoResult denied{};
    DemoResult neighbour{};
    // A file written into the log folder, then renamed onto the configuration
    // file: the rename names a protected file and is denied.
    std::wstring wstrRenameVerdict;
    // A boot-time rename of the product's folder, written under the value
    // name in lower case (the same value to the registry): denied.
    std::wstring wstrPendingRenameVerdict;
    uint32_t uiAnnouncements = 0;  // violation notices the event manager received
    uint32_t uiViolations = 0;     // of the driver's ledger
    std::wstring wstrViolations;

    bool Passed() const;
};

const DemoEvent& SelfProtectionDeniedEvent();
const DemoEvent& SelfProtectionNeighbourEvent();

// Runs the scene with private machine and user hives, so nothing of it stays behind.
SelfProtectionScene RunSelfProtectionScene(const std::wstring& pluginPath);
