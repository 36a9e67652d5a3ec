#pragma once
// The ancestry of a process in the debug log, for a same-file hand-over: who
// started the process that touched the file another worker is busy with.
#include <cstdint>

#include "PluginHost.h"

// Logs the process and up to four ancestors, only while the debug log is on.
void DumpProcessTree(PluginInterfaceOrganizer* host, uint32_t pid);
