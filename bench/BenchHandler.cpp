/*
 * Counts each dispatched event, waits if a wait is set, and writes VESK_OK as the verdict; another
 * function id or a null pointer is refused before anything is touched.
 */
#include "BenchHandler.h"

#include <windows.h>

#include "VeskFunctionIds.h"

VESKSTATUS BenchHandler::Call(void* context, uint32_t functionId, void* in, void* out)
{
    if (functionId != NOTIFY_ID_DISPATCH_EVENT || !context || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    auto& self = *static_cast<BenchHandler*>(context);
    self.ullCalls.fetch_add(1, std::memory_order_relaxed);
    if (const uint32_t wait = self.uiWaitMs.load(std::memory_order_relaxed))
        Sleep(wait);
    *static_cast<uint32_t*>(out) = VESK_OK;
    return VESK_OK;
}
