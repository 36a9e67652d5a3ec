#pragma once
// The two services of the platform's installation library that the provider
// helper uses, with that library's contracts: a folder with a trailing
// backslash, and a copy of one file over another. They stay here until the
// installation library's binding offers them to the plug-in.
#include <cstdint>
#include <string>

namespace install_ops {

// The folder with exactly one trailing backslash.
std::wstring CoordinateBackSlash(const std::wstring& folder);

// Copies source over target (replacing it); on failure the Windows error is in error.
bool Copy(const std::wstring& target, const std::wstring& source, bool replace, uint32_t& error);

}  // namespace install_ops
