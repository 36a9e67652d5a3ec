#pragma once
// The platform's percent-delimited path variables: a fixed table of names and
// values, built once on first use (never while the library loads) and only
// read afterwards.
#include <map>
#include <string>
#include <utility>
#include <vector>

using PathVariableTable = std::map<std::wstring, std::wstring>;

// The table as built on first use (names with their '%' characters, exact case).
const PathVariableTable& PathVariables() noexcept;
// Builds the table from the current environment, registry and shell folders.
PathVariableTable BuildPathVariableTable();

namespace NS_StringUtils {

using VariableSpan = std::pair<size_t, size_t>;  // position, length with both '%'

// False for an unpaired '%'; the spans found before it stay in the list.
bool FindVariableSpans(const std::wstring& text, std::vector<VariableSpan>& spans);

// Copies `in` to `out` with the table's names replaced; with `unescape` "%%"
// becomes "%". False for an unpaired '%' (out is then a plain copy) or for a
// known name whose value is empty.
bool ReplaceVariables(const std::wstring& in, std::wstring& out, bool unescape = false);
bool ReplaceVariables(const std::wstring& in, std::wstring& out, bool unescape, const PathVariableTable& table);

}  // namespace NS_StringUtils
