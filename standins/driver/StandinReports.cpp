// Report memory: a report and everything it points to are copied into one
// allocation of the library's own. In guarded mode the allocation is a reserved
// region whose report ends where a no-access page begins; a release decommits
// it, so an over-read or a read after the release faults at once, and its
// addresses are not handed out again while it is among the latest released.
#include <cstring>
#include <vector>

#include "StandinState.h"

namespace qxstandin {
namespace {

// One piece of memory the report points to, and the pointer field to redirect.
struct Piece {
    const void* source;
    size_t bytes;
    void* field;  // address of the pointer inside the copied report
};

template <typename T>
void AddCounted(std::vector<Piece>& pieces, T* const& field, size_t bytes)
{
    if (field && bytes)
        pieces.push_back({field, bytes, const_cast<void*>(static_cast<const void*>(&field))});
}

template <typename T>
void AddTerminated(std::vector<Piece>& pieces, T* const& field)
{
    if (!field)
        return;
    size_t chars = 0;
    while (field[chars])
        ++chars;
    AddCounted(pieces, field, (chars + 1) * sizeof(T));
}

// The pointers of each event class, as the driver fills them.
std::vector<Piece> PiecesOf(EVENT_REPORT& r)
{
    std::vector<Piece> pieces;
    if (r.ulEventType == 8)
        AddCounted(pieces, r.pRAList, sizeof(uint64_t) * r.ulRAListCount);
    switch (r.ulEventType) {
        case 1:  // process
            AddTerminated(pieces, r.process.image);
            AddTerminated(pieces, r.process.pwszCommandLine);
            break;
        case 4:  // registry
            AddCounted(pieces, r.registry.pwcKeyPath, sizeof(wchar_t) * r.registry.ulKeyPathLength);
            AddTerminated(pieces, r.registry.pwszSubKey);
            AddCounted(pieces, r.registry.pwcValueName, sizeof(wchar_t) * r.registry.ulValueNameLength);
            AddCounted(pieces, r.registry.pValueData, r.registry.ulDataSize);
            break;
        case 8:  // file I/O
            AddTerminated(pieces, r.file.path);
            AddTerminated(pieces, r.file.pwszTargetPath);
            break;
        case 64:  // API
            AddTerminated(pieces, r.api.pszApiName);
            break;
        default:  // other classes point to nothing, or (AMSI) to the test's own memory
            break;
    }
    return pieces;
}

size_t RoundUp(size_t value, size_t unit)
{
    return (value + unit - 1) / unit * unit;
}

}  // namespace

bool CopyReportIn(State& state, const QxStandinEvent& event, ReportEntry& entry)
{
    EVENT_REPORT copy = event.report;
    const size_t fixedSize = sizeof(EVENT_REPORT);
    const size_t reportSize = fixedSize + event.uiExtraSize;
    copy.ulSize = static_cast<uint32_t>(reportSize);

    std::vector<Piece> pieces = PiecesOf(copy);
    size_t dataBytes = 0;
    for (const Piece& piece : pieces)
        dataBytes += RoundUp(piece.bytes, 8);

    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    const size_t page = info.dwPageSize;
    const size_t reportAligned = RoundUp(reportSize, 8);
    const size_t usable = RoundUp(dataBytes + reportAligned, page);

    uint8_t* base = nullptr;
    if (state.guardPages) {
        base = static_cast<uint8_t*>(VirtualAlloc(nullptr, usable + page, MEM_RESERVE, PAGE_NOACCESS));
        if (!base || !VirtualAlloc(base, usable, MEM_COMMIT, PAGE_READWRITE))
            return false;
    } else {
        base = static_cast<uint8_t*>(HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, usable));
        if (!base)
            return false;
    }

    // Strings first; the report last, flush against the guard page.
    uint8_t* cursor = base;
    for (const Piece& piece : pieces) {
        std::memcpy(cursor, piece.source, piece.bytes);
        std::memcpy(piece.field, &cursor, sizeof cursor);
        cursor += RoundUp(piece.bytes, 8);
    }
    auto* report = reinterpret_cast<EVENT_REPORT*>(base + usable - reportAligned);
    std::memcpy(report, &copy, fixedSize);
    if (event.uiExtraSize && event.pExtra)
        std::memcpy(reinterpret_cast<uint8_t*>(report) + fixedSize, event.pExtra, event.uiExtraSize);

    entry.report = report;
    entry.memory = base;
    entry.guarded = state.guardPages;
    return true;
}

void FreeReportMemory(State& state, ReportEntry& entry)
{
    if (!entry.memory)
        return;
    if (entry.guarded) {
        VirtualFree(entry.memory, 0, MEM_DECOMMIT);
        state.guardedReleased.push_back(entry.memory);
        if (state.guardedReleased.size() > kGuardedQuarantine) {
            VirtualFree(state.guardedReleased.front(), 0, MEM_RELEASE);
            state.guardedReleased.pop_front();
        }
    } else {
        HeapFree(GetProcessHeap(), 0, entry.memory);
    }
    entry.memory = nullptr;
    entry.report = nullptr;
}

void ReleaseGuardedRegions(State& state)
{
    for (void* region : state.guardedReleased)
        VirtualFree(region, 0, MEM_RELEASE);
    state.guardedReleased.clear();
}

}  // namespace qxstandin
