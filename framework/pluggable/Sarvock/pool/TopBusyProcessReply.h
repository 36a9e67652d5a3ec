#pragma once
// The reply of the busiest-processes query: the list of BusyProcMetrics as
// one message of the pool's query replies.
#include <vector>

#include "BusyProcMetrics.h"
#include "DataHandleWrapper.h"

// Fills `reply` (a MSG_NAME_POOL_QUERY_REPLY message) from the list, in list order.
void BuildTopBusyProcessReply(const std::vector<TopBusyProcInfo>& top, VESK_DataHandleWrapper& reply);
