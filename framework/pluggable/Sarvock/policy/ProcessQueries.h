#pragma once
// What the system-information utility tells about processes: the ids of all
// running processes and the image path of one. Each falls back to Windows
// itself when the utility is missing or fails. No lock; any thread.
#include <cstdint>
#include <string>
#include <vector>

#include "PluginInterfaceClass.h"

inline constexpr uint32_t SYSTEM_PROCESS_ID = 4;

// Appends every id but 0, in the order given.
bool GetAllProcId(const PluginInterfaceClass& sysInfo, std::vector<uint32_t>& pids);
// The path as the utility or Windows gives it: neither normalised nor lower-cased.
bool QueryImagePathByPid(const PluginInterfaceClass& sysInfo, uint32_t pid, std::wstring& path);
