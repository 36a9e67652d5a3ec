#pragma once
// Recognisers of 8.3 short-name components and the matching of a path
// against a list of wildcard patterns or prefixes.
#include <string>
#include <vector>

// A '\', 3 to 6 characters, '~', a letter or digit, then the end, '.' or '\'.
bool ContainsShortNameComponent(const wchar_t* path);
// The file name alone: 6 characters, '~', one character, then nothing or a
// '.' with at most 3 characters.
bool IsShortNameLastComponent(const wchar_t* path);

// Case-insensitive; '*' any run (also empty), '?' any one character.
bool WildcardMatch(const wchar_t* pattern, const wchar_t* text);
// True when an entry matches the path as a pattern (paths of at least 3
// characters) or is a prefix of it, ignoring case.
bool MatchPathPatternList(const std::wstring& path, const std::vector<std::wstring>& patterns);
