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

// The boundary with a recovery step, for a body that holds something when it
// throws (a report, a slot, a started library): the exception is logged, then
// `recover` puts things right and gives the answer, if the body has one.
template <typename F, typename Recover>
auto GuardedCallOrRecover(const wchar_t* where, F&& body, Recover&& recover) noexcept -> decltype(body())
{
    static_assert(noexcept(recover()), "the recovery step runs outside any boundary");
    try {
        return body();
    } catch (const std::exception& e) {
        LogEscapedException(where, e.what());
    } catch (...) {
        LogEscapedException(where, nullptr);
    }
    return recover();
}
