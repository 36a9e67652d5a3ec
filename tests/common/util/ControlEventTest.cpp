#include <gtest/gtest.h>

#include <windows.h>

#include <sddl.h>

#include <string>

#include "ControlEvent.h"
#include "LogCapture.h"
#include "UniqueHandle.h"

namespace {

std::wstring EventName()
{
    return L"SarvockControlEventTest" + std::to_wstring(GetCurrentProcessId());
}

// An auto-reset event of the test's name, made first with the given descriptor.
unique_event MakeFirst(const wchar_t* sddl)
{
    PSECURITY_DESCRIPTOR raw = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &raw, nullptr))
        return unique_event();
    const unique_local descriptor(raw);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor.get(), FALSE};
    return unique_event(CreateEventW(&attributes, FALSE, FALSE, EventName().c_str()));
}

// An event made first is taken only when the system or the administrators own
// it and nobody else may set it or change who may.
TEST(ControlEvent, AnExistingEventIsAcceptedOnlyWhenItIsTheSystems)
{
    const struct {
        const wchar_t* sddl;
        bool bAccepted;
    } cases[] = {
        {L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)", true},
        {L"O:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)", true},
        {L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100001;;;WD)", true},   // others may wait and query only
        {L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)(D;;GA;;;WD)", true},         // a denial grants nothing
        {L"O:BUD:P(A;;GA;;;SY)(A;;GA;;;BA)", false},                    // owned by the users
        {L"O:WDD:P(A;;GA;;;SY)(A;;GA;;;BA)", false},                    // owned by everyone
        {L"O:BAD:NO_ACCESS_CONTROL", false},                            // no access list: open to all
        {L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;BA)(A;;0x100002;;;WD)", false},  // everyone may set it
        {L"O:BAD:P(A;;GA;;;SY)(A;;0x2;;;BU)", false},                   // the users may set it
        {L"O:BAD:P(A;;GA;;;SY)(A;;WD;;;AU)", false},                    // may change the access list
        {L"O:BAD:P(A;;GA;;;SY)(A;;WO;;;AU)", false},                    // may take it over
        {L"O:BAD:P(A;;GA;;;SY)(A;;GW;;;WD)", false},
        {L"O:BAD:P(A;;GA;;;SY)(A;;GA;;;IU)", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::string(c.sddl, c.sddl + std::wcslen(c.sddl)));
        const unique_event first = MakeFirst(c.sddl);
        ASSERT_TRUE(first);
        LogCapture log(1);
        const unique_event event = CreateControlEvent(EventName().c_str(), false, ExistingControlEvent::Accept);
        EXPECT_EQ(static_cast<bool>(event), c.bAccepted);
        if (event) {
            // The same object: what the first maker sets, the plug-in sees.
            ASSERT_TRUE(SetEvent(first.get()));
            EXPECT_EQ(WaitForSingleObject(event.get(), 0), WAIT_OBJECT_0);
        } else if (const DWORD error = GetLastError(); error != ERROR_ACCESS_DENIED) {
            // (An object that does not let this process in is refused by the system already.)
            EXPECT_EQ(error, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
            EXPECT_TRUE(log.Contains(L"The event " + EventName() +
                                     L" was made by someone other than the system: it is not used"));
        }
    }
}

// An event made with the default descriptor has no owner here and no access list.
TEST(ControlEvent, ADefaultEventMadeFirstIsRefusedAndTheSystemsOwnOnlyWhereAllowed)
{
    {
        const unique_event first(CreateEventW(nullptr, FALSE, FALSE, EventName().c_str()));
        ASSERT_TRUE(first);
        EXPECT_FALSE(CreateControlEvent(EventName().c_str(), false, ExistingControlEvent::Accept));
    }
    {
        const unique_event first = MakeFirst(L"O:SYD:P(A;;GA;;;SY)(A;;GA;;;BA)");
        ASSERT_TRUE(first);
        EXPECT_FALSE(CreateControlEvent(EventName().c_str(), true, ExistingControlEvent::Refuse));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    }
    // Made here, it is the plug-in's whatever the kind.
    for (const ExistingControlEvent existing : {ExistingControlEvent::Refuse, ExistingControlEvent::Accept}) {
        const unique_event made = CreateControlEvent(EventName().c_str(), true, existing);
        ASSERT_TRUE(made);
        EXPECT_EQ(WaitForSingleObject(made.get(), 0), static_cast<DWORD>(WAIT_TIMEOUT));
    }
}

}  // namespace
