// TEMPORARY: the configuration change is built with the settings; until it is
// merged, a configuration-change event applies nothing and answers success.
#include "SystemAdapterInterface.h"

VESKSTATUS ISystemAdapterInterface::SystemConfigChange(const VESK_DataHandleWrapper&)
{
    return VESK_OK;
}
