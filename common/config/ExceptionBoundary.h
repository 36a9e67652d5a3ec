#pragma once
// The one exception boundary: every export, callback and thread entry runs its
// body through GuardedCall, so that no exception leaves the plug-in.
#include <exception>
#include <type_traits>

#include "LogLine.h"

void LogEscapedException(const wchar_t* where, const char* what) noexcept;

template <typename R, typename F>
R GuardedCall(const wchar_t* where, R onException, F&& body) noexcept
{
    try {
        return body();
    } catch (const std::exception& e) {
        LogEscapedException(where, e.what());
    } catch (...) {
        LogEscapedException(where, nullptr);
    }
    return onException;
}

template <typename F>
void GuardedCall(const wchar_t* where, F&& body) noexcept
{
    try {
        body();
    } catch (const std::exception& e) {
        LogEscapedException(where, e.what());
    } catch (...) {
        LogEscapedException(where, nullptr);
    }
}
