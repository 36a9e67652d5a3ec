#pragma once
// The Windows calls behind the installer rules: folders, path forms, version
// resources and command-line splitting. Kept here, small and private to the
// installer policy, until the common utility library offers them.
#include <string>
#include <string_view>
#include <vector>

namespace InstallerSystem {

// The Windows folder; empty when it cannot be read (the Windows error in error).
std::wstring WindowsFolder(unsigned long& error);
// The value of %PROGRAMFILES%; false when the variable is not set.
bool ProgramFilesFolder(std::wstring& folder);
// A configured path in plain form: quotes, "\\?\" or "\??\" and variables removed.
std::wstring PlainPath(std::wstring path);
// The long form of a path that holds a short (8.3) component; the path itself otherwise.
std::wstring LongPathIfShort(const std::wstring& path);
// True for a path below a user's AppData folder ("C:\Users\*\AppData\*", A to Z without case).
bool IsInUserAppData(std::wstring_view path);
// The FileDescription and OriginalFilename of every translation of the file's
// version resource; false when the file has none.
bool ReadVersionNames(const std::wstring& path, std::vector<std::wstring>& names);
// The first argument after the program, split the way Windows splits it.
bool FirstArgument(const std::wstring& commandLine, std::wstring& argument);

}  // namespace InstallerSystem
