// A small component-info library: the components are the ones a test added.
#include <cwchar>
#include <mutex>
#include <vector>

#include "ComponentInfoStandin.h"

namespace {

struct ComponentState {
    std::mutex lock;
    VESKSTATUS initialize = VESK_OK;
    std::vector<COMPONENT_INFO> components;
};

// Built on first use, so a call made during another module's static initialisation still finds it
// ready.
ComponentState& State()
{
    static ComponentState state;
    return state;
}

// Only the address matters: it is the non-null handle that every create returns. The functions
// ignore the handle they get, so all handles share one state.
int g_infoTag;

}  // namespace

extern "C" {

void ComponentInfoStandin_Reset()
{
    ComponentState& s = State();
    std::lock_guard guard(s.lock);
    s.initialize = VESK_OK;
    s.components.clear();
}

void ComponentInfoStandin_SetInitializeResult(VESKSTATUS status)
{
    ComponentState& s = State();
    std::lock_guard guard(s.lock);
    s.initialize = status;
}

void ComponentInfoStandin_AddComponent(uint32_t type, uint32_t auid, const wchar_t* name)
{
    ComponentState& s = State();
    std::lock_guard guard(s.lock);
    COMPONENT_INFO component{};
    component.uiType = type;
    component.uiAUID = auid;
    // _TRUNCATE cuts a name that is too long for the field and still terminates it, where
    // wcsncpy_s would otherwise treat the length as an invalid parameter.
    wcsncpy_s(component.wszName, _countof(component.wszName), name ? name : L"", _TRUNCATE);
    s.components.push_back(component);
}

ComponentInfoHandle ComponentInfo_Create(const wchar_t*)
{
    return &g_infoTag;
}

VESKSTATUS ComponentInfo_Initialize(ComponentInfoHandle)
{
    ComponentState& s = State();
    std::lock_guard guard(s.lock);
    return s.initialize;
}

int ComponentInfo_SearchComponentByTypeAndAUID(ComponentInfoHandle, uint32_t type, uint32_t auid,
                                               COMPONENT_INFO* component)
{
    ComponentState& s = State();
    std::lock_guard guard(s.lock);
    // The first match in the order of adding wins, so a later component with the same type and
    // AUID stays hidden until a reset.
    for (const COMPONENT_INFO& candidate : s.components) {
        if (candidate.uiType == type && candidate.uiAUID == auid) {
            // A null output turns the search into a plain test for presence. On a miss the
            // caller's record is left untouched.
            if (component)
                *component = candidate;
            return 1;
        }
    }
    return 0;
}

void ComponentInfo_Destroy(ComponentInfoHandle) {}

}  // extern "C"
