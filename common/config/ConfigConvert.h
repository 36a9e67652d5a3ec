#pragma once
// The conversion rules between configuration value types: range-checked
// numeric casts and the text forms of boost::lexical_cast. Every failure is
// 0xE0FF0007 and leaves the target as it was. Used by ConfigValueTypes.cpp.
#include <boost/lexical_cast.hpp>
#include <boost/numeric/conversion/cast.hpp>
#include <string>
#include <type_traits>

#include "VeskStatus.h"

namespace ConfigConvert {

template <typename T>
inline constexpr bool IsCharType = std::is_same_v<T, char> || std::is_same_v<T, unsigned char>;

template <typename T>
inline constexpr bool IsInteger = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// Integer (or bool) to integer, within the target's range.
template <typename To, typename From>
VESKSTATUS Number(From value, To& out) noexcept
{
    if constexpr (std::is_same_v<From, bool>) {
        out = value ? 1 : 0;
        return VESK_OK;
    } else {
        try {
            out = boost::numeric_cast<To>(value);
            return VESK_OK;
        } catch (const boost::bad_numeric_cast&) {
            return VESK_E_INVALID_ARG;
        }
    }
}

// Decimal text to an integer: an optional sign and digits that fit, nothing else.
// A negative number never becomes an unsigned value (the text "-1" would
// otherwise wrap to the largest one); "-0" is zero.
template <typename T>
VESKSTATUS ParseInteger(const std::wstring& text, T& out) noexcept
{
    try {
        const T value = boost::lexical_cast<T>(text);
        if constexpr (std::is_unsigned_v<T>) {
            if (value != 0 && !text.empty() && text.front() == L'-')
                return VESK_E_INVALID_ARG;
        }
        out = value;
        return VESK_OK;
    } catch (const std::exception&) {
        return VESK_E_INVALID_ARG;
    }
}

// "0" or "1", optionally after zeros and a sign ("-" only before 0).
inline VESKSTATUS ParseBool(const std::wstring& text, bool& out) noexcept
{
    try {
        out = boost::lexical_cast<bool>(text);
        return VESK_OK;
    } catch (const std::exception&) {
        return VESK_E_INVALID_ARG;
    }
}

// The text form: a decimal number; a bool "1" or "0"; an 8-bit value the one
// character whose code is its byte.
template <typename T>
VESKSTATUS Format(T value, std::wstring& out) noexcept
{
    try {
        std::wstring text;
        if constexpr (std::is_same_v<T, bool>)
            text = value ? L"1" : L"0";
        else if constexpr (IsCharType<T>)
            text.assign(1, static_cast<wchar_t>(static_cast<unsigned char>(value)));
        else
            text = boost::lexical_cast<std::wstring>(value);
        out.swap(text);
        return VESK_OK;
    } catch (const std::exception&) {
        return VESK_E_INVALID_ARG;
    }
}

}  // namespace ConfigConvert
