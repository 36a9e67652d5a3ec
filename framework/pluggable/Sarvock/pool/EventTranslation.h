#pragma once
// Fills a worker's platform event record from the driver's report, turns the
// admission mark into the record's flags, and decides whether the event is
// processed at all.
#include "AskEvent.h"
#include "PoolPolicies.h"

// Admission marks of AskEvent::uiAdmissionMark.
inline constexpr uint32_t ADMISSION_MARK_NONE = 0;
inline constexpr uint32_t ADMISSION_MARK_TRUSTED = 17;    // answered at admission, inspected asynchronously
inline constexpr uint32_t ADMISSION_MARK_SKIPPED = 18;    // a skipped process
inline constexpr uint32_t ADMISSION_MARK_COPY = 21;       // a copy burst, answered at admission
inline constexpr uint32_t ADMISSION_MARK_COPY_SYNC = 25;  // a copy burst's PreCreate with write access

// True: process the event. The slot's pSysEvent must point at the worker's record.
bool TranslateToVeskEvent(EVENT_REPORT* report, AskEvent& slot, IPoolPolicies& policies);

// The name part of a path with "_" and the pid appended, as plug-ins key files by it.
uint32_t FormatScanningName(const wchar_t* path, uint32_t pid, wchar_t (&out)[SYSEVENT_NAME_CHARS]) noexcept;
