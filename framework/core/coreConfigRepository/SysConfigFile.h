#pragma once
// Where the system configuration file lies and how its bytes are read.
#include <cstdint>
#include <string>
#include <vector>

// The folder, a backslash when the folder is not empty, and the file name.
std::wstring SysConfigFilePath(const std::wstring& folder, const std::wstring& fileName);

// The whole file, opened for reading with other readers and writers allowed.
// False when it does not exist, cannot be opened or read, or is too large to decrypt.
bool ReadSysConfigFile(const std::wstring& path, std::vector<uint8_t>& bytes);
