// Load with faults, through the exports: eight driver threads send every event
// class while other threads churn registrations, switch hooking off and on,
// make neighbours vanish, fail or stall, load the configuration again while
// changes of it (the disabled driver event types among them) arrive, and hold
// handlers past the monitor's limits. Each round ends in a shut-down under
// load; the next round is a restart. After every round the driver's ledger
// balances and every interface and message node is given back.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <thread>
#include <vector>

#include "AskEvent.h"
#include "ConfigRepositoryStandin.h"
#include "DebugLogStandin.h"
#include "DemoScenario.h"
#include "HostRecords.h"
#include "MsgBufferStandin.h"
#include "SoakSupport.h"
#include "SystemFixture.h"
#include "UniqueHandle.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskLog.h"
#include "VeskModule.h"

namespace {

constexpr uint32_t kSenders = 8;
constexpr uint64_t kRoundEvents = 250000;  // the driver's ledger keeps every report of a round
constexpr uint32_t kInFlightWindow = 64;   // a sender waits for its last report every this many
constexpr uint32_t kWaitMs = 60000;
// A second interface of the same module. The churn picks it in two draws of three, and both
// interfaces run ScanEvent with the same scanner state.
constexpr uint32_t kChurnInterface = DEMO_SCANNER_INTERFACE + 1;
constexpr ConfigId kThreadPoolSetting = 0x0282000C;
constexpr ConfigId kQueueSizeSetting = 0x02870010;
constexpr const wchar_t* kWeights[] = {L"Process=4;File=6;Reg=4;Oth=2;Async=3;Ask=1;Service=6",
                                       L"Process=4;File=6;Reg=3;Oth=3;Async=3;Ask=1;Service=6",
                                       L"Process=1;File=1;Reg=1;Oth=1;Async=1;Ask=1;Service=1"};
// Includes 0, 1 and 2 beside large sizes, so the queues shrink to almost nothing and grow again
// while events are waiting in them.
constexpr uint32_t kQueueSizes[] = {50, 1, 2600, 0, 2, 700, 2500};
constexpr ConfigId kDisabledTypesSetting = 0x00220001;
// Among the types the registration churn asks for (0 to 39).
constexpr const wchar_t* kDisabledTypes[] = {L"", L"4,8", L"1,2,3,5,7,11,13", L"0,39", L"8", L"4,,9"};
constexpr int32_t kHeldHandlers = 3;  // a round's handlers held past the reply timeout at once

// The scanners' behaviour, switched by the fault thread.
enum class ScannerMode : uint32_t { Verdicts, Failing, Stalling };

// Shared by the plug-in's threads, which run ScanEvent, and by the fault and hold threads of the
// round, which steer it. That is why every field is an atomic or an event.
struct SoakScanner {
    std::atomic<ScannerMode> mode{ScannerMode::Verdicts};
    std::atomic<uint64_t> ullCalls{0};
    unique_event hNever{CreateEventW(nullptr, TRUE, FALSE, nullptr)};  // a stall waits on it and times out
    // Once a round, a few blocking events' handlers are held past the
    // monitor's reply timeout while the other workers go on: each waits until
    // the monitor has answered its event, then gives its own verdict.
    std::atomic<int32_t> nHoldsLeft{0};
    std::atomic<int32_t> nHeldAnswered{0};
    std::atomic<int32_t> nHeldUnanswered{0};
    // Manual-reset, like the one below: once set, it stays set for a waiter that arrives late and
    // for several waiters at once.
    unique_event hHoldsDone{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    unique_event hLetGo{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

// Someone waits for the answer only to a blocking event, so only such an event can run into the
// reply timeout. One without a report counts as not blocking.
bool IsBlocking(const void* in)
{
    const EVENT_REPORT* report = static_cast<const AskEvent*>(in)->pEventReport;
    return report && (report->ulEventFlags & EVENT_FLAG_BLOCKING);
}

VESKSTATUS ScanEvent(void* context, uint32_t functionId, void* in, void* out)
{
    // The fault thread and the host may call with other functions; only a dispatch with somewhere
    // to write the verdict is handled.
    if (functionId != NOTIFY_ID_DISPATCH_EVENT || !in || !out)
        return VESK_E_NOT_SUPPORTED;
    auto& scanner = *static_cast<SoakScanner*>(context);
    const uint64_t call = scanner.ullCalls.fetch_add(1);
    // The blocking test comes first, so other events do not use up a hold. With 3 armed, the first
    // three blocking calls see 3, 2 and 1 and are held; the fourth sees 0 and goes on normally.
    if (IsBlocking(in) && scanner.nHoldsLeft.fetch_sub(1) > 0) {
        const VESK_SysEvent* record = static_cast<const AskEvent*>(in)->pSysEvent;
        bool answered = false;
        for (uint32_t waited = 0; !answered && waited < kWaitMs; waited += 50) {
            // The count is a plain field that another thread changes, so it is read through an
            // atomic_ref. The const_cast is there only because atomic_ref needs a non-const
            // object; nothing is written. Without a record the event counts as unanswered.
            answered = record && std::atomic_ref(const_cast<VESK_SysEvent*>(record)->uiAnsweredCount).load() != 0;
            // Serves as the 50 ms pause between two looks and as the way out: setting hLetGo frees
            // a held handler at once, even if its event was never answered.
            if (!answered && WaitForSingleObject(scanner.hLetGo.get(), 50) == WAIT_OBJECT_0)
                break;
        }
        (answered ? scanner.nHeldAnswered : scanner.nHeldUnanswered).fetch_add(1);
        // Each handler adds to its counter before it looks at the sum, so whichever finishes last
        // sees 3 and sets the event. If two see 3, setting it twice changes nothing.
        if (scanner.nHeldAnswered.load() + scanner.nHeldUnanswered.load() == kHeldHandlers)
            SetEvent(scanner.hHoldsDone.get());
        *static_cast<uint32_t*>(out) = VESK_E_VERDICT_BLOCK;
        // This verdict arrives after the monitor has already answered for the handler, which is
        // the late reply the round wants to provoke.
        return VESK_OK;
    }
    switch (scanner.mode.load()) {
        case ScannerMode::Failing:
            // Returns without writing a verdict, so the caller has only the error to go by.
            return VESK_E_INVALID_ARG;
        case ScannerMode::Stalling:
            // Nothing sets this event, so the wait lasts its full 2 ms and then a normal verdict
            // follows. Calls 0, 7, 14 and so on block, the others allow.
            WaitForSingleObject(scanner.hNever.get(), 2);
            break;
        case ScannerMode::Verdicts:
            break;
    }
    *static_cast<uint32_t*>(out) = call % 7 == 0 ? VESK_E_VERDICT_BLOCK : VESK_OK;
    return VESK_OK;
}

constexpr const wchar_t* kPaths[] = {
    L"C:\\Users\\ana\\report.docx", L"C:\\Temp\\evil.exe",           L"C:\\Share\\same.bin",
    L"C:\\Windows\\win.ini",        L"\\Device\\HarddiskVolume2\\a", L"C:\\Program Files\\App\\app.dll",
};
// Classes whose report carries little more than a subtype. RandomEvent fills one common field for
// all of them except the API class, which has a layout of its own.
constexpr uint32_t kSubtypedClasses[] = {
    VESK_EVENT_ID_LOAD_IMAGE,  VESK_EVENT_ID_DRIVER,       VESK_EVENT_ID_SDT,  VESK_EVENT_ID_API,
    VESK_EVENT_ID_USER_MODE,   VESK_EVENT_ID_VOLUME_EVENT, VESK_EVENT_ID_PORT, VESK_EVENT_ID_DUMMY,
    VESK_EVENT_ID_EXPLOIT,     VESK_EVENT_ID_SUSPICIOUS,   VESK_EVENT_ID_WMI,  VESK_EVENT_ID_AMSI,
    VESK_EVENT_ID_INTEGRATION,
};
constexpr uint32_t kNotifyIds[] = {
    NOTIFY_ID_EVENT_PROCESS, NOTIFY_ID_EVENT_LOAD_IMAGE, NOTIFY_ID_EVENT_REGISTRY, NOTIFY_ID_EVENT_FILEIO,
    NOTIFY_ID_EVENT_DRIVER,  NOTIFY_ID_EVENT_API,        NOTIFY_ID_EVENT_VOLUME,   NOTIFY_ID_EVENT_ASK,
    NOTIFY_ID_EVENT_EXPLOIT, NOTIFY_ID_EVENT_SUSPICIOUS, NOTIFY_ID_EVENT_WMI,      NOTIFY_ID_EVENT_AMSI,
};

// One random report of any class, as the driver fills it.
QxStandinEvent RandomEvent(std::mt19937_64& rng)
{
    // Everything starts as zero, so the fields a class does not use are never left over from an
    // earlier event.
    QxStandinEvent event{};
    EVENT_REPORT& report = event.report;
    report.ulSize = sizeof(EVENT_REPORT);
    report.ulDataOffset = sizeof(EVENT_REPORT);  // no data area
    report.ulEventFlags = rng() % 3 ? EVENT_FLAG_BLOCKING : 0;
    // Process ids run from 1000 to 1252 in steps of 4, only 64 of them, so the same process turns
    // up again and again on different threads.
    report.ulProcessId = 1000 + static_cast<uint32_t>(rng() % 64) * 4;
    report.ulThreadId = report.ulProcessId + 4;
    event.uiClass = QXSYSEVT_CLASS_REPORT;
    // The paths are string literals. The report holds only the pointer, which stays valid however
    // long the report is in flight.
    const wchar_t* path = kPaths[rng() % std::size(kPaths)];
    // Two of the six draws are file events, and process, registry, subtyped and ask events get one
    // each.
    switch (rng() % 6) {
        case 0:
        case 1:
            report.ulEventType = VESK_EVENT_ID_FILEIO;
            report.file.path = path;
            report.file.ulAccessType = 1 + static_cast<uint32_t>(rng() % 4);
            report.file.ulDesiredAccess = rng() % 2 ? 0x120116 : 0x120089;
            report.file.DevType = 8;
            break;
        case 2:
            report.ulEventType = VESK_EVENT_ID_PROCESS;
            report.process.ulOperation = rng() % 2 ? 8 : 9;
            // Drawn from the same 64 ids as the sender's, so a process can act on itself or on one
            // that is active on another thread.
            report.process.ObjectProcId = 1000 + static_cast<uint32_t>(rng() % 64) * 4;
            // One process event in four comes without an image path, which the plug-in has to
            // accept.
            report.process.image = rng() % 4 ? path : nullptr;
            break;
        case 3:
            report.ulEventType = VESK_EVENT_ID_REGISTRY;
            report.registry.ulAccessType = static_cast<uint32_t>(rng() % 20);
            report.registry.pwcKeyPath = path;
            // The length is given in characters, not in bytes.
            report.registry.ulKeyPathLength = static_cast<uint32_t>(wcslen(path));
            break;
        case 4:
            report.ulEventType = kSubtypedClasses[rng() % std::size(kSubtypedClasses)];
            if (report.ulEventType == VESK_EVENT_ID_API) {
                report.api.pszApiName = rng() % 2 ? "NtWriteVirtualMemory" : "VirtualProtectEx";
                report.api.ulOperation = static_cast<uint32_t>(rng() % 2);
                report.api.ulApiNumber = static_cast<uint32_t>(rng() % 64);
            } else {
                report.subtyped.ulSubType = static_cast<uint32_t>(rng() % 40);
            }
            break;
        default:
            event.uiClass = QXSYSEVT_CLASS_ASK;
            report.ulEventType = VESK_EVENT_ID_FILEIO;
            report.file.path = path;
            break;
    }
    return event;
}

// Counts the monitor's timeout findings; only its critical lines are written.
class MonitorFindings {
public:
    MonitorFindings()
    {
        LogStandin_SetDefaultLevel(LOG_LEVEL_CRITICAL);
        LogStandin_SetObserver(&Observe, this);
    }
    ~MonitorFindings()
    {
        // The observer goes first, so no line can reach this object any more while the level is
        // being put back.
        LogStandin_SetObserver(nullptr, nullptr);
        LogStandin_SetDefaultLevel(LOG_LEVEL_OFF);
    }
    MonitorFindings(const MonitorFindings&) = delete;
    MonitorFindings& operator=(const MonitorFindings&) = delete;

    // True once `count` findings were made since the last reset.
    bool WaitFor(uint32_t count, HANDLE hStop)
    {
        // The event only says that something may have changed. Several findings can share one
        // signal, and a signal from before Reset can still be pending, so the count is read again
        // after every wake.
        for (;;) {
            if (m_count.load() >= count)
                return true;
            // In a round the stop event is set only after HoldHandlers has finished, and
            // HoldHandlers is the caller here, so the stop does not cut this wait short.
            if (WaitForSingleObject(m_hFinding.get(), kWaitMs) == WAIT_TIMEOUT ||
                WaitForSingleObject(hStop, 0) == WAIT_OBJECT_0)
                return false;
        }
    }
    void Reset() { m_count = 0; }

private:
    static void Observe(void* context, const wchar_t*, uint32_t, const wchar_t*, uint32_t, const wchar_t* text,
                        uint32_t)
    {
        auto* self = static_cast<MonitorFindings*>(context);
        if (text && wcsstr(text, L"!!! Found timeout thread")) {
            self->m_count.fetch_add(1);
            SetEvent(self->m_hFinding.get());
        }
    }
    std::atomic<uint32_t> m_count{0};
    unique_event m_hFinding{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
};

// After a failed start only wstrStartFailure is filled and everything else keeps its initial
// value, so that field has to be looked at first.
struct RoundResult {
    uint64_t ullInjected = 0;
    uint64_t ullHungWaits = 0;
    QxStandinTotals totals{};
    uint32_t uiViolations = 0;
    std::wstring wstrViolations;
    int64_t llOpenInterfaces = 0;
    int64_t llNodeGrowth = 0;
    std::wstring wstrStartFailure;
    bool bHoldAnswered = false;  // the monitor answered every held handler's event
};

class SoakRound {
public:
    SoakRound(uint64_t events, uint64_t seed) : m_ullEvents(events), m_ullSeed(seed) {}

    RoundResult Run()
    {
        RoundResult result;
        // Taken before the plug-in starts, so the growth reported at the end includes anything its
        // start created and its stop did not give back.
        const int64_t nodesBefore = MsgStandin_LiveNodes();
        HostStandinPlugin plugin{};
        result.wstrStartFailure = StartDemoPlugin(PluginBesideThisProgram(), plugin);
        if (!result.wstrStartFailure.empty())
            return result;
        // Points at a local variable. That holds because every thread that uses it is joined
        // before this function returns.
        m_pPlugin = &plugin;
        m_pObject = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
        QxStandin_SetGuardPages(0);
        QxStandin_SetDeliveryThreads(kSenders);
        HostStandin_AddPlugin(MakeInterfaceKey(DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE), ScanEvent, &m_scanner);
        HostStandin_AddPlugin(MakeInterfaceKey(DEMO_SCANNER_MODULE, kChurnInterface), ScanEvent, &m_scanner);
        // Installed before any thread starts, because the settings thread writes to the repository
        // at once and a reload may read from it.
        m_repository.Install();

        std::vector<std::thread> senders;
        for (uint32_t t = 0; t < kSenders; ++t)
            senders.emplace_back([this, t] { Send(t); });
        std::vector<std::thread> controls;
        controls.emplace_back([this] { ChurnRegistrations(); });
        controls.emplace_back([this] { SwitchHooking(); });
        controls.emplace_back([this] { InjectNeighbourFaults(); });
        controls.emplace_back([this] { HoldHandlers(); });
        controls.emplace_back([this] { ChangeSettings(); });
        controls.emplace_back([this] { ReloadSettings(); });

        // The host shuts down while the driver still sends, once the held handler has let go.
        const HANDLE points[] = {m_hShutdownPoint.get(), m_hHoldDone.get()};
        // Waits for both: enough events sent, and the held handlers finished. There is no time
        // limit, so every path in Send and HoldHandlers has to set its event in the end.
        WaitForMultipleObjects(2, points, TRUE, INFINITE);
        // The control threads call into the plug-in, so they are joined before it stops. The
        // senders keep going, and that is what puts the shut-down under load.
        SetEvent(m_hStopControls.get());
        for (std::thread& control : controls)
            control.join();
        StopDemoPlugin(plugin);
        // Set only after the stop, so the senders inject until the plug-in has really gone. The
        // ledger is read after they are joined and the driver is idle; earlier its numbers would
        // still be moving.
        m_bStopSenders = true;
        for (std::thread& sender : senders)
            sender.join();
        QxStandin_WaitIdle(kWaitMs);

        result.ullInjected = m_ullInjected.load();
        result.ullHungWaits = m_ullHungWaits.load();
        result.bHoldAnswered = m_bHoldAnswered.load();
        result.uiViolations = QxStandin_CheckLedger();
        result.wstrViolations = QxStandinDescribeViolations();
        QxStandin_GetTotals(&result.totals);
        result.llOpenInterfaces = HostStandin_OpenInterfaces();
        result.llNodeGrowth = MsgStandin_LiveNodes() - nodesBefore;
        return result;
    }

private:
    void Send(uint32_t index)
    {
        // Every thread of a round has its own sequence: senders add 0 to 7, the controls 100 to
        // 104. With seed 1 that is 31 to 38 and 131 to 135.
        std::mt19937_64 rng(m_ullSeed * 31 + index);
        uint32_t sinceWait = 0;
        uint64_t lastId = 0;
        while (!m_bStopSenders) {
            // The cap is checked before injecting, so several senders can pass it together and the
            // round ends slightly above its number. A sender that has not had a report accepted
            // yet stays on until it has, or until the stop.
            if (m_ullInjected.load() >= m_ullEvents) {
                SetEvent(m_hShutdownPoint.get());
                if (lastId)
                    break;  // the rest of the round is the shut-down's
            }
            const QxStandinEvent event = RandomEvent(rng);
            const uint64_t id = QxStandin_InjectEvent(&event);
            if (!id) {
                std::this_thread::yield();  // the flow is off: hooking is switched off or the plug-in stopped
                continue;
            }
            lastId = id;
            // fetch_add hands out each number once, so exactly one sender hits the nine-tenths
            // mark, 225000 of 250000. A round of one event has its mark at 0, which no count
            // equals; the cap above then sets the event.
            if (m_ullInjected.fetch_add(1) + 1 == m_ullEvents * 9 / 10)
                SetEvent(m_hShutdownPoint.get());
            // Waits for the newest report only. Across eight senders this keeps the load at a few
            // hundred open reports and does not let it grow without limit.
            if (++sinceWait == kInFlightWindow) {
                sinceWait = 0;
                QxStandinOutcome outcome{};
                if (!QxStandin_WaitEvent(id, QXSTANDIN_WAIT_RELEASED, kWaitMs, &outcome))
                    m_ullHungWaits.fetch_add(1);
            }
        }
    }

    // Sleeps between 0 and maxMs milliseconds and returns true to go on. It sleeps on the stop
    // event, so a stop ends the pause at once, and the event stays set for all control threads.
    bool Pace(std::mt19937_64& rng, uint32_t maxMs)
    {
        return WaitForSingleObject(m_hStopControls.get(), static_cast<DWORD>(rng() % (maxMs + 1))) == WAIT_TIMEOUT;
    }

    void ChurnRegistrations()
    {
        std::mt19937_64 rng(m_ullSeed * 31 + 100);
        while (Pace(rng, 2)) {
            const uint32_t eventId = kNotifyIds[rng() % std::size(kNotifyIds)];
            const uint32_t iface = rng() % 3 ? kChurnInterface : DEMO_SCANNER_INTERFACE;
            // One to three 32-bit ids built byte by byte. An id lands between 0 and 39 when its
            // three upper bytes are 0: the bytes 8, 0, 0, 0 are type 8. The others are large
            // numbers that match no type.
            std::vector<uint8_t> array(sizeof(uint32_t) * (1 + rng() % 3));
            for (uint8_t& byte : array)
                byte = static_cast<uint8_t>(rng() % 2 ? rng() % 40 : 0);
            const uint32_t functionId = rng() % 2 ? NOTIFY_ID_REGISTER_RAW_EVENTS : NOTIFY_ID_UNREGISTER_RAW_EVENTS;
            // The result is ignored, since removing something that was never registered is an
            // expected part of the churn.
            SoakRawRegistration(*m_pPlugin, m_pObject, functionId, eventId, RAW_EVENT_FORMAT_IDS, DEMO_SCANNER_MODULE,
                                iface, array);
        }
    }

    void SwitchHooking()
    {
        std::mt19937_64 rng(m_ullSeed * 31 + 101);
        while (Pace(rng, 20)) {
            uint8_t keepCache = static_cast<uint8_t>(rng() % 2);
            m_pPlugin->pfCallFunc(m_pObject, NOTIFY_ID_DISABLE_ON_ACCESS_SYSTEM_HOOK, &keepCache, nullptr);
            // A stop that comes while hooking is off leaves the loop here, with the flow still
            // switched off.
            if (!Pace(rng, 5))
                break;
            m_pPlugin->pfCallFunc(m_pObject, NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK, nullptr, nullptr);
        }
        // Runs on either way out of the loop. Hooking has to be on at the end, otherwise the
        // driver would refuse the senders' reports and the shut-down would not take place under
        // load.
        m_pPlugin->pfCallFunc(m_pObject, NOTIFY_ID_ENABLE_ON_ACCESS_SYSTEM_HOOK, nullptr, nullptr);
    }

    // The workers' weights and the queues' size change as the host's
    // configuration-change event delivers them.
    void ChangeSettings()
    {
        std::mt19937_64 rng(m_ullSeed * 31 + 103);
        while (Pace(rng, 30)) {
            const std::wstring weights = kWeights[rng() % std::size(kWeights)];
            const uint32_t size = kQueueSizes[rng() % std::size(kQueueSizes)];
            const std::wstring disabled = kDisabledTypes[rng() % std::size(kDisabledTypes)];
            // The repository gets the new values before the notice goes out, so a reload on the
            // other thread that reads the repository finds the values the message is about to
            // announce.
            m_repository.Set(kThreadPoolSetting, weights);
            m_repository.Set(kQueueSizeSetting, size);
            m_repository.Set(kDisabledTypesSetting, disabled);
            VESK_DataHandleWrapper message;
            MakeChangeMessage(
                {{kThreadPoolSetting, weights}, {kQueueSizeSetting, size}, {kDisabledTypesSetting, disabled}}, message);
            EventNotifyRecord record{};
            record.uiEventId = VESK_EVENT_ID_CONFIG_CHANGE;
            // The record only refers to the message's handle. The wrapper is local to this pass
            // and outlives the call below.
            record.hEvent = message.Handle();
            m_pPlugin->pfCallFunc(m_pObject, NOTIFY_ID_DISPATCH_EVENT, &record, nullptr);
        }
    }

    // The host's ready notice again: the whole configuration is loaded anew
    // (and the process table set up) while changes arrive on another thread.
    void ReloadSettings()
    {
        std::mt19937_64 rng(m_ullSeed * 31 + 104);
        while (Pace(rng, 60))
            m_pPlugin->pfCallFunc(m_pObject, NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr);
    }

    // A scanner or the event processor vanishes, fails or stalls for a while.
    void InjectNeighbourFaults()
    {
        std::mt19937_64 rng(m_ullSeed * 31 + 102);
        // Two scanners and the event processor. The scanner mode belongs to the shared
        // SoakScanner, so failing or stalling affects both scanners whichever key was drawn.
        const uint64_t keys[] = {MakeInterfaceKey(DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE),
                                 MakeInterfaceKey(DEMO_SCANNER_MODULE, kChurnInterface),
                                 MakeInterfaceKey(ID_INTERFACE_EVENT_PROCESSOR)};
        while (Pace(rng, 10)) {
            const uint64_t key = keys[rng() % std::size(keys)];
            switch (rng() % 3) {
                case 0:
                    HostStandin_SetAvailable(key, 0);
                    // The result of Pace is ignored on purpose inside the switch: even when the
                    // round is stopping, the fault must be taken back first. The loop condition
                    // notices the stop afterwards.
                    Pace(rng, 10);
                    HostStandin_SetAvailable(key, 1);
                    break;
                case 1:
                    HostStandin_SetFailure(key, NOTIFY_ID_DISPATCH_EVENT, VESK_E_INVALID_ARG);
                    m_scanner.mode = ScannerMode::Failing;
                    Pace(rng, 10);
                    HostStandin_SetFailure(key, NOTIFY_ID_DISPATCH_EVENT, 0);
                    break;
                default:
                    m_scanner.mode = ScannerMode::Stalling;
                    Pace(rng, 10);
                    break;
            }
            m_scanner.mode = ScannerMode::Verdicts;
        }
    }

    // Each held handler returns once the monitor has answered its event (the
    // monitor logs a finding for it); meanwhile new events keep arriving.
    void HoldHandlers()
    {
        m_findings.Reset();
        // Armed after the findings are cleared, so a finding counted from now on was made while
        // handlers could be held.
        m_scanner.nHoldsLeft = kHeldHandlers;
        const HANDLE done[] = {m_scanner.hHoldsDone.get(), m_hStopControls.get()};
        // Allows three full waits for three blocking events to arrive and be answered. It gives up
        // early only if the round is stopped.
        const bool allHeld = WaitForMultipleObjects(2, done, FALSE, 3 * kWaitMs) == WAIT_OBJECT_0;
        // Disarmed before the held ones are let go, so no further handler starts to wait if fewer
        // than three blocking events had come.
        m_scanner.nHoldsLeft = 0;
        SetEvent(m_scanner.hLetGo.get());
        // Both sides must agree: all three handlers saw their event answered while they still held
        // it, and the monitor logged at least one timeout.
        m_bHoldAnswered =
            allHeld && m_scanner.nHeldAnswered.load() == kHeldHandlers && m_findings.WaitFor(1, m_hStopControls.get());
        // Set whether or not the holds succeeded, because Run waits for it without a time limit.
        // The outcome travels in m_bHoldAnswered.
        SetEvent(m_hHoldDone.get());
    }

    const uint64_t m_ullEvents;
    const uint64_t m_ullSeed;
    HostStandinPlugin* m_pPlugin = nullptr;
    ICommonPluginInterface* m_pObject = nullptr;
    SoakScanner m_scanner;
    CConfigRepositoryStandin m_repository;
    std::atomic<uint64_t> m_ullInjected{0};
    std::atomic<uint64_t> m_ullHungWaits{0};
    std::atomic<bool> m_bStopSenders{false};
    std::atomic<bool> m_bHoldAnswered{false};
    MonitorFindings m_findings;
    unique_event m_hHoldDone{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    unique_event m_hShutdownPoint{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    unique_event m_hStopControls{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
};

TEST(SoakLoad, EveryReportBalancesUnderFaultsShutdownsAndRestarts)
{
    const SoakSize size = ReadSoakSize(20000);
    SCOPED_TRACE(SoakReplayNote(size));
    const auto start = std::chrono::steady_clock::now();
    QxStandinTotals sum{};
    uint64_t injected = 0;
    // Counts what was really injected, so a round that ended early is made up by the next. Each
    // round has its own seed: round 3 of seed 10 can be replayed as round 0 of seed 13, given the
    // same number of events.
    for (uint64_t round = 0; injected < size.ullCount; ++round) {
        // A count of 600000 gives rounds of about 250000, 250000 and 100000. The subtraction
        // cannot wrap, since the loop ends as soon as the injected number reaches the count.
        const uint64_t events = std::min(kRoundEvents, size.ullCount - injected);
        const RoundResult result = SoakRound(events, size.ullSeed + round).Run();
        // Has to be fatal: a round that did not start injects nothing, and the loop would never
        // reach its count.
        ASSERT_TRUE(result.wstrStartFailure.empty()) << "round " << round << ": " << Narrow(result.wstrStartFailure);
        EXPECT_EQ(result.uiViolations, 0u) << "round " << round << ":\n" << Narrow(result.wstrViolations);
        EXPECT_EQ(result.ullHungWaits, 0u) << "round " << round << ": a report was not released in time";
        EXPECT_TRUE(result.bHoldAnswered) << "round " << round << ": the monitor did not answer the held handlers";
        EXPECT_EQ(result.totals.ullOpen, 0u) << "round " << round;
        // Compared with the accepted reports and not the injected ones, because the driver refuses
        // reports while the flow is off.
        EXPECT_EQ(result.totals.ullReleased, result.totals.ullAccepted) << "round " << round;
        EXPECT_EQ(result.llOpenInterfaces, 0) << "round " << round << ": interfaces not released";
        EXPECT_EQ(result.llNodeGrowth, 0) << "round " << round << ": message nodes not destroyed";
        // The checks above let the round report all its findings; then the test stops, since a
        // later round would start from what this one left behind.
        if (HasFailure())
            return;
        injected += result.ullInjected;
        sum.ullInjected += result.totals.ullInjected;
        sum.ullAccepted += result.totals.ullAccepted;
        sum.ullRefused += result.totals.ullRefused;
        sum.ullAnswered += result.totals.ullAnswered;
        sum.ullReleased += result.totals.ullReleased;
        sum.ullDropped += result.totals.ullDropped;
    }

    // The last restart serves a blocking event as a fresh start would.
    const DemoRun run = RunDemo(PluginBesideThisProgram());
    EXPECT_TRUE(run.Passed()) << Narrow(run.wstrFailure) << Narrow(run.wstrViolations);

    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf(
        "soak load: seed %llu, %.1f s, injected %llu, accepted %llu, refused %llu, dropped %llu, "
        "answered %llu, released %llu\n",
        static_cast<unsigned long long>(size.ullSeed), seconds, static_cast<unsigned long long>(sum.ullInjected),
        static_cast<unsigned long long>(sum.ullAccepted), static_cast<unsigned long long>(sum.ullRefused),
        static_cast<unsigned long long>(sum.ullDropped), static_cast<unsigned long long>(sum.ullAnswered),
        static_cast<unsigned long long>(sum.ullReleased));
}

}  // namespace
