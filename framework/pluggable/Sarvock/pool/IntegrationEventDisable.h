#pragma once
// The integration events that configuration switches off. The list holds
// "id:flags" items split at ','; the registration table keeps the switches.
#include <string>
#include <vector>

#include "RegistrationTable.h"
#include "VeskStatus.h"

// A malformed item, a number that is not unsigned decimal in 32 bits, or an
// unsupported pair refuses the whole list (false, `items` left empty).
bool ParseIntegrationDisableList(const std::wstring& list, std::vector<VESK_SysEventInfoEx>& items);

// VESK_E_INVALID_ARG, with nothing changed, for a refused list. An empty list
// switches every integration event on again.
VESKSTATUS DisableDornIntegrationEvent(CRegistrationTable& table, const std::wstring& list);
