#include "StringUtils.h"

namespace NS_StringUtils {

void SplitByChar(wchar_t delimiter, const wchar_t* text, std::vector<std::wstring>& tokens,
                 const SWordsAdapter& adapter)
{
    if (text == nullptr)
        return;
    const wchar_t* start = text;
    for (const wchar_t* p = text;; ++p) {
        if (*p != delimiter && *p != L'\0')
            continue;
        if (p != start) {
            std::wstring kept;
            adapter.Adapt(kept, std::wstring(start, p));
            if (!kept.empty())
                tokens.push_back(std::move(kept));
        }
        if (*p == L'\0')
            return;
        start = p + 1;
    }
}

void SplitString(const std::wstring& text, std::vector<std::wstring>& tokens, const std::wstring& delimiters)
{
    size_t start = text.find_first_not_of(delimiters);
    while (start != std::wstring::npos) {
        const size_t end = text.find_first_of(delimiters, start);
        tokens.push_back(text.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start));
        start = text.find_first_not_of(delimiters, end);
    }
}

namespace {
// Repeat mode rescans after every replacement, and some growing replacements
// never run out of matches; past these bounds the replacement is refused.
constexpr size_t kRepeatGrowthFactor = 16;
constexpr size_t kRepeatGrowthAllowance = 1024;
constexpr size_t kRepeatMaxReplacements = size_t{1} << 22;
}  // namespace

VESKSTATUS ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to, bool singlePass)
{
    if (text.empty() || from.empty() || to.empty())
        return VESK_E_INVALID_ARG;
    if (singlePass) {
        for (size_t pos = text.find(from); pos != std::wstring::npos; pos = text.find(from, pos + to.size()))
            text.replace(pos, from.size(), to);
        return VESK_OK;
    }
    if (to.find(from) != std::wstring::npos)
        return VESK_E_INVALID_ARG;

    std::wstring work = text;
    const size_t maxLength = text.size() * kRepeatGrowthFactor + kRepeatGrowthAllowance;
    size_t replacements = 0;
    for (size_t pos = work.find(from); pos != std::wstring::npos;) {
        work.replace(pos, from.size(), to);
        if (++replacements > kRepeatMaxReplacements || work.size() > maxLength)
            return VESK_E_INVALID_ARG;
        // Nothing left of the replaced text matched before, so a new match
        // starts no earlier than where it overlaps the inserted text.
        pos = work.find(from, pos + 1 > from.size() ? pos + 1 - from.size() : 0);
    }
    text = std::move(work);
    return VESK_OK;
}

std::wstring LowerAsciiLetters(std::wstring text)
{
    for (wchar_t& c : text)
        if (c >= L'A' && c <= L'Z')
            c = static_cast<wchar_t>(c - L'A' + L'a');
    return text;
}

}  // namespace NS_StringUtils
