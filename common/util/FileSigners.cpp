#include "FileSigners.h"

#include <cwchar>
#include <memory>
#include <new>

#include "LogLine.h"
#include "PluginInterfaceClass.h"
#include "SysInfoSigners.h"

namespace {
constexpr uint32_t kLocalEntries = 3;
}  // namespace

VESKSTATUS GetFileSigners(PluginInterfaceOrganizer* host, const wchar_t* filePath, std::vector<std::wstring>& names)
{
    const PluginInterfaceClass sysInfo(host, ID_INTERFACE_UTIL_SYSINFO);
    if (!sysInfo.IsAvailable()) {
        LOG_ERROR << L"SysInfo Utility is not ready";
        return VESK_E_SYSINFO_NOT_READY;
    }
    SysInfoSignersInput input{filePath};
    SysInfoSignerName local[kLocalEntries] = {};
    SysInfoSignerName* entries = local;
    uint32_t capacity = kLocalEntries;
    SysInfoSignersOutput output{capacity, 0, entries};
    VESKSTATUS status = sysInfo.CallFunc(SYSINFO_FUNC_GET_FILE_SIGNERS, &input, &output);

    std::unique_ptr<SysInfoSignerName[]> grown;
    if (status == VESK_E_MORE_ENTRIES) {
        capacity = output.uiCount;
        if (capacity > 0)
            grown.reset(new (std::nothrow) SysInfoSignerName[capacity]());
        if (!grown)
            return VESK_E_MORE_ENTRIES;
        entries = grown.get();
        output = SysInfoSignersOutput{capacity, 0, entries};
        status = sysInfo.CallFunc(SYSINFO_FUNC_GET_FILE_SIGNERS, &input, &output);
    }
    if (Failed(status))
        return status;

    // The utility's count is trusted no further than the array it was given.
    const uint32_t count = output.uiCount < capacity ? output.uiCount : capacity;
    for (uint32_t i = 0; i < count; ++i)
        names.emplace_back(entries[i].wszName, wcsnlen(entries[i].wszName, SYSINFO_SIGNER_NAME_CHARS));
    return status;
}
