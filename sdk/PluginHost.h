#pragma once
// The host's table of functions ("plugin interface organizer"). Its layout is the
// host's: pointer-sized entries, each taking the table itself first. The plug-in
// calls entries 0, 1, 2 and 9 only; the table is at least 15 entries long.
#include <cstddef>
#include <cstdint>

#include "VeskStatus.h"

struct PluginInterfaceOrganizer;
using HostInterfaceHandle = void*;

using PFN_HostQueryInterface = HostInterfaceHandle (*)(PluginInterfaceOrganizer* host, uint64_t key);
using PFN_HostReleaseInterface = void (*)(PluginInterfaceOrganizer* host, HostInterfaceHandle handle);
using PFN_HostCallFunc = VESKSTATUS (*)(PluginInterfaceOrganizer* host, HostInterfaceHandle handle, uint32_t functionId,
                                        void* input, void* output);
using PFN_HostGetModulePath = const wchar_t* (*)(PluginInterfaceOrganizer* host);

struct PluginInterfaceOrganizer {
    PFN_HostQueryInterface pfQueryInterface;      // entry 0
    PFN_HostReleaseInterface pfReleaseInterface;  // entry 1
    PFN_HostCallFunc pfCallFunc;                  // entry 2
    void* pfReserved3[6];                         // entries 3 to 8: not called
    PFN_HostGetModulePath pfGetModulePath;        // entry 9
    void* pfReserved10[5];                        // entries 10 to 14: not called
};
static_assert(offsetof(PluginInterfaceOrganizer, pfCallFunc) == 0x10);
static_assert(offsetof(PluginInterfaceOrganizer, pfGetModulePath) == 0x48);
static_assert(sizeof(PluginInterfaceOrganizer) == 120);
