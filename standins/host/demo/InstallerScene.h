#pragma once
// The installer scene. An installer that the configuration names starts and
// starts a helper: both are excluded at the driver, so the helper's writes are
// not sent for inspection; when the installer ends the helper is inspected
// again. An installer recognised by its size alone is excluded for a time:
// when its task falls due, it and its helper are inspected again though both
// still run. Beside them, an installer whose image nobody vouches for, and
// every process after its exclusion, are inspected as usual.
#include <cstdint>
#include <string>
#include <vector>

#include "DemoScenario.h"

struct InstallerScene {
    std::wstring wstrFailure;         // the step that failed, if one did
    std::vector<DemoResult> results;  // every event sent, in order
    // What the driver held at each turn.
    bool bTreeExcluded = false;        // the named installer and its helper, while it runs
    bool bUnvouchedInspected = false;  // the installer nobody vouches for was not excluded
    bool bTreeRestored = false;        // the helper, after the installer ended
    bool bTaskScheduled = false;       // the size-recognised installer's task reached the task manager
    bool bTimedTreeExcluded = false;
    bool bTimedTreeRestored = false;  // both, after the task fired
    uint32_t uiViolations = 0;        // of the driver's ledger
    std::wstring wstrViolations;

    bool Passed() const;
};

InstallerScene RunInstallerScene(const std::wstring& pluginPath);
