#include "ThreadWeights.h"

#include <windows.h>

#include <cwchar>
#include <vector>

#include "LogLine.h"
#include "VeskInstall.h"

ThreadWeights DefaultThreadWeights() noexcept
{
    ThreadWeights weights{};
    for (const ResourceTypeInfo& info : RESOURCE_TYPE_TABLE)
        weights[info.type] = info.ullDefaultWeight;
    return weights;
}

ThreadWeights AutoDetectThreadWeights(uint32_t processors) noexcept
{
    uint32_t base = 2 * processors + 1;
    if (base < 6)
        base = 6;
    const double b = base;
    ThreadWeights weights{};
    weights[RESOURCE_PROCESS] = static_cast<uint64_t>(b * 0.7);
    weights[RESOURCE_REG] = static_cast<uint64_t>(b * 0.7);
    weights[RESOURCE_FILE] = base;
    weights[RESOURCE_SERVICE] = base;
    weights[RESOURCE_OTH] = static_cast<uint64_t>(b * 0.4);
    weights[RESOURCE_ASYNC] = static_cast<uint64_t>(b * 0.5);
    weights[RESOURCE_ASK] = 1;
    return weights;
}

uint64_t TotalThreads(const ThreadWeights& weights) noexcept
{
    uint64_t total = 0;
    for (uint64_t w : weights)
        total += w;
    return total;
}

uint8_t QueryAutoDetectCPUMode() noexcept
{
    // Its result is not used: a mode that could not be read stays 0.
    uint8_t mode = 0;
    GetAutoDetectCPUMode(&mode);
    return mode;
}

uint32_t LogicalProcessorCount() noexcept
{
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

namespace {

std::vector<std::wstring> SplitTokens(const std::wstring& text)
{
    std::vector<std::wstring> tokens;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(L';', start);
        const size_t stop = end == std::wstring::npos ? text.size() : end;
        if (stop > start)
            tokens.push_back(text.substr(start, stop - start));
        if (end == std::wstring::npos)
            break;
        start = end + 1;
    }
    return tokens;
}

}  // namespace

ThreadPoolSettingResult ParseThreadPoolSetting(const std::wstring& setting, const ThreadWeights& current,
                                               uint64_t totalThreads)
{
    LOG_INFO << L"Thread pool setting contains '" << setting << L"'";
    const std::vector<std::wstring> tokens = SplitTokens(setting);
    ThreadPoolSettingResult result{VESK_OK, false, current};
    if (tokens.size() != RESOURCE_TYPE_COUNT) {
        LOG_INFO << L"Do not apply any setting into real time thread pool";
        return result;
    }
    bool changed = false;
    uint64_t sum = 0;
    for (uint32_t i = 0; i < RESOURCE_TYPE_COUNT; ++i) {
        const std::wstring key = RESOURCE_TYPE_TABLE[i].pwszSettingKey;
        const size_t pos = tokens[i].find(key);
        LOG_INFO << L"No." << i << L" token=" << key << L" string=" << tokens[i] << L" pos="
                 << static_cast<uint64_t>(pos) << L" type=" << i;
        if (pos == std::wstring::npos) {
            // Without its name the type would be left with no worker.
            LOG_ERROR << L"Apply invalid setting into real time thread pool";
            return {VESK_E_BAD_THREAD_POOL_SETTING, false, current};
        }
        const std::wstring weightText = tokens[i].substr(pos + key.size());
        const int64_t value = std::wcstoll(weightText.c_str(), nullptr, 10);
        LOG_INFO << L"wstrWeight=" << weightText << L" original=" << current[i] << L" new=" << value;
        const uint64_t candidate = static_cast<uint64_t>(value);
        // Below half of an odd total: 35 of 71 is, 36 is not. The first test
        // keeps the doubling from wrapping.
        if (candidate < totalThreads && 2 * candidate < totalThreads && candidate != 0 && candidate != current[i]) {
            changed = true;
            result.weights[i] = candidate;
        }
        sum += result.weights[i];
        LOG_INFO << L"The configuration item " << key << L" is setting weight of " << result.weights[i]
                 << L" and the sum is " << sum << L" m_bIsThreadContextChanged=" << static_cast<uint32_t>(changed);
    }
    if (!changed) {
        LOG_INFO << L"Do not apply any setting into real time thread pool";
        return {VESK_OK, false, current};
    }
    if (sum != totalThreads) {
        LOG_ERROR << L"Apply invalid setting into real time thread pool";
        return {VESK_E_BAD_THREAD_POOL_SETTING, false, current};
    }
    result.bApply = true;
    return result;
}
