#pragma once
// The platform's crash handler, as far as the plug-in sees it: it makes the
// process's "<pid>_crashing" event before the plug-in starts, as the system
// does (owned by the administrators, open to the system and administrators
// only), sets it when the process crashes and waits for it to be set back.
#include <windows.h>

#include <sddl.h>

#include <cwchar>
#include <string>

inline std::wstring CrashingEventName()
{
    wchar_t name[20] = {};
    _snwprintf_s(name, 20, _TRUNCATE, L"%d_crashing", static_cast<int>(GetCurrentProcessId()));
    return name;
}

// An auto-reset event of that name with the given descriptor (SDDL); null on failure.
inline HANDLE MakeCrashingEvent(const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor, nullptr))
        return nullptr;
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    HANDLE event = CreateEventW(&attributes, FALSE, FALSE, CrashingEventName().c_str());
    LocalFree(descriptor);
    return event;
}

// The crash handler's own event.
inline HANDLE MakeCrashHandlerEvent()
{
    return MakeCrashingEvent(L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)");
}
