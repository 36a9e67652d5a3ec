#pragma once
// How many workers serve each resource type: the fixed defaults, or a split
// derived from the processor count; and the thread-pool setting that moves
// workers between types. Pure functions of their inputs.
#include <cstdint>
#include <string>

#include "VeskStatus.h"
#include "WorkerContextTable.h"

ThreadWeights DefaultThreadWeights() noexcept;
// With auto-detection: base = 2 x processors + 1, at least 6.
ThreadWeights AutoDetectThreadWeights(uint32_t processors) noexcept;
uint64_t TotalThreads(const ThreadWeights& weights) noexcept;

// The installation library's auto-detection mode; 0 when it cannot say.
uint8_t QueryAutoDetectCPUMode() noexcept;
uint32_t LogicalProcessorCount() noexcept;

struct ThreadPoolSettingResult {
    VESKSTATUS status;
    bool bApply;  // the new weights are to be stored and the workers reassigned
    ThreadWeights weights;
};

// "Process=4;File=6;...": seven tokens in type order. A token without its type's
// name is refused (VESK_E_BAD_THREAD_POOL_SETTING), as is a sum that differs
// from the total while something changed; a refused setting changes nothing.
ThreadPoolSettingResult ParseThreadPoolSetting(const std::wstring& setting, const ThreadWeights& current,
                                               uint64_t totalThreads);
