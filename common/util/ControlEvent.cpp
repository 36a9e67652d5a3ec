#include "ControlEvent.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "LogLine.h"

namespace {

// Protected from inherited entries; full access for LocalSystem and Administrators.
constexpr const wchar_t* kSystemAndAdministrators = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

// Rights by which a holder could set the event or give itself that right.
constexpr ACCESS_MASK kModifyRights = EVENT_MODIFY_STATE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;

bool IsSystemOrAdministrators(PSID sid) noexcept
{
    return sid && IsValidSid(sid) &&
           (IsWellKnownSid(sid, WinLocalSystemSid) || IsWellKnownSid(sid, WinBuiltinAdministratorsSid));
}

bool IsDeniedAce(BYTE type) noexcept
{
    return type == ACCESS_DENIED_ACE_TYPE || type == ACCESS_DENIED_OBJECT_ACE_TYPE ||
           type == ACCESS_DENIED_CALLBACK_ACE_TYPE || type == ACCESS_DENIED_CALLBACK_OBJECT_ACE_TYPE;
}

// True when an entry lets someone other than the system or the administrators
// modify the event. Every entry starts with its header and its mask; the SID
// is read only from the two kinds that keep it right after the mask, and any
// other kind that grants a modify right counts as someone else's.
bool GrantsModifyToOthers(const ACE_HEADER& header) noexcept
{
    if (IsDeniedAce(header.AceType) || (header.AceFlags & INHERIT_ONLY_ACE) != 0)
        return false;
    const auto& entry = reinterpret_cast<const ACCESS_ALLOWED_ACE&>(header);
    if ((entry.Mask & kModifyRights) == 0)
        return false;
    if (header.AceType != ACCESS_ALLOWED_ACE_TYPE && header.AceType != ACCESS_ALLOWED_CALLBACK_ACE_TYPE)
        return true;
    return !IsSystemOrAdministrators(const_cast<DWORD*>(&entry.SidStart));
}

// An event someone made before us is used only when it is the system's: owned
// by LocalSystem or Administrators, with an access list (a missing one grants
// everything) that lets nobody else modify it.
bool IsSystemsEvent(HANDLE event) noexcept
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (GetSecurityInfo(event, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &raw) != ERROR_SUCCESS)
        return false;
    const unique_local descriptor(raw);
    if (!IsSystemOrAdministrators(owner) || !dacl)
        return false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(dacl, i, &ace) || GrantsModifyToOthers(*static_cast<const ACE_HEADER*>(ace)))
            return false;
    }
    return true;
}

}  // namespace

unique_event CreateControlEvent(const wchar_t* name, bool bManualReset, ExistingControlEvent existing)
{
    PSECURITY_DESCRIPTOR rawDescriptor = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(kSystemAndAdministrators, SDDL_REVISION_1, &rawDescriptor,
                                                              nullptr))
        return unique_event();
    unique_event event;
    DWORD error = ERROR_SUCCESS;
    {
        const unique_local descriptor(rawDescriptor);
        SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
        SetLastError(ERROR_SUCCESS);
        event.reset(CreateEventW(&attributes, bManualReset ? TRUE : FALSE, FALSE, name));
        error = GetLastError();
    }
    if (event && error == ERROR_ALREADY_EXISTS &&
        (existing == ExistingControlEvent::Refuse || !IsSystemsEvent(event.get()))) {
        if (existing == ExistingControlEvent::Accept)
            LOG_ERROR << L"The event " << name << L" was made by someone other than the system: it is not used";
        event.reset();
    }
    SetLastError(error);
    return event;
}
