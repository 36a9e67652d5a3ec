// Configuration, commands and protected items as the stand-in driver keeps them.
//
// The configuration file is text; its first line "Version=a.b.c" is the version
// that command 3 reports and command 4 records as DriverConfigVersion in the
// driver's Parameters key, where the plug-in compares it at the next start.
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>

#include "DriverLists.h"
#include "PassThroughRecords.h"
#include "StandinCommands.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"

namespace qxstandin {
namespace {

constexpr QXCESTATUS kInvalidParameter = 0xE0000003;
constexpr QXCESTATUS kBadConfigFile = 0xE0000004;
constexpr QXCESTATUS kRegistryFailure = 0xE0000005;
constexpr uint32_t kProcessEnd = 9;  // process operation of an end
constexpr wchar_t kParametersKey[] = L"SYSTEM\\CurrentControlSet\\services\\qxdorn\\Parameters";

// The deny-list ids carry one null-terminated path, not a list. KeepDeviceConfig asks this before
// IsListId, so an id that met both tests would be kept as a single text.
bool IsSingleTextId(uint32_t id)
{
    return id == DEVICE_CONFIG_DENY_LIST_ADD || id == DEVICE_CONFIG_DENY_LIST_REMOVE;
}

// The configuration lists: null-separated entries ending in a second null.
bool IsListId(uint32_t id)
{
    // The upper half of the id names its group and the lower half is ignored: 0x12230007 masks to
    // 0x12230000 and counts as a list.
    const uint32_t group = id & 0xFFFF0000;
    return group == 0x12230000 || group == 0x12240000 || group == 0x12250000;
}

// Takes the path of the configuration file as UTF-16 text whose size is given in bytes, and fills
// `version` from the file's first line. On any failure `version` keeps what the caller put there.
QXCESTATUS ReadConfigVersion(const void* input, uint64_t inputSize, DriverConfigVersion& version)
{
    // An odd byte count can't be whole characters, so it is refused along with empty input.
    if (!input || inputSize == 0 || inputSize % sizeof(wchar_t))
        return kInvalidParameter;
    // The length comes from inputSize, so the input needs no terminator. If it has one, c_str()
    // ends the path there.
    const std::wstring path(static_cast<const wchar_t*>(input), inputSize / sizeof(wchar_t));
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return QXCE_E_FILE_NOT_FOUND;
    // One byte fewer than the zeroed buffer is read, so sscanf finds a terminator even when the
    // file is longer than 255 bytes.
    char text[256] = {};
    DWORD read = 0;
    const BOOL ok = ReadFile(file, text, sizeof text - 1, &read, nullptr);
    CloseHandle(file);
    unsigned a = 0, b = 0, c = 0;
    // All three numbers must convert: "Version=6.1.20" gives 6, 1 and 20, while "Version=6.1"
    // converts two and is refused.
    if (!ok || std::sscanf(text, "Version=%u.%u.%u", &a, &b, &c) != 3)
        return kBadConfigFile;
    version.auiNumber[0] = a;
    version.auiNumber[1] = b;
    version.auiNumber[2] = c;
    return QXCE_OK;
}

// Hands out the status document without a terminating null. A caller can learn the size by passing
// a non-null buffer with *outputSize 0.
QXCESTATUS QueryDriverStatus(State& state, void* output, uint64_t* outputSize)
{
    // Counted before the arguments are checked, so refused queries count too.
    ++state.blp.uiStatusQueries;
    if (!output || !outputSize)
        return kInvalidParameter;
    const uint64_t size = state.driverStatusDocument.size();
    const uint64_t reported = state.statusSizeClaimed ? state.statusSizeClaim : size;
    // The real length decides whether the buffer is large enough; the claim changes only the
    // number reported. With a document of 2 bytes, a claim of 5000 and a buffer of 2, the copy
    // succeeds and *outputSize becomes 5000.
    if (*outputSize < size) {
        *outputSize = reported;
        return QXCE_E_BUFFER_TOO_SMALL;
    }
    std::memcpy(output, state.driverStatusDocument.data(), size);
    *outputSize = reported;
    return QXCE_OK;
}

// Gives 0 when the input is missing or shorter than a BlpRequest, because the request starts
// zeroed. Bytes beyond the request are ignored.
uint32_t ValueOf(const void* input, uint64_t inputSize)
{
    BlpRequest request{};
    if (input && inputSize >= sizeof request)
        std::memcpy(&request, input, sizeof request);
    return request.uiValue;
}

// Both forms of the process exclusion's record begin with the process id.
void KeepProcessExclusion(State& state, uint32_t id, const void* data)
{
    const bool add = id == DRIVER_CONFIG_ADD_EXCLUDED_PID || id == DRIVER_CONFIG_ADD_EXCLUDED_PID_TYPES;
    const bool remove = id == DRIVER_CONFIG_REMOVE_EXCLUDED_PID || id == DRIVER_CONFIG_REMOVE_EXCLUDED_PID_TYPES;
    if (!data || (!add && !remove))
        return;
    ProcessExclusionRecord record{};
    std::memcpy(&record, data, sizeof record);
    const auto pid = static_cast<uint32_t>(record.ullProcessId);
    // insert and erase return different types, so both arms are cast to void to make the
    // conditional expression valid.
    add ? static_cast<void>(state.excludedPids.insert(pid)) : static_cast<void>(state.excludedPids.erase(pid));
}

}  // namespace

// Decides whether an event is withheld from the plug-in, and also updates the exclusions when a
// process ends. It takes no lock itself.
bool KeepsBackReport(State& state, const EVENT_REPORT& report)
{
    // Every event type except process events is settled here, and is held back only if honouring
    // is on and the subject is excluded.
    if (report.ulEventType != VESK_EVENT_ID_PROCESS)
        return state.honourExclusion && state.excludedPids.count(report.ulProcessId) != 0;
    // A process's exclusion ends with it.
    if (report.process.ulOperation == kProcessEnd)
        state.excludedPids.erase(report.process.ObjectProcId);
    // Process events always pass. The erase above runs even with honouring off; without it, a new
    // process that Windows gave the same id would inherit the exclusion.
    return false;
}

// Builds a readable record of the call, applies its effect on the deny list and the exclusions,
// then appends the record. Ids it doesn't know are recorded as well and answered with success.
QXCESTATUS KeepDeviceConfig(State& state, uint32_t id, const void* data)
{
    QxStandinDeviceConfig record{};
    record.uiId = id;
    record.bHasData = data ? 1 : 0;
    record.pData = data;
    const auto* text = static_cast<const wchar_t*>(data);
    if (data && IsSingleTextId(id)) {
        // _TRUNCATE cuts a long text to 519 characters and a null; without it, wcsncpy_s would
        // treat the overflow as an invalid parameter.
        wcsncpy_s(record.wszText, _countof(record.wszText), text, _TRUNCATE);
    } else if (data && IsListId(id)) {
        size_t out = 0;
        // Joins the entries: "a", null, "b", null, null becomes "a|b". The bound leaves the last
        // element of the zeroed array untouched, so the text stays terminated when a long list is
        // cut.
        for (size_t i = 0; out + 1 < _countof(record.wszText); ++i) {
            if (text[i] == L'\0') {
                // Looks one character past each null, so the data must end in two nulls.
                if (text[i + 1] == L'\0')
                    break;
                record.wszText[out++] = L'|';
            } else {
                record.wszText[out++] = text[i];
            }
        }
    } else if (data && (id == DRIVER_SET_ADD_KEF || id == DRIVER_SET_ADD_KEFP)) {
        // One entry of a KEF data set per call, ended by a null.
        const auto* entry = static_cast<const DeviceStringRecord*>(data);
        wcsncpy_s(record.wszText, _countof(record.wszText), entry->wszData, _TRUNCATE);
    } else if (data && id == DRIVER_SET_CLEAN) {
        record.uiSelector = static_cast<const DeviceSetCleanRecord*>(data)->uiSelector;
    }
    if (id == DEVICE_CONFIG_DENY_LIST_ADD || id == DEVICE_CONFIG_DENY_LIST_REMOVE) {
        // Returns before the record is appended, so a refused call never shows up among the device
        // configurations. The check also keeps a null pointer out of the string built below.
        if (!data)
            return kInvalidParameter;
        // The deny list takes the caller's whole text, not the copy in the record, which may be
        // cut.
        if (id == DEVICE_CONFIG_DENY_LIST_ADD)
            state.denyList.insert(text);
        else
            state.denyList.erase(text);
    } else if (id == DEVICE_CONFIG_DENY_LIST_CLEAR) {
        state.denyList.clear();
    }
    KeepProcessExclusion(state, id, data);
    state.deviceConfig.push_back(record);
    return QXCE_OK;
}

// Records the command and its input, then carries it out. Unknown commands succeed with no further
// effect.
QXCESTATUS RunCommand(State& state, uint32_t command, const void* input, uint64_t inputSize, void* output,
                      uint64_t* outputSize)
{
    state.lastCommand = command;
    const auto* bytes = static_cast<const uint8_t*>(input);
    // A null input gives an empty range whatever inputSize says. This happens before the switch,
    // so a command that then fails can still be read back.
    state.lastCommandInput.assign(bytes, bytes + (input ? inputSize : 0));

    switch (command) {
        case SYS_CMD_QUERY_CONFIG_VERSION_INFO: {
            // The buffer is checked before the file is opened, and *outputSize keeps its value on
            // failure.
            if (!output || !outputSize || *outputSize < sizeof(DriverConfigVersion))
                return QXCE_E_BUFFER_TOO_SMALL;
            DriverConfigVersion version{};
            if (const QXCESTATUS status = ReadConfigVersion(input, inputSize, version); status != QXCE_OK)
                return status;
            std::memcpy(output, &version, sizeof version);
            *outputSize = sizeof version;
            return QXCE_OK;
        }
        case SYS_CMD_SET_DRIVER_CONFIG_REG: {
            DriverConfigVersion version{};
            // The file is read again here, and a bad file leaves the registry untouched.
            if (const QXCESTATUS status = ReadConfigVersion(input, inputSize, version); status != QXCE_OK)
                return status;
            HKEY key = nullptr;
            if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kParametersKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                                nullptr) != ERROR_SUCCESS)
                return kRegistryFailure;
            const LSTATUS written = RegSetValueExW(key, L"DriverConfigVersion", 0, REG_BINARY,
                                                   reinterpret_cast<const BYTE*>(&version), sizeof version);
            // Closed before the result of the write is judged, so both outcomes release the key.
            RegCloseKey(key);
            return written == ERROR_SUCCESS ? QXCE_OK : kRegistryFailure;
        }
        case SYS_CMD_TOGGLE_AMSI_LOGGING: {
            // The size must match exactly, unlike the BLP commands, which accept longer input.
            if (!input || inputSize != sizeof(AmsiLogRequest))
                return kInvalidParameter;
            AmsiLogRequest request{};
            std::memcpy(&request, input, sizeof request);
            if (request.uiKind != AMSI_LOG_REQUEST_KIND || !request.pwszLogPath)
                return kInvalidParameter;
            state.amsiLogSet = true;
            state.amsiLogEnabled = request.uiEnable;
            // The request holds only a pointer to the path, so the text itself is copied while the
            // caller's memory is valid. The three fields change only after all checks have passed.
            state.amsiLogPath = request.pwszLogPath;
            return QXCE_OK;
        }
        case SYS_CMD_BLP_RESET_FAILURE_COUNT:
            ++state.blp.uiFailureCountResets;
            return QXCE_OK;
        case SYS_CMD_BLP_SET_THRESHOLD:
            state.blp.uiThreshold = ValueOf(input, inputSize);
            return QXCE_OK;
        case SYS_CMD_BLP_ENABLE:
            state.blp.uiEnable = ValueOf(input, inputSize);
            return QXCE_OK;
        case SYS_CMD_BLP_SET_SECONDS:
            state.blp.uiSeconds = ValueOf(input, inputSize);
            return QXCE_OK;
        case SYS_CMD_BLP_QUERY_DRIVER_STATUS:
            return QueryDriverStatus(state, output, outputSize);
        default:
            return QXCE_OK;
    }
}

// Adds or removes every item of the list. Items that are not process ids and have no path are
// skipped without an error.
QXCESTATUS ChangeProtectedItems(State& state, const ProtectedItemList* list, bool add)
{
    if (!list)
        return kInvalidParameter;
    // The count as passed, including items that the loop skips.
    state.lastProtectedListCount = list->Count;
    for (uint32_t i = 0; i < list->Count; ++i) {
        const ProtectedItem& item = list->Items[i];
        if (item.Type == PROTECTED_ITEM_PID) {
            const auto pid = static_cast<uint32_t>(item.Pid);
            add ? static_cast<void>(state.protectedPids.insert(pid))
                : static_cast<void>(state.protectedPids.erase(pid));
        } else if (item.pwszPath) {
            // PathLength counts characters, so the path needs no terminator. The type is part of
            // the key: a path added under one type is not removed under another.
            std::pair<uint32_t, std::wstring> key{item.Type, std::wstring(item.pwszPath, item.PathLength)};
            add ? static_cast<void>(state.protectedPaths.insert(key))
                : static_cast<void>(state.protectedPaths.erase(key));
        }
    }
    return QXCE_OK;
}

}  // namespace qxstandin
