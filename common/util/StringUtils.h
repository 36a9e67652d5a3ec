#pragma once
// Splitting lists and replacing substrings in wide strings.
#include <string>
#include <vector>

#include "VeskStatus.h"

namespace NS_StringUtils {

// Turns a token found by SplitByChar into the token to keep; an empty result drops it.
struct SWordsAdapter {
    virtual void Adapt(std::wstring& out, const std::wstring& token) const = 0;

protected:
    ~SWordsAdapter() = default;
};

struct SCharAdapter final : SWordsAdapter {
    void Adapt(std::wstring& out, const std::wstring& token) const override { out = token; }
};

// Appends every non-empty piece between delimiters, as adapted; tokens already
// in the list stay.
void SplitByChar(wchar_t delimiter, const wchar_t* text, std::vector<std::wstring>& tokens,
                 const SWordsAdapter& adapter = SCharAdapter{});

// Appends the maximal runs of characters that are not in the delimiter set.
void SplitString(const std::wstring& text, std::vector<std::wstring>& tokens, const std::wstring& delimiters);

// Single pass never searches inserted text again. Repeat mode searches from the
// start after every replacement; a `to` that contains `from`, or a replacement
// that keeps growing the text without end, is refused with the text unchanged.
// Empty strings are refused too.
VESKSTATUS ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to, bool singlePass = true);

// The text with A to Z made a to z; every other character, other upper-case
// letters too, stays as it is.
std::wstring LowerAsciiLetters(std::wstring text);

}  // namespace NS_StringUtils
