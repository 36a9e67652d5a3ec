// The disk-time counter read through the performance-data helper.
#include <windows.h>

#include <pdh.h>
#include <pdhmsg.h>

#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "DiskCounter.h"
#include "LogLine.h"
#include "UniqueHandle.h"

namespace {
constexpr const wchar_t* kWildcardCounter = L"\\PhysicalDisk(*)\\% Disk Time";
constexpr const wchar_t* kDiskTimeSuffix = L"\\% Disk Time";
constexpr size_t kPathChars = MAX_PATH;

using unique_pdh_query = unique_handle<CloseFunctionTraits<PDH_HQUERY, PdhCloseQuery>>;

// Opens a query with one counter and collects `collections` times; logs the failing step.
bool OpenCounter(const wchar_t* path, int collections, unique_pdh_query& query, PDH_HCOUNTER& counter)
{
    if (const PDH_STATUS status = PdhOpenQueryW(nullptr, 0, query.put()); status != ERROR_SUCCESS) {
        LOG_ERROR << L"[DUMon] " << L"PdhOpenQuery() failed with " << static_cast<uint32_t>(status);
        return false;
    }
    if (const PDH_STATUS status = PdhAddCounterW(query.get(), path, 0, &counter); status != ERROR_SUCCESS) {
        LOG_ERROR << L"[DUMon] " << L"PdhAddCounter() failed with " << static_cast<uint32_t>(status);
        return false;
    }
    for (int i = 0; i < collections; ++i) {
        if (const PDH_STATUS status = PdhCollectQueryData(query.get()); status != ERROR_SUCCESS) {
            LOG_ERROR << L"[DUMon] " << L"PdhCollectQueryData() failed with " << static_cast<uint32_t>(status);
            return false;
        }
    }
    return true;
}

class CPdhDiskCounter final : public IDiskCounter {
public:
    std::wstring FindSystemDiskCounterPath() override
    {
        wchar_t windowsFolder[kPathChars] = {};
        if (GetWindowsDirectoryW(windowsFolder, kPathChars) == 0) {
            LOG_ERROR << L"[DUMon] " << L"GetWindowsDirectory() failed with " << GetLastError();
            return {};
        }
        const wchar_t drive[3] = {windowsFolder[0], windowsFolder[1], 0};

        unique_pdh_query query;
        PDH_HCOUNTER counter = nullptr;
        if (!OpenCounter(kWildcardCounter, 2, query, counter))
            return {};

        DWORD bytes = 0;
        DWORD items = 0;
        PDH_STATUS status = PdhGetFormattedCounterArrayW(counter, PDH_FMT_DOUBLE, &bytes, &items, nullptr);
        if (static_cast<uint32_t>(status) != static_cast<uint32_t>(PDH_MORE_DATA)) {
            LOG_ERROR << L"[DUMon] " << L"PdhGetFormattedCounterArray() failed with " << static_cast<uint32_t>(status);
            return {};
        }
        std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[bytes]);
        if (!buffer) {
            LOG_ERROR << L"[DUMon] " << L"malloc for PdhGetFormattedCounterArray() failed!";
            return {};
        }
        auto* values = reinterpret_cast<PDH_FMT_COUNTERVALUE_ITEM_W*>(buffer.get());
        status = PdhGetFormattedCounterArrayW(counter, PDH_FMT_DOUBLE, &bytes, &items, values);
        if (status != ERROR_SUCCESS) {
            LOG_ERROR << L"[DUMon] " << L"Second PdhGetFormattedCounterArray() call failed with "
                      << static_cast<uint32_t>(status);
            return {};
        }

        std::vector<std::wstring> names;
        names.reserve(items);
        for (DWORD i = 0; i < items; ++i)
            names.emplace_back(values[i].szName ? values[i].szName : L"");
        return SystemDiskCounterPath(names, drive);
    }

    bool Open(const std::wstring& counterPath) override
    {
        return OpenCounter(counterPath.c_str(), 1, m_query, m_counter);
    }

    bool Sample(double& percent) override
    {
        if (const PDH_STATUS status = PdhCollectQueryData(m_query.get()); status != ERROR_SUCCESS) {
            LOG_ERROR << L"[DUMon] " << L"PdhCollectQueryData() failed with " << static_cast<uint32_t>(status);
            return false;
        }
        PDH_FMT_COUNTERVALUE value{};
        if (const PDH_STATUS status = PdhGetFormattedCounterValue(m_counter, PDH_FMT_DOUBLE, nullptr, &value);
            status != ERROR_SUCCESS) {
            LOG_ERROR << L"[DUMon] " << L"PdhGetFormattedCounterValue() failed with " << static_cast<uint32_t>(status);
            return false;
        }
        percent = value.doubleValue;
        return true;
    }

private:
    unique_pdh_query m_query;
    PDH_HCOUNTER m_counter = nullptr;
};
}  // namespace

std::wstring SystemDiskCounterPath(const std::vector<std::wstring>& instanceNames, const wchar_t* drive)
{
    for (size_t i = 0; i < instanceNames.size(); ++i) {
        const wchar_t* name = instanceNames[i].c_str();
        LOG_INFO << L"[DUMon] " << L"Counter Name[" << static_cast<uint32_t>(i) << L"]: " << name;
        if (std::wcsstr(name, drive)) {
            wchar_t path[kPathChars] = {};
            _snwprintf_s(path, kPathChars, _TRUNCATE, L"\\PhysicalDisk(%s)%s", name, kDiskTimeSuffix);
            LOG_INFO << L"GetSystemDiskCounterPath(): Queried result = " << path;
            return path;
        }
    }
    LOG_ERROR << L"[DUMon] " << L"Fail to find the index for the system drive";
    return {};
}

std::unique_ptr<IDiskCounter> MakePdhDiskCounter()
{
    return std::make_unique<CPdhDiskCounter>();
}
