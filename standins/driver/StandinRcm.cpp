// The file-operation (RCM) side, exported by ordinal. Initialisation honours a
// failure set for "InitializeTAPI" or "DeInitializeTAPI" (the status is left as
// the last error); the RCM open honours one set for "RcmOpen". Both opens record
// their call and then open the file for real.
#include <cwchar>

#include "StandinState.h"

using namespace qxstandin;

namespace {

BOOL TapiCall(const char* name)
{
    State& state = TheState();
    std::lock_guard guard(state.lock);
    uint32_t error = 0;
    if (TakeFailure(state, name, &error)) {
        SetLastError(error);
        return FALSE;
    }
    return TRUE;
}

HANDLE Open(uint32_t ordinal, const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security,
            DWORD disposition, DWORD flags, HANDLE templateFile)
{
    {
        State& state = TheState();
        std::lock_guard guard(state.lock);
        state.lastOpenSet = true;
        state.lastOpen = {};
        state.lastOpen.uiOrdinal = ordinal;
        state.lastOpen.uiDesiredAccess = access;
        state.lastOpen.uiShareMode = share;
        if (path)
            wcsncpy_s(state.lastOpen.wszPath, _countof(state.lastOpen.wszPath), path, _TRUNCATE);
        uint32_t error = 0;
        if (TakeFailure(state, ordinal == QXTAPI_ORDINAL_PLAIN_OPEN ? "PlainOpen" : "RcmOpen", &error)) {
            SetLastError(error);
            return INVALID_HANDLE_VALUE;
        }
    }
    return CreateFileW(path, access, share, security, disposition, flags, templateFile);
}

}  // namespace

extern "C" {

BOOL QxRcm_InitializeTAPI()
{
    return TapiCall("InitializeTAPI");
}

BOOL QxRcm_DeInitializeTAPI()
{
    return TapiCall("DeInitializeTAPI");
}

HANDLE QxRcm_PlainOpen(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                       DWORD flags, HANDLE templateFile)
{
    return Open(QXTAPI_ORDINAL_PLAIN_OPEN, path, access, share, security, disposition, flags, templateFile);
}

HANDLE QxRcm_Open(const wchar_t* path, DWORD access, DWORD share, SECURITY_ATTRIBUTES* security, DWORD disposition,
                  DWORD flags, HANDLE templateFile)
{
    return Open(QXTAPI_ORDINAL_RCM_OPEN, path, access, share, security, disposition, flags, templateFile);
}

// The other file operations: present so that their slots are bound; the
// plug-in only hands them on.
#define QXRCM_OTHER(n)        \
    uint32_t QxRcm_Other##n() \
    {                         \
        return n;             \
    }
QXRCM_OTHER(40)
QXRCM_OTHER(69)
QXRCM_OTHER(70)
QXRCM_OTHER(71)
QXRCM_OTHER(72)
QXRCM_OTHER(73)
QXRCM_OTHER(74)
QXRCM_OTHER(75)
QXRCM_OTHER(76)
QXRCM_OTHER(79)
QXRCM_OTHER(82)
QXRCM_OTHER(83)
QXRCM_OTHER(88)
#undef QXRCM_OTHER

}  // extern "C"
