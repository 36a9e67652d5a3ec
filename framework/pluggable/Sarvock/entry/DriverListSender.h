#pragma once
// The driver's file-monitoring lists and its KEF and KEFP data sets: the
// configuration load and change hand each list over as one wide string, and
// these senders turn it into the driver's records. A list is cut to 200
// items first, and a cut list is written back to the repository.
//
// Threads: runs on the host thread that loads or changes the configuration;
// it keeps no state of its own.
#include <string>
#include <vector>

#include "PluginHost.h"
#include "VeskConfig.h"
#include "VeskStatus.h"

class IDriverHelperPort;

class CDriverListSender {
public:
    CDriverListSender(IDriverHelperPort* pDriver, PluginInterfaceOrganizer* pHost) noexcept
        : m_pDriver(pDriver), m_pHost(pHost)
    {
    }

    // Each takes a ';'-separated list; a list with no items clears the driver's list.
    VESKSTATUS SetInclusionFilePath(const std::wstring& list);
    VESKSTATUS SetInclusionFolder(const std::wstring& list);
    VESKSTATUS SetInclusionFileExtension(const std::wstring& list);
    VESKSTATUS SetInclusionFileName(const std::wstring& list);

    // Replaces the KEF (DRIVER_SET_ADD_KEF) or KEFP data set with the entries
    // of a '|'-separated value, reads the set back and logs what the driver holds.
    VESKSTATUS ApplyKefList(uint32_t id, const std::wstring& value);
    // Appends the entries of a data set the driver holds.
    VESKSTATUS QueryDeviceStringList(uint32_t readId, std::vector<std::wstring>& entries);

    // Cuts the value before its 200th ';' and writes the cut value back.
    VESKSTATUS LimitConfigListItems(ConfigId id, std::wstring& value);

private:
    VESKSTATUS SendList(uint32_t setId, uint32_t clearId, const std::wstring& list);
    VESKSTATUS SetConfigToDevice(uint32_t id, void* data);

    IDriverHelperPort* m_pDriver;  // not owned
    PluginInterfaceOrganizer* m_pHost;
};

// The multi-string of a ';'-separated list: one 0-ended item per non-empty
// item, then a second 0. An empty item would end the multi-string early and
// hide the items behind it, so it is dropped. Empty when no item is left.
std::vector<wchar_t> BuildMultiString(const std::wstring& list);
