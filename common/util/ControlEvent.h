#pragma once
// Named events by which the plug-in is told to stop. Their names are known to
// every process of the machine, so only the system and administrators may open
// them: nobody else can set one, or make one first and hand it to the plug-in.
#include "UniqueHandle.h"

enum class ExistingControlEvent {
    Refuse,  // the plug-in alone makes it: an object already there is not ours
    // A peer of the platform, running as the system, may make it first. Such an
    // object is used only when the system or the administrators own it and its
    // access list lets nobody else set it or change its access.
    Accept,
};

// Creates the auto- or manual-reset event, not signalled, with a descriptor
// that grants access to the system and administrators only. Empty on failure
// (and for an existing object that is refused, with ERROR_ALREADY_EXISTS),
// with the last error set.
unique_event CreateControlEvent(const wchar_t* name, bool bManualReset, ExistingControlEvent existing);
