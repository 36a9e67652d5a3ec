#include "ControlEvent.h"

#include <windows.h>

#include <sddl.h>

namespace {

// Protected from inherited entries; full access for LocalSystem and Administrators.
constexpr const wchar_t* kSystemAndAdministrators = L"D:P(A;;GA;;;SY)(A;;GA;;;BA)";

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
    if (event && error == ERROR_ALREADY_EXISTS && existing == ExistingControlEvent::Refuse)
        event.reset();
    SetLastError(error);
    return event;
}
