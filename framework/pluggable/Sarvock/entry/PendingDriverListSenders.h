#pragma once
// TEMPORARY: the senders of the driver's file lists and KEF data sets, with
// their list length check, belong to the driver-list handling of the
// interface object, which is not in this tree yet. The load and the change
// call these two forwarders where they call the senders; each logs what it was
// given and answers success, so the load's gate behaves as with a driver that
// took the list. Replace the bodies with the real senders when they land.
#include <cstdint>
#include <string>

#include "AdapterSettings.h"
#include "VeskStatus.h"

// Settings 11 to 14: inclusion file paths, folders, extensions and names.
VESKSTATUS ForwardDriverFileList(AdapterSetting setting, const std::wstring& list);
// Settings 15 (KEFP, driver list 0x12260003) and 16 (KEF, 0x12260002).
VESKSTATUS ForwardKefList(AdapterSetting setting, uint32_t driverListId, const std::wstring& list);

inline constexpr uint32_t DRIVER_LIST_KEFP = 0x12260003;
inline constexpr uint32_t DRIVER_LIST_KEF = 0x12260002;
