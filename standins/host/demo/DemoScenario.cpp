/*
 * Drives a plug-in through a fixed list of sample events and compares each verdict with the
 * expected one. RunDemo starts the plug-in on a freshly reset host, injects the events one at a
 * time, waits for each release, then stops the plug-in before it gathers counts and violations.
 * Blocking decisions come from a sample scanner, which is added to the host under its own key and
 * registered with the plug-in for file opens and process starts. The scanner's call count and its
 * list of seen targets are shared by the whole process, and AddDemoScanner clears both, so runs
 * must not overlap.
 */
#include "DemoScenario.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cwctype>
#include <mutex>
#include <utility>

#include "AskEvent.h"
#include "CommonPluginInterface.h"
#include "PluginExports.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsg.h"
#include "VeskMsgItems.h"

namespace {

constexpr uint32_t kFilePreCreate = 1;  // file access type of an open
constexpr uint32_t kProcessCreate = 8;  // process operation of a start
constexpr uint32_t kProcessEnd = 9;     // process operation of an end
constexpr uint32_t kOpenIndex = 0;      // the registration index of a file open
constexpr uint32_t kStartIndex = 26;    // the registration index of a process start
constexpr uint32_t kRegistrySetValue = 15;
constexpr uint32_t kReadAccess = 0x120089;   // FILE_GENERIC_READ
constexpr uint32_t kWriteAccess = 0x120116;  // FILE_GENERIC_WRITE
constexpr uint32_t kEventTimeoutMs = 10000;

// The sample scanner: blocks a start of dropper.exe and an open of any file
// named evil.exe, lets everything else go. It notes each target it is shown.
std::atomic<uint32_t> g_scannerCalls{0};
std::mutex g_seenLock;
// One row for each file or process event shown to the scanner, so a target shown twice has two
// rows.
struct SeenTarget {
    std::wstring wstrTarget;
    uint64_t ullTime;          // counter reading
    uint32_t uiDecisionFlags;  // the event's SYSEVENT_* flags
};
std::vector<SeenTarget> g_seen;  // under g_seenLock

void NoteSeen(const wchar_t* target, const AskEvent& event)
{
    // The time is read before the lock is taken, so waiting for another scanner thread does not
    // shift it.
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const uint32_t flags = event.pSysEvent ? event.pSysEvent->uiDecisionFlags : 0;
    std::lock_guard guard(g_seenLock);
    // A null target is kept as an empty string, since a std::wstring must not be built from null.
    g_seen.push_back({target ? target : L"", static_cast<uint64_t>(now.QuadPart), flags});
}

// Only the text is lowered, so the tail must be given in lower case. With the tail "\evil.exe",
// "C:\Temp\EVIL.EXE" matches, while "C:\Temp\notevil.exe" fails at the backslash and a bare
// "evil.exe" is one character too short.
bool EndsWith(const wchar_t* text, const wchar_t* tail)
{
    if (!text)
        return false;
    const std::wstring value(text);
    const std::wstring end(tail);
    if (value.size() < end.size())
        return false;
    for (size_t i = 0; i < end.size(); ++i)
        if (std::towlower(value[value.size() - end.size() + i]) != end[i])
            return false;
    return true;
}

VESKSTATUS SampleScanner(void*, uint32_t functionId, void* in, void* out)
{
    if (functionId != NOTIFY_ID_DISPATCH_EVENT || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    // Counts events of other types too, though only file and process events get a row in g_seen.
    ++g_scannerCalls;
    const AskEvent& event = *static_cast<const AskEvent*>(in);
    const EVENT_REPORT* report = event.pEventReport;
    bool bBlock = false;
    if (report && report->ulEventType == VESK_EVENT_ID_FILEIO) {
        NoteSeen(report->file.path, event);
        bBlock = EndsWith(report->file.path, L"\\evil.exe");
    } else if (report && report->ulEventType == VESK_EVENT_ID_PROCESS) {
        NoteSeen(report->process.image, event);
        bBlock = EndsWith(report->process.image, L"\\dropper.exe");
    }
    *static_cast<uint32_t*>(out) = bBlock ? VESK_E_VERDICT_BLOCK : VESK_OK;
    // The status says that the call was handled, even for a block; the verdict itself travels in
    // the out word.
    return VESK_OK;
}

}  // namespace

// A raw-event registration message, built as another plug-in would.
VESKSTATUS RegisterDemoScanner(const HostStandinPlugin& plugin, ICommonPluginInterface* object, uint32_t eventId,
                               uint32_t index)
{
    // Mirrors the wrapper layout that message receivers read: a pointer first, then the handle.
    // The table is null, so nothing may be called through it.
    struct Message {
        const void* pTable;
        VESK_DataHandle handle;
    } message{nullptr, {}};
    VESK_Msg_CreateDataHandle(0, &message.handle);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_EVENT_ID, eventId);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_REGISTRATION_FORMAT, RAW_EVENT_FORMAT_IDS);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_MODULE_ID, DEMO_SCANNER_MODULE);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_INTERFACE_ID, DEMO_SCANNER_INTERFACE);
    // The array is raw 32-bit indexes; here it holds just one, four bytes long.
    VESK_Msg_PutBinary(message.handle, MSG_ITEM_REGISTRATION_ARRAY, &index, sizeof index);
    const VESKSTATUS status = plugin.pfCallFunc(object, NOTIFY_ID_REGISTER_RAW_EVENTS, &message, nullptr);
    // The message has to outlive the call above, and is given back whether or not the registration
    // succeeded.
    VESK_Msg_DestroyDataHandle(&message.handle);
    return status;
}

// The event borrows the target string of the demo row, so that string must stay alive while the
// event is in use. An operation other than "start", "end" or "set value" becomes a file open, with
// write access for "write" and read access for the rest.
QxStandinEvent MakeDemoEvent(const DemoEvent& demo)
{
    QxStandinEvent event{};
    event.uiClass = QXSYSEVT_CLASS_REPORT;
    EVENT_REPORT& report = event.report;
    report.ulSize = sizeof(EVENT_REPORT);
    report.ulDataOffset = sizeof(EVENT_REPORT);
    report.ulEventFlags = demo.bBlocking ? EVENT_FLAG_BLOCKING : 0;
    report.ulProcessId = demo.uiPid;
    report.ulThreadId = demo.uiPid + 4;
    const std::wstring operation = demo.pwszOperation;
    if (operation == L"start" || operation == L"end") {
        report.ulEventType = VESK_EVENT_ID_PROCESS;
        report.process.ulOperation = operation == L"start" ? kProcessCreate : kProcessEnd;
        // Ids are made up from the acting process: pid 2300 acts on thread 2304 and starts process
        // 2400.
        report.process.ObjectProcId = demo.uiPid + 100;
        report.process.image = demo.pwszTarget;
    } else if (operation == L"set value") {
        report.ulEventType = VESK_EVENT_ID_REGISTRY;
        report.registry.ulAccessType = kRegistrySetValue;
        report.registry.pwcKeyPath = demo.pwszTarget;
        // Counted in characters, without the terminating null.
        report.registry.ulKeyPathLength = static_cast<uint32_t>(wcslen(demo.pwszTarget));
    } else {
        report.ulEventType = VESK_EVENT_ID_FILEIO;
        report.file.path = demo.pwszTarget;
        report.file.ulAccessType = kFilePreCreate;
        report.file.ulDesiredAccess = operation == L"write" ? kWriteAccess : kReadAccess;
        report.file.DevType = 8;
    }
    return event;
}

namespace {

// The order of the tests matters: uiAnswer means something only once somebody has answered.
// Without the count test, an event nobody was asked about, with an answer of 0, would read as
// "allowed".
std::wstring VerdictOf(const QxStandinOutcome& outcome)
{
    if (outcome.uiState == QXSTANDIN_EVENT_EXCLUDED)
        return L"not sent";
    if (outcome.uiAnswerCount == 0)
        return L"not asked";
    return outcome.uiAnswer ? L"blocked" : L"allowed";
}

double MillisecondsSince(const LARGE_INTEGER& start)
{
    LARGE_INTEGER now{}, frequency{};
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    // Worked in double to keep fractions of a millisecond: 25,000 ticks at 10,000,000 a second
    // give 2.5.
    return 1000.0 * static_cast<double>(now.QuadPart - start.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

bool DemoRun::Passed() const
{
    if (!bStarted || !wstrFailure.empty() || uiViolations != 0 || totals.ullOpen != 0)
        return false;
    for (const DemoResult& result : results)
        if (!result.bAsExpected)
            return false;
    // Too few results also fail the run, so an empty list cannot pass merely because no result in
    // it was wrong.
    return results.size() == DemoEvents().size();
}

const std::vector<DemoEvent>& DemoEvents()
{
    // Built once and kept for the process, so callers may hold the reference; the strings are
    // literals, which lets results copy the rows freely.
    static const std::vector<DemoEvent> events = {
        {L"winword.exe", 4100, L"open", L"C:\\Users\\ana\\report.docx", true, L"allowed"},
        {L"explorer.exe", 2300, L"start", L"C:\\Users\\ana\\Downloads\\dropper.exe", true, L"blocked"},
        {L"powershell.exe", 5120, L"write", L"C:\\Temp\\evil.exe", true, L"blocked"},
        {L"explorer.exe", 2300, L"start", L"C:\\Windows\\System32\\notepad.exe", true, L"allowed"},
        {L"svchost.exe", 880, L"set value", L"\\REGISTRY\\MACHINE\\SOFTWARE\\Contoso", false, L"not asked"},
        {L"notepad.exe", 6400, L"open", L"C:\\Windows\\win.ini", false, L"not asked"},
    };
    return events;
}

uint32_t DemoScannerCalls()
{
    return g_scannerCalls.load();
}

// The target must match exactly, case included. The time is that of the last matching row, in
// performance counter ticks, and 0 when there is none.
uint32_t DemoScannerCallsFor(const wchar_t* target, uint64_t* lastCallTime)
{
    std::lock_guard guard(g_seenLock);
    uint32_t calls = 0;
    uint64_t last = 0;
    for (const SeenTarget& seen : g_seen)
        if (seen.wstrTarget == target) {
            ++calls;
            last = seen.ullTime;
        }
    if (lastCallTime)
        *lastCallTime = last;
    return calls;
}

uint32_t DemoScannerFlagsFor(const wchar_t* target)
{
    std::lock_guard guard(g_seenLock);
    // The last matching row wins. A 0 can mean either that the target was never shown or that its
    // event carried no flags.
    uint32_t flags = 0;
    for (const SeenTarget& seen : g_seen)
        if (seen.wstrTarget == target)
            flags = seen.uiDecisionFlags;
    return flags;
}

namespace {

std::vector<StandinTask> WaitingTasks()
{
    // The first call has no buffer and only returns the count; the second fills the list and trims
    // it if tasks have left in between.
    std::vector<StandinTask> tasks(HostStandin_PendingTasks(nullptr, 0));
    tasks.resize(HostStandin_PendingTasks(tasks.data(), static_cast<uint32_t>(tasks.size())));
    return tasks;
}

}  // namespace

uint32_t PendingDemoTasks(uint32_t taskId)
{
    uint32_t count = 0;
    for (const StandinTask& task : WaitingTasks())
        count += task.uiTaskId == taskId ? 1 : 0;
    return count;
}

// Moves the clock to the latest due time among the tasks of this id, so all of those found waiting
// fall due. At clock 1000 with due times 1500 and 4000 it advances by 3000. Tasks of other ids due
// by then go as well. False means that none was waiting and the clock stayed put.
bool RunDemoTasksUntil(uint32_t taskId)
{
    uint64_t due = 0;
    bool bWaiting = false;
    for (const StandinTask& task : WaitingTasks())
        if (task.uiTaskId == taskId) {
            due = std::max(due, task.ullDueAtMs);
            bWaiting = true;
        }
    if (!bWaiting)
        return false;
    const uint64_t now = HostStandin_TaskClock();
    // Advancing by 0 still has an effect: it releases tasks whose due time has already been
    // reached.
    HostStandin_AdvanceTaskClock(due > now ? static_cast<uint32_t>(due - now) : 0);
    return true;
}

// True means the event was released, not that its verdict was the expected one; bAsExpected tells
// that. On false, result and outcome are left untouched.
bool SendDemoEvent(const DemoEvent& demo, DemoResult& result, QxStandinOutcome* outcome)
{
    const QxStandinEvent event = MakeDemoEvent(demo);
    LARGE_INTEGER start{};
    // Started after the event is built, so the time covers injection and the wait for release.
    QueryPerformanceCounter(&start);
    const uint64_t id = QxStandin_InjectEvent(&event);
    QxStandinOutcome seen{};
    if (!id || !QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, kEventTimeoutMs, &seen))
        return false;
    const std::wstring verdict = VerdictOf(seen);
    result = {demo, verdict, MillisecondsSince(start), verdict == demo.pwszExpected};
    if (outcome)
        *outcome = seen;
    return true;
}

// Returns an empty string on success, otherwise the step that failed. After a failure past
// loading, the plug-in is still loaded, and the caller must pass it to StopDemoPlugin.
std::wstring StartDemoPlugin(const std::wstring& pluginPath, HostStandinPlugin& plugin,
                             const std::function<void()>& prepareHost)
{
    HostStandin_Reset();
    QxStandin_Reset();
    HostStandin_SetModulePath(pluginPath.c_str());
    // Runs after the resets, which would otherwise undo its settings, and before the plug-in
    // loads, so that start-up already sees them.
    if (prepareHost)
        prepareHost();

    if (!HostStandin_LoadPlugin(pluginPath.c_str(), &plugin))
        return L"load " + pluginPath;
    if (Failed(plugin.pfInitialize(HostStandin_Table())))
        return L"start-up";
    ICommonPluginInterface* object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
    if (!object)
        return L"the interface object";
    plugin.pfPostInitialize();
    // The scanner is registered before the ready notification, so it is in place by the time the
    // plug-in is told to begin.
    if (!AddDemoScanner(plugin, object))
        return L"scanner registration";
    if (Failed(plugin.pfOnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr)))
        return L"ready notification";
    return {};
}

bool AddDemoScanner(const HostStandinPlugin& plugin, ICommonPluginInterface* object)
{
    g_scannerCalls = 0;
    {
        std::lock_guard guard(g_seenLock);
        g_seen.clear();
    }
    // The host must know the key before the plug-in hears of it: an event delivered to an unknown
    // key gets VESK_E_INTERFACE_NOT_AVAILABLE.
    HostStandin_AddPlugin(MakeInterfaceKey(DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE), SampleScanner, nullptr);
    return Succeeded(RegisterDemoScanner(plugin, object, NOTIFY_ID_EVENT_FILEIO, kOpenIndex)) &&
           Succeeded(RegisterDemoScanner(plugin, object, NOTIFY_ID_EVENT_PROCESS, kStartIndex));
}

// Does nothing for a plug-in that failed to load or was already stopped, because both leave
// hModule null.
void StopDemoPlugin(HostStandinPlugin& plugin)
{
    if (!plugin.hModule)
        return;
    plugin.pfOnNotify(NOTIFY_ID_SHUTDOWN, nullptr, nullptr);
    plugin.pfPreUninitialize();
    plugin.pfUninitialize();
    // Has to come last: the calls above run code inside the module, and unloading clears their
    // pointers.
    HostStandin_UnloadPlugin(&plugin);
}

DemoRun RunDemo(const std::wstring& pluginPath)
{
    DemoRun run;
    HostStandinPlugin plugin{};
    run.wstrFailure = StartDemoPlugin(pluginPath, plugin);
    run.bStarted = run.wstrFailure.empty();

    for (const DemoEvent& demo : DemoEvents()) {
        // Also catches a failed start, in which case no event is sent.
        if (!run.wstrFailure.empty())
            break;
        DemoResult result{};
        if (!SendDemoEvent(demo, result)) {
            run.wstrFailure = L"the event was not released: " + std::wstring(demo.pwszTarget);
            break;
        }
        run.results.push_back(result);
    }

    // Stopped on every path, a failed start included, and before the figures below are read, so
    // they take in whatever happens during shutdown.
    StopDemoPlugin(plugin);
    run.uiScannerCalls = DemoScannerCalls();
    run.uiViolations = QxStandin_CheckLedger();
    run.wstrViolations = QxStandinDescribeViolations();
    QxStandin_GetTotals(&run.totals);
    return run;
}
