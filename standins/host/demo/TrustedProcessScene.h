#pragma once
// The trusted-process scene: a process whose image the configuration names as
// trusted starts, and its blocking file writes are answered to the driver at
// once and still shown to the scanner afterwards. Its neighbour, a process of
// the same file name in another folder, waits for the scanner's verdict.
#include <cstdint>
#include <string>

#include "DemoScenario.h"

struct TrustedProcessScene {
    std::wstring wstrFailure;              // the step that failed, if one did
    DemoResult start{};                    // of the trusted process
    DemoResult neighbourStart{};           // of the other one
    DemoResult trusted{};                  // the trusted process writes a file the scanner would block
    DemoResult neighbour{};                // the same write by the other process
    bool bTrustedAnsweredFirst = false;    // the driver had its answer before the scanner saw the write
    bool bTrustedStillScanned = false;     // and the scanner still saw it
    bool bNeighbourAnsweredAfter = false;  // the neighbour's answer came after the scanner's verdict
    uint32_t uiViolations = 0;             // of the driver's ledger
    std::wstring wstrViolations;

    bool Passed() const;
};

TrustedProcessScene RunTrustedProcessScene(const std::wstring& pluginPath);
