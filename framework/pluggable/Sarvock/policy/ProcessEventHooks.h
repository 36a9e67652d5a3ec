#pragma once
// What the process bookkeeping hands to the policies beside it while a process
// starts or ends: the installer handling and the open-document busy state, and
// the WSL switch it asks. (The pool itself forgets an ended process's place in
// the PEM-terminated set and its suspicious-event records.) Each does nothing
// until its owner overrides it.
// Called on worker threads (the table set-up on a host thread) with no lock of
// the process table held.
#include <cstdint>
#include <string>
#include <string_view>

#include "AskEvent.h"

class IProcessEventHooks {
public:
    virtual void HandleMsiOnCreate(AskEvent& slot, uint32_t parentPid, uint32_t pid, const std::wstring& lowerPath,
                                   const wchar_t* commandLine)
    {
    }
    // The path is expanded with its case kept.
    virtual void HandleNonMsiOnCreate(AskEvent& slot, uint32_t pid, uint32_t parentPid, const std::wstring& path,
                                      const wchar_t* commandLine)
    {
    }
    virtual void HandleMsiOnTerminate(uint32_t pid) {}
    virtual void HandleNonMsiOnTerminate(uint32_t pid) {}
    // The configured document applications (lower-cased file names) whose
    // start enters the open-document busy state, and how long it lasts.
    virtual bool HasOpenDocumentApps() { return false; }
    virtual bool IsOpenDocumentApp(std::wstring_view lowerFileName, uint32_t& intervalSec) { return false; }
    virtual void EnteringBusyState(uint32_t state) {}
    // The table set-up found this process running.
    virtual void OnProcessListed(uint32_t pid, const std::wstring& lowerPath) {}
    // The configured switch: processes of the Windows Subsystem for Linux are
    // excluded for every event type.
    virtual bool IsDropWSLEventOn() { return false; }

protected:
    ~IProcessEventHooks() = default;
};

// The hooks of a pool that has none of those policies.
IProcessEventHooks& NoProcessEventHooks() noexcept;
