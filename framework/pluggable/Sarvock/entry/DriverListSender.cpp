// The interface object's lines name it as their source, whichever of its files wrote them.
#define VESK_SOURCE_FILE L"SystemAdapterInterface"
#include "DriverListSender.h"

#include <algorithm>
#include <memory>
#include <new>

#include "AdapterPorts.h"
#include "ConfigHelper.h"
#include "DriverLists.h"
#include "LogLine.h"
#include "StringUtils.h"
#include "UngatedLog.h"

namespace {

// The cut falls on the 200th ';', so 200 items stay. A list of 200 items with no trailing ';' has
// 199 separators and passes whole, while one of 201 items loses its last.
constexpr size_t kMaxListSeparators = 200;
constexpr uint32_t kWriteBackKind = 2;

// One row holds all that differs between the two data sets: the selector that empties the set, the
// id that reads it back and whether entries are trimmed. ApplyKefList needs no other branch on the
// set.
struct KefSet {
    const wchar_t* pwszName;
    uint32_t uiSelector;
    uint32_t uiReadId;
    bool bTrimTrailingBackslash;
};

// Null for an id that is neither add id, which ApplyKefList answers before it sends anything. The
// rows are static, so the pointer outlives the call.
const KefSet* FindKefSet(uint32_t id) noexcept
{
    static constexpr KefSet kKef{L"KEF", DRIVER_SET_CLEAN_SELECTOR_KEF, DRIVER_SET_READ_KEF, true};
    static constexpr KefSet kKefp{L"KEFP", DRIVER_SET_CLEAN_SELECTOR_KEFP, DRIVER_SET_READ_KEFP, false};
    return id == DRIVER_SET_ADD_KEF ? &kKef : id == DRIVER_SET_ADD_KEFP ? &kKefp : nullptr;
}

// A record the driver fills, with room for `chars` characters.
struct OwnedRecord {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;

    DeviceStringRecord* Get() const noexcept { return reinterpret_cast<DeviceStringRecord*>(bytes.get()); }
    // Rounds down to whole characters. The size must be at least the header, or the unsigned
    // subtraction wraps to a huge count; each allocation here asks for the header and two
    // characters or more.
    size_t Capacity() const noexcept { return (size - DEVICE_STRING_RECORD_HEADER) / sizeof(wchar_t); }
};

// The trailing () zeroes the bytes, and ApplyKefList relies on that for the terminator of its
// text. A failed allocation comes back as false with size 0, not as an exception.
bool Allocate(OwnedRecord& record, size_t size)
{
    record.bytes.reset(new (std::nothrow) uint8_t[size]());
    record.size = record.bytes ? size : 0;
    return record.bytes != nullptr;
}

void LogFailure(const wchar_t* name, VESKSTATUS result)
{
    CWideStream text;
    text << name << L" configuration failed, status= " << result;
    LOG_UNGATED_AND_AT(LOG_LEVEL_ERROR, text.View());
}

}  // namespace

// "a;bc" becomes the six characters a, 0, b, c, 0, 0. The last 0 is added only when there is an
// item, so SendList can tell an empty list by the empty vector.
std::vector<wchar_t> BuildMultiString(const std::wstring& list)
{
    std::vector<std::wstring> items;
    NS_StringUtils::SplitString(list, items, L";");
    std::vector<wchar_t> text;
    for (const std::wstring& item : items) {
        text.insert(text.end(), item.begin(), item.end());
        text.push_back(L'\0');
    }
    if (!text.empty())
        text.push_back(L'\0');
    return text;
}

// Each send of this class passes through here, so a missing driver port turns into a failure
// status in this one place.
VESKSTATUS CDriverListSender::SetConfigToDevice(uint32_t id, void* data)
{
    return m_pDriver ? m_pDriver->SetConfigToDevice(id, data) : VESK_E_HELPER_CALL_FAILED;
}

// Setting and clearing are separate driver requests: with no item left there is no buffer to hand
// over, so the clear id goes out with a null record.
VESKSTATUS CDriverListSender::SendList(uint32_t setId, uint32_t clearId, const std::wstring& list)
{
    std::vector<wchar_t> text;
    try {
        text = BuildMultiString(list);
    } catch (const std::bad_alloc&) {
        return VESK_E_NOT_INITIALIZED;  // the list's answer when its buffer cannot be had
    }
    if (text.empty())
        return SetConfigToDevice(clearId, nullptr);
    return SetConfigToDevice(setId, text.data());
}

VESKSTATUS CDriverListSender::SetInclusionFilePath(const std::wstring& list)
{
    return SendList(DRIVER_LIST_SET_INCLUSION_FILE_PATHS, DRIVER_LIST_CLEAR_INCLUSION_FILE_PATHS, list);
}

VESKSTATUS CDriverListSender::SetInclusionFolder(const std::wstring& list)
{
    return SendList(DRIVER_LIST_SET_INCLUSION_FOLDERS, DRIVER_LIST_CLEAR_INCLUSION_FOLDERS, list);
}

VESKSTATUS CDriverListSender::SetInclusionFileExtension(const std::wstring& list)
{
    return SendList(DRIVER_LIST_SET_INCLUSION_EXTENSIONS, DRIVER_LIST_CLEAR_INCLUSION_EXTENSIONS, list);
}

VESKSTATUS CDriverListSender::SetInclusionFileName(const std::wstring& list)
{
    return SendList(DRIVER_LIST_SET_INCLUSION_FILE_NAMES, DRIVER_LIST_CLEAR_INCLUSION_FILE_NAMES, list);
}

// Works in three steps: empty the set, add the entries one request at a time, then read the set
// back. The clean must succeed first, or the new entries would join the old ones. A failed add
// ends the run at once, with the entries before it already sent.
VESKSTATUS CDriverListSender::ApplyKefList(uint32_t id, const std::wstring& value)
{
    const KefSet* set = FindKefSet(id);
    if (!set)
        return VESK_E_INTERFACE_NOT_AVAILABLE;

    DeviceSetCleanRecord clean{sizeof(DeviceSetCleanRecord), set->uiSelector};
    if (const VESKSTATUS status = SetConfigToDevice(DRIVER_SET_CLEAN, &clean); Failed(status)) {
        LOG_INFO << set->pwszName << L" clean failed, status= " << status;
        LogFailure(set->pwszName, status);
        return status;
    }

    std::vector<std::wstring> entries;
    NS_StringUtils::SplitString(value, entries, L"|");
    VESKSTATUS result = VESK_OK;
    // Trimmed in place before anything is sent, so the records, the read-back comparison and the
    // dump all use the same text. For KEF "C:\Data\" becomes "C:\Data"; only one backslash is
    // taken off.
    for (std::wstring& entry : entries)
        if (set->bTrimTrailingBackslash && !entry.empty() && entry.back() == L'\\')
            entry.pop_back();
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::wstring& entry = entries[i];
        // The count includes the terminating 0 and is capped, so an overlong entry is shortened,
        // not refused. "abc" gives 4, and its record has room for 5 characters after the header.
        const auto chars = static_cast<uint32_t>(std::min<size_t>(entry.size() + 1, DRIVER_SET_ENTRY_MAX_CHARS));
        OwnedRecord record;
        // The header, the characters and two zero bytes after them.
        if (!Allocate(record, DEVICE_STRING_RECORD_HEADER + sizeof(wchar_t) * (chars + 1))) {
            LogFailure(set->pwszName, VESK_E_OUT_OF_MEMORY);
            return VESK_E_OUT_OF_MEMORY;
        }
        // The two fields use different units: uiSize is the whole record in bytes, header
        // included, and uiCount is in characters.
        record.Get()->uiSize = static_cast<uint32_t>(record.size);
        record.Get()->uiCount = chars;
        // One character fewer than the count is copied; the zeroed buffer supplies the terminator,
        // also for an entry that was shortened.
        std::copy_n(entry.c_str(), chars - 1, record.Get()->wszData);
        result = SetConfigToDevice(id, record.Get());
        if (Failed(result)) {
            LOG_ERROR << set->pwszName << L": error set Data[" << static_cast<uint32_t>(i) << L"]" << L", code= "
                      << result << L", path= " << entry;
            LogFailure(set->pwszName, result);
            return result;
        }
    }

    // The read-back is a check for the log only. A failed query or a difference, order included,
    // leaves the result of the adds as the answer.
    std::vector<std::wstring> readBack;
    if (const VESKSTATUS status = QueryDeviceStringList(set->uiReadId, readBack); Failed(status))
        LOG_NOTICE << L"Query " << set->pwszName << L": fail, status= " << status;
    else if (readBack != entries)
        LOG_NOTICE << L"Verify " << set->pwszName << L": fail";

    // The dump lists the entries prepared above, after the trim, and not the text read back.
    LOG_INFO << L"Dump " << set->pwszName << L": " << static_cast<uint32_t>(entries.size()) << L" items";
    for (size_t i = 0; i < entries.size(); ++i)
        LOG_INFO << set->pwszName << L"[" << static_cast<uint32_t>(i) << L"]: " << entries[i];
    return result;
}

// Asks twice with the same id: the first call learns the size, the second fetches the characters
// into a record of that size.
VESKSTATUS CDriverListSender::QueryDeviceStringList(uint32_t readId, std::vector<std::wstring>& entries)
{
    // The probe: a record too small for anything, into which the driver writes the size it needs.
    OwnedRecord probe;
    if (!Allocate(probe, DEVICE_STRING_RECORD_HEADER + 2 * sizeof(wchar_t)))
        return VESK_E_OUT_OF_MEMORY;
    probe.Get()->uiSize = static_cast<uint32_t>(probe.size);
    const VESKSTATUS probed = SetConfigToDevice(readId, probe.Get());
    // Too small is the one answer that carries a size. Any other status, a success too, is logged
    // and returned with entries untouched.
    if (probed != VESK_E_HELPER_BUFFER_TOO_SMALL) {
        CWideStream stream;
        stream << L"Query buffer size failed: " << probed;
        LOG_UNGATED_AND_AT(LOG_LEVEL_NOTICE, stream.View());
        return probed;
    }
    // A count of two or less is taken as an empty set, which is a success without a second call.
    if (probe.Get()->uiCount <= 2)
        return VESK_OK;

    // Room for at least what the driver reported, so that its count can be held.
    const size_t needed = std::max<size_t>(probe.Get()->uiSize, probe.size);
    OwnedRecord record;
    if (!Allocate(record, needed))
        return VESK_E_OUT_OF_MEMORY;
    record.Get()->uiSize = static_cast<uint32_t>(record.size);
    const VESKSTATUS status = SetConfigToDevice(readId, record.Get());
    if (Failed(status))
        return status;

    // Only what the record holds is read, whatever count the driver wrote.
    const size_t count = std::min<size_t>(record.Get()->uiCount, record.Capacity());
    if (count == 0)
        return status;
    wchar_t* data = record.Get()->wszData;
    // Ends the text inside the record even if the driver left no terminator, since the string
    // built below reads up to the first 0.
    data[count - 1] = L'\0';
    // Must run from the back. In a, 0, 0, b, 0 the second 0 turns into '|' first, and the first 0
    // then sees a non-zero neighbour and turns too, giving "a||b". Run forwards, the first 0 would
    // stay and hide b. The zeros at the end have nothing behind them and remain.
    for (size_t i = count - 1; i-- > 0;)
        if (data[i] == L'\0' && data[i + 1] != L'\0')
            data[i] = L'|';
    NS_StringUtils::SplitString(std::wstring(data), entries, L"|");
    return status;
}

// The value is cut in place before the write-back is tried, so the caller goes on with the short
// list even when this returns a failure.
VESKSTATUS CDriverListSender::LimitConfigListItems(ConfigId id, std::wstring& value)
{
    size_t separators = 0;
    size_t cut = std::wstring::npos;
    for (size_t i = 0; i < value.size() && cut == std::wstring::npos; ++i)
        if (value[i] == L';' && ++separators == kMaxListSeparators)
            cut = i;
    if (cut == std::wstring::npos)
        return VESK_OK;

    LOG_INFO << L"configuration truncated. id=" << id << L", truncated data=" << value.substr(cut);
    value.erase(cut);

    VESKSTATUS result = VESK_OK;
    // The constructor reports through result, which has to be checked before the batch is used.
    ConfigHelper helper(m_pHost, &result);
    if (Failed(result))
        return result;
    // Starts as an error, so an item that gets no answer of its own is logged as failed.
    VESKSTATUS itemStatus = VESK_E_NOT_INITIALIZED;
    std::wstring written = value;
    helper.Batch()->AddCommand(kWriteBackKind, id, value);
    helper.AddConfigItem(id, kWriteBackKind, &written, &itemStatus);
    result = helper.Execute();
    if (Failed(result) || Failed(itemStatus))
        LOG_ERROR << L"set system configuration failed. id=" << id;
    // Only the batch's status is returned; a failure of the item alone shows in the log.
    return result;
}
