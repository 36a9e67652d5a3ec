#pragma once
// The signer names of a file as the platform's system-information utility
// reports them.
#include <string>
#include <vector>

#include "PluginHost.h"
#include "VeskStatus.h"

// Appends the names in order; `names` is unchanged on failure.
VESKSTATUS GetFileSigners(PluginInterfaceOrganizer* host, const wchar_t* filePath, std::vector<std::wstring>& names);
