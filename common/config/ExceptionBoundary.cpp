#include "ExceptionBoundary.h"

void LogEscapedException(const wchar_t* where, const char* what) noexcept
{
    LOG_CRITICAL << L"Exception caught in " << where << L": " << (what ? what : "unknown exception");
}
