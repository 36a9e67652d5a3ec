#include "PathPattern.h"

#include <cwchar>
#include <cwctype>

namespace {
bool SameCharacter(wchar_t patternChar, wchar_t textChar)
{
    return patternChar == L'?' || towupper(patternChar) == towupper(textChar);
}
}  // namespace

bool ContainsShortNameComponent(const wchar_t* path)
{
    if (path == nullptr)
        return false;
    const std::wstring_view text(path);
    for (size_t tilde = text.find(L'~'); tilde != std::wstring_view::npos; tilde = text.find(L'~', tilde + 1)) {
        if (tilde + 1 >= text.size() || !iswalnum(text[tilde + 1]))
            continue;
        const size_t after = tilde + 2;
        if (after < text.size() && text[after] != L'.' && text[after] != L'\\')
            continue;
        const size_t backslash = text.rfind(L'\\', tilde);
        if (backslash == std::wstring_view::npos)
            continue;
        const size_t count = tilde + 1 - backslash;  // after the '\' up to the character after '~'
        if (count >= 5 && count <= 8)
            return true;
    }
    return false;
}

bool IsShortNameLastComponent(const wchar_t* path)
{
    if (path == nullptr)
        return false;
    std::wstring_view name(path);
    if (const size_t slash = name.rfind(L'\\'); slash != std::wstring_view::npos)
        name.remove_prefix(slash + 1);
    const size_t tilde = name.find(L'~');
    if (tilde != 6)
        return false;
    const size_t dot = name.find(L'.', tilde);
    if (dot == std::wstring_view::npos)
        return name.size() - tilde == 2;
    return dot == tilde + 2 && name.size() - dot < 5;
}

bool WildcardMatch(const wchar_t* pattern, const wchar_t* text)
{
    if (pattern == nullptr || text == nullptr)
        return false;
    const wchar_t* p = pattern;
    const wchar_t* t = text;
    while (*t != L'\0' && *p != L'*') {
        if (!SameCharacter(*p, *t) || *p == L'\0')
            return false;
        ++p;
        ++t;
    }
    // From the first '*' on: retry from the last '*' one text character further.
    const wchar_t* starPattern = nullptr;
    const wchar_t* starText = nullptr;
    while (*t != L'\0') {
        if (*p == L'*') {
            if (*++p == L'\0')
                return true;
            starPattern = p;
            starText = t + 1;
        } else if (*p != L'\0' && SameCharacter(*p, *t)) {
            ++p;
            ++t;
        } else if (starPattern == nullptr) {
            return false;
        } else {
            p = starPattern;
            t = starText++;
        }
    }
    while (*p == L'*')
        ++p;
    return *p == L'\0';
}

bool MatchPathPatternList(const std::wstring& path, const std::vector<std::wstring>& patterns)
{
    for (const std::wstring& entry : patterns) {
        if (entry.empty())
            continue;
        if (path.size() >= 3 && WildcardMatch(entry.c_str(), path.c_str()))
            return true;
        if (path.size() >= entry.size() && _wcsnicmp(entry.c_str(), path.c_str(), entry.size()) == 0)
            return true;
    }
    return false;
}
