#include "EventMetricsSlots.h"

#include <algorithm>
#include <bit>
#include <iterator>

namespace {

struct ModuleSlot {
    uint32_t uiModuleId;
    uint32_t uiSlot;
};

// Sorted by module id. Slot 0 is the whole delivery of an event; slot 3 is unused.
constexpr ModuleSlot kModuleSlots[] = {
    {11, 17},    {10004, 2}, {10012, 15}, {10015, 14}, {10019, 13}, {10020, 7},  {10027, 6},  {10028, 4},  {10029, 5},
    {10030, 19}, {20001, 8}, {30000, 1},  {30004, 9},  {30006, 10}, {30007, 18}, {30008, 16}, {40002, 11}, {40003, 12},
};

static_assert(std::is_sorted(std::begin(kModuleSlots), std::end(kModuleSlots),
                             [](const ModuleSlot& a, const ModuleSlot& b) { return a.uiModuleId < b.uiModuleId; }),
              "the module slots are searched by halves");

constexpr uint32_t kLastSingleBitClass = 0x8000;

}  // namespace

uint32_t EventTypeMetricsIndex(uint32_t eventClass) noexcept
{
    if (eventClass == 0 || eventClass > kLastSingleBitClass || !std::has_single_bit(eventClass))
        return METRICS_UNKNOWN_EVENT_TYPE;
    return static_cast<uint32_t>(std::countr_zero(eventClass));
}

uint32_t MetricsModuleSlot(uint32_t moduleId) noexcept
{
    const ModuleSlot* it = std::lower_bound(std::begin(kModuleSlots), std::end(kModuleSlots), moduleId,
                                            [](const ModuleSlot& entry, uint32_t id) { return entry.uiModuleId < id; });
    return it != std::end(kModuleSlots) && it->uiModuleId == moduleId ? it->uiSlot : METRICS_NO_MODULE_SLOT;
}
