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

VESKSTATUS ReplaceAll(std::wstring& text, const std::wstring& from, const std::wstring& to, bool singlePass)
{
    if (text.empty() || from.empty() || to.empty())
        return VESK_E_INVALID_ARG;
    if (!singlePass && to.find(from) != std::wstring::npos)
        return VESK_E_INVALID_ARG;

    size_t pos = text.find(from);
    while (pos != std::wstring::npos) {
        text.replace(pos, from.size(), to);
        // In repeat mode nothing left of the replaced text matched before, so a
        // new match can start no earlier than where it overlaps the new text.
        const size_t next = singlePass ? pos + to.size() : (pos + 1 > from.size() ? pos + 1 - from.size() : 0);
        pos = text.find(from, next);
    }
    return VESK_OK;
}

}  // namespace NS_StringUtils
