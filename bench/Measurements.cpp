/*
 * Takes the bench's figures one after another on a shared BenchContext, which holds the plug-in's
 * rig, the floor, the handler and the results. MeasureResidentMemory has to run first: it starts
 * both sides and sets bStarted. The comparisons then send the same events to each side and form
 * the plug-in's limit from the floor's result, or from the plug-in's own under a lighter load.
 * MeasureAllocations stops the rig to run the counting build, so it comes after the measures that
 * need the rig. Finish stops what is left and checks the ledgers.
 */
#include "Measurements.h"

#include <windows.h>
#include <tlhelp32.h>

#include <atomic>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "DllAllocationCounter.h"
#include "DemoScenario.h"
#include "HostStandin.h"
#include "ModuleExport.h"
#include "ProcessMemory.h"
#include "Senders.h"
#include "UniqueHandle.h"

namespace {

// The pid groups must not overlap, as ending one group's processes would end another's. The scale
// group reaches 20999 with its 1,000 processes and the busy group 26199 with its 1,200.
constexpr uint32_t kKnownPid = 4100;
constexpr uint32_t kParentPid = 2300;
constexpr uint32_t kFirstScalePid = 20000;
constexpr uint32_t kFirstBusyPid = 25000;
constexpr uint32_t kWarmEvents = 1000;

std::wstring Number(uint64_t n)
{
    return std::to_wstring(n);
}

std::wstring Fixed(double value)
{
    wchar_t text[32] = {};
    _snwprintf_s(text, _countof(text), _TRUNCATE, L"%.1f", value);
    return text;
}

// Every sender opens files of its own: same-file hand-over has nothing to hold.
QxStandinEvent OwnFile(uint32_t pid, uint32_t sender, uint64_t index, std::wstring& text)
{
    // The hand-over compares the file's name, not its folder.
    text = L"C:\\Bench\\s" + Number(sender) + L"\\s" + Number(sender) + L"-file" + Number(index % 32) + L".docx";
    // Sender 3 at index 70 opens C:\Bench\s3\s3-file6.docx, as 70 % 32 is 6. The name is built in
    // the caller's string, so it still exists when this function has returned.
    return FileOpenEvent(pid, text.c_str());
}

// Warm must have announced this process on the same driver first, or the events would come from an
// unknown one.
EventMaker KnownProcessFiles()
{
    return [](uint32_t sender, uint64_t index, std::wstring& text) { return OwnFile(kKnownPid, sender, index, text); };
}

std::wstring ToolImage(uint64_t pid)
{
    return L"C:\\Program Files\\Bench\\tool" + Number(pid) + L".exe";
}

// The system information knows a process from before its start event until
// after its end event, as the platform's does.
bool StartProcesses(const StandinDriver& driver, uint32_t first, uint32_t count, bool start)
{
    if (start)
        for (uint32_t pid = first; pid < first + count; ++pid)
            HostStandin_SetProcess(pid, kParentPid, ToolImage(pid).c_str());
    const SenderRun run = RunSenders(driver, 1, count, [&](uint32_t, uint64_t i, std::wstring& text) {
        text = ToolImage(first + i);
        return ProcessEvent(kParentPid, first + static_cast<uint32_t>(i), text.c_str(), start);
    });
    if (!start)
        for (uint32_t pid = first; pid < first + count; ++pid)
            HostStandin_SetProcess(pid, 0, nullptr);
    // The processes are removed above even when events were lost, so a failed round leaves none
    // behind in the system information.
    return run.ullLost == 0;
}

// Announces the known process and then sends it file events, so that one-time work such as first
// allocations is done before a measure begins. Both sides and the counting build get the same
// warm-up.
bool Warm(BenchContext& context, const StandinDriver& driver)
{
    if (!StartProcesses(driver, kKnownPid, 1, true))
        return false;
    return RunSenders(driver, 1, kWarmEvents, KnownProcessFiles()).ullLost == 0;
}

// Notes the loss and lets the measure go on: its figure is still added, but the noted failure
// makes the whole run end as failed.
void Lost(BenchContext& context, const SenderRun& run, const wchar_t* where)
{
    if (run.ullLost)
        context.Fail(std::wstring(where) + L": " + Number(run.ullLost) + L" events not released; the first: " +
                     run.wstrFirstLost);
}

uint32_t ThreadsOfThisProcess()
{
    // A thread snapshot covers the whole system whatever pid is passed, so the owner has to be
    // compared below.
    const unique_kernel_handle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is filled in beforehand.
    entry.dwSize = sizeof entry;
    uint32_t count = 0;
    if (!snapshot || !Thread32First(snapshot.get(), &entry))
        return 0;
    do
        count += entry.th32OwnerProcessID == GetCurrentProcessId() ? 1 : 0;
    while (Thread32Next(snapshot.get(), &entry));
    return count;
}

// What one idle thread adds to the working set on this system, from
// `count` threads that do nothing but wait: the plug-in's share of its
// figure that comes with the number of its threads alone.
double WorkingSetPerThread(uint32_t count)
{
    // Manual reset, so that one SetEvent releases all the threads and not just the first.
    const unique_event release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    std::atomic<uint32_t> started{0};
    struct Idle {
        HANDLE hRelease;
        std::atomic<uint32_t>* pStarted;
    } idle{release.get(), &started};
    const ProcessMemory before = ProcessMemory::Now();
    std::vector<unique_kernel_handle> threads;
    for (uint32_t i = 0; i < count; ++i)
        threads.emplace_back(CreateThread(
            nullptr, 0,
            [](void* context) -> DWORD {
                auto& self = *static_cast<Idle*>(context);
                self.pStarted->fetch_add(1);
                WaitForSingleObject(self.hRelease, INFINITE);
                return 0;
            },
            &idle, 0, nullptr));
    // The working set is read once every thread has run, because a thread that has not run yet has
    // not touched its stack.
    while (started.load() < count)
        SwitchToThread();
    const ProcessMemory after = ProcessMemory::Now();
    SetEvent(release.get());
    // The threads use idle and the event, which end with this function, so they must be gone
    // before it returns.
    for (const unique_kernel_handle& thread : threads)
        WaitForSingleObject(thread.get(), INFINITE);
    // The unsigned difference is cast to a signed one, so a working set that shrank gives a
    // negative number and not a huge one. The count must not be 0.
    return MiB(static_cast<int64_t>(after.ullWorkingSet - before.ullWorkingSet)) / count;
}

}  // namespace

// Short rounds, many of them: on a shared machine the load changes within
// seconds, and the plug-in and the floor then take it alike.
BenchScale FullScale()
{
    // The values are matched to the fields of BenchScale by position, so a field added there has
    // to be added at the same place here and in SmokeScale.
    return {100, 50, 12, 250, 300, 10, 500, 1000000, 2000};
}

BenchScale SmokeScale()
{
    return {2, 50, 2, 50, 20, 1, 100, 20000, 200};
}

void MeasureResidentMemory(BenchContext& context)
{
    std::wstring failure;
    if (!context.floorDriver.Load(FolderOfThisProgram() + L"floor\\QxSysEvt.dll", failure))
        return context.Fail(failure);
    // Two separate modules have two sets of globals. If both names led to one module, the floor
    // and the plug-in would share the driver's state and neither could be measured alone.
    if (context.floorDriver.hModule == GetModuleHandleW((FolderOfThisProgram() + L"QxSysEvt.dll").c_str()))
        return context.Fail(L"the floor's copy of the stand-in driver is the plug-in's");
    context.floorDriver.pfReset();
    context.floorDriver.pfSetGuardPages(0);
    // Taken before the baseline below, so that these threads do not count as the plug-in's.
    const double perThread = WorkingSetPerThread(16);
    const uint32_t threadsBefore = ThreadsOfThisProcess();
    // The floor's driver is already loaded here and its workers start after the second reading, so
    // neither is charged to the plug-in.
    const ProcessMemory before = ProcessMemory::Now();
    failure = context.rig.Start(FolderOfThisProgram() + L"Sarvock.dll", context.handler);
    if (!failure.empty())
        return context.Fail(L"the plug-in did not start: " + failure);
    if (!Warm(context, context.rig.Driver()))
        return context.Fail(L"the plug-in lost warm-up events");
    const ProcessMemory after = ProcessMemory::Now();
    const uint32_t threadsAdded = ThreadsOfThisProcess() - threadsBefore;
    const double added = MiB(static_cast<int64_t>(after.ullWorkingSet - before.ullWorkingSet));
    context.figures.Add({L"resident memory the started plug-in adds, default weights", L"MiB", added, 32, Bound::AtMost,
                         L"working set after start and " + Number(kWarmEvents) + L" events; private bytes +" +
                             Fixed(MiB(static_cast<int64_t>(after.ullPrivate - before.ullPrivate))) + L" MiB; " +
                             Number(threadsAdded) + L" threads, an idle one " + Fixed(perThread) + L" MiB here",
                         true});

    // The floor starts after the plug-in's measure and before any comparison.
    context.floor = std::make_unique<CFloorAdapter>(context.floorDriver, HostStandin_Table(), BenchHandlerKey());
    if (!context.floor->Start())
        return context.Fail(L"the floor did not start");
    if (!Warm(context, context.floorDriver))
        return context.Fail(L"the floor lost warm-up events");
    // Set last, when both sides have started and come through their warm-up. While it is false the
    // benchmark's later measures are skipped.
    context.bStarted = true;
}

void MeasureAnswerTimes(BenchContext& context)
{
    std::vector<double> plugin, floor;
    for (uint32_t round = 0; round < context.scale.uiLatencyRounds; ++round) {
        for (int side = 0; side < 2; ++side) {
            // The two sides swap places each round: in round 0 the plug-in goes first, in round 1
            // the floor does. A load that rises or falls during the run then favours neither.
            const bool pluginTurn = (round + side) % 2 == 0;
            const SenderRun run = RunSenders(pluginTurn ? context.rig.Driver() : context.floorDriver, 1,
                                             context.scale.uiLatencyBatch, KnownProcessFiles());
            Lost(context, run, L"answer times");
            auto& into = pluginTurn ? plugin : floor;
            // The single answers of all rounds are pooled, so the percentiles are taken over
            // events and not over rounds.
            into.insert(into.end(), run.vecAnswerUs.begin(), run.vecAnswerUs.end());
        }
    }
    const double floorMedian = Percentile(floor, 0.5), floorP99 = Percentile(floor, 0.99);
    // The limit moves with the machine: a floor median of 20 us allows the plug-in 25 us. Without
    // answers from both sides the figure is marked as not measured, which counts as a miss.
    context.figures.Add({L"blocking file event, callback to answer, one sender: median", L"us", Percentile(plugin, 0.5),
                         1.25 * floorMedian, Bound::AtMost,
                         L"1.25 x floor " + Fixed(floorMedian) + L" us; " + Number(plugin.size()) + L" events each",
                         !plugin.empty() && !floor.empty()});
    context.figures.Add({L"the same, 99th percentile", L"us", Percentile(plugin, 0.99), 2 * floorP99, Bound::AtMost,
                         L"2 x floor " + Fixed(floorP99) + L" us", !plugin.empty() && !floor.empty()});
}

// Keeps one rate per round and compares the medians, so a single disturbed round does not decide
// the figure. A floor of 100,000 events a second asks at least 80,000 of the plug-in.
void MeasureEightSenders(BenchContext& context)
{
    std::vector<double> plugin, floor;
    for (uint32_t round = 0; round < context.scale.uiRateRounds; ++round)
        for (int side = 0; side < 2; ++side) {
            const bool pluginTurn = (round + side) % 2 == 0;
            const SenderRun run = RunSenders(pluginTurn ? context.rig.Driver() : context.floorDriver, 8,
                                             context.scale.uiRatePerSender, KnownProcessFiles());
            Lost(context, run, L"eight senders");
            (pluginTurn ? plugin : floor).push_back(run.EventsPerSecond());
        }
    const double floorRate = Percentile(floor, 0.5);
    context.figures.Add({L"events a second, eight senders", L"/s", Percentile(plugin, 0.5), 0.8 * floorRate,
                         Bound::AtLeast, L"0.8 x floor " + Fixed(floorRate) + L"/s, median of rounds",
                         !plugin.empty() && !floor.empty()});
}

// Shows whether events are handled side by side. If the plug-in took them one at a time, the
// handler's wait would hold eight senders to about the rate of one; the limit asks for five times
// that rate.
void MeasureParallelWaits(BenchContext& context)
{
    context.handler.uiWaitMs = 1;
    std::vector<double> one, eight;
    for (uint32_t round = 0; round < 2; ++round) {
        const SenderRun single =
            RunSenders(context.rig.Driver(), 1, context.scale.uiWaitPerSender, KnownProcessFiles());
        // One sender's rate is measured and not assumed to be 1,000 a second, because Sleep(1) can
        // last longer than 1 ms, depending on the system timer.
        const SenderRun many = RunSenders(context.rig.Driver(), 8, context.scale.uiWaitPerSender, KnownProcessFiles());
        Lost(context, single, L"1 ms handler, one sender");
        Lost(context, many, L"1 ms handler, eight senders");
        one.push_back(single.EventsPerSecond());
        eight.push_back(many.EventsPerSecond());
    }
    // The handler is shared with the measures that follow, the counting build's included, so the
    // wait must not stay on.
    context.handler.uiWaitMs = 0;
    const double oneRate = Percentile(one, 0.5);
    // A single sender at 500 a second sets the limit at 2,500. A rate of 0 would set a limit of 0
    // that anything meets, so the figure then counts as not measured.
    context.figures.Add({L"events a second, handler waits 1 ms, eight senders, own files", L"/s",
                         Percentile(eight, 0.5), 5 * oneRate, Bound::AtLeast,
                         L"5 x one sender's " + Fixed(oneRate) + L"/s", oneRate > 0});
}

namespace {

// The configured lists that a file event of a known process may be looked up
// in, by the host's configuration ids, and the entry each list is filled with.
struct ListSetting {
    ConfigId id;
    const wchar_t* pwszEntry;  // with the entry's number after it
    const wchar_t* pwszSuffix;
};

constexpr ListSetting kListSettings[] = {
    {0x02820008, L"C:\\Program Files\\Trusted\\trusted", L".exe"},     // trusted processes
    {0x02820009, L"C:\\Program Files\\Skipped\\skipped", L".exe"},     // skipped processes
    {0x0282000A, L".skip", L""},                                       // extensions an MSI installer skips
    {0x0282001C, L"setup", L".exe"},                                   // non-MSI installers skipped
    {0x0282001D, L"installer", L""},                                   // their generic names
    {0x0282001E, L"blocked", L".exe"},                                 // installers never trusted
    {0x05720005, L"C:\\Program Files\\Protected\\*\\guard", L".exe"},  // protected processes
};
constexpr ConfigId kProtectionByConfiguration = 0x05710006;

// Every list with `entries` entries that none of the bench's processes matches.
// The change answers with its self-protection step, which it does not name:
// only a change that did not reach the plug-in counts as failed.
bool SetLists(BenchContext& context, uint32_t entries)
{
    std::map<ConfigId, ConfigStandinValue> changes{{kProtectionByConfiguration, true}};
    for (const ListSetting& list : kListSettings) {
        std::wstring text;
        // Two entries of the setup list become "setup0.exe;setup1.exe". With 0 entries the loop
        // adds nothing and each list is sent empty.
        for (uint32_t i = 0; i < entries; ++i)
            text += (i ? L";" : L"") + std::wstring(list.pwszEntry) + Number(i) + list.pwszSuffix;
        changes[list.id] = text;
    }
    return context.rig.ChangeConfiguration(changes) != VESK_E_NOT_INITIALIZED;
}

}  // namespace

// Compares the median answer with 10 known processes and short lists against 1,000 processes and
// long lists, both on the plug-in. A lookup that walks through the processes or the entries one by
// one would show up as a slower second median.
void MeasureProcessCount(BenchContext& context)
{
    const StandinDriver& driver = context.rig.Driver();
    constexpr uint32_t kFew = 10, kMany = 1000, kFewEntries = 10, kManyEntries = 200;
    if (!StartProcesses(driver, kFirstScalePid, kFew, true))
        return context.Fail(L"process starts lost");
    // The file events come from the known processes in turn.
    auto files = [](uint32_t known) {
        // The number is captured by value because the maker outlives the call that creates it.
        // With 10 known processes, index 23 comes from pid 20003.
        return [known](uint32_t sender, uint64_t index, std::wstring& text) {
            return OwnFile(kFirstScalePid + static_cast<uint32_t>(index % known), sender, index, text);
        };
    };
    std::vector<double> few, many;
    for (uint32_t round = 0; round < context.scale.uiScaleRounds; ++round) {
        if (!SetLists(context, kFewEntries))
            return context.Fail(L"the lists of " + Number(kFewEntries) + L" were not sent");
        const SenderRun withFew = RunSenders(driver, 1, context.scale.uiScaleEvents, files(kFew));
        // The lists and the other 990 processes are brought in after the small run and before the
        // large one, so neither change falls within a timed run.
        if (!SetLists(context, kManyEntries))
            return context.Fail(L"the lists of " + Number(kManyEntries) + L" were not sent");
        if (!StartProcesses(driver, kFirstScalePid + kFew, kMany - kFew, true))
            return context.Fail(L"process starts lost");
        const SenderRun withMany = RunSenders(driver, 1, context.scale.uiScaleEvents, files(kMany));
        // Ends those 990 again, so that the next round's small run really has 10 of the group. The
        // first 10 stay known across the rounds.
        if (!StartProcesses(driver, kFirstScalePid + kFew, kMany - kFew, false))
            return context.Fail(L"process ends lost");
        Lost(context, withFew, L"10 processes");
        Lost(context, withMany, L"1,000 processes");
        few.insert(few.end(), withFew.vecAnswerUs.begin(), withFew.vecAnswerUs.end());
        many.insert(many.end(), withMany.vecAnswerUs.begin(), withMany.vecAnswerUs.end());
    }
    // Empties the lists and ends the first 10 processes, so that the later measures do not carry
    // this load.
    SetLists(context, 0);
    StartProcesses(driver, kFirstScalePid, kFew, false);
    // A median of 30 us in the small runs allows 36 us in the large ones.
    const double fewMedian = Percentile(few, 0.5);
    context.figures.Add({L"file event, 1,000 known processes, 200 entries a list (median answer)", L"us",
                         Percentile(many, 0.5), 1.2 * fewMedian, Bound::AtMost,
                         L"1.2 x that with 10 and 10: " + Fixed(fewMedian) + L" us", !few.empty() && !many.empty()});
}

namespace {

// Blocking and notice file events, process starts and ends and registry notices, from `pids` distinct processes with
// images of their own.
std::wstring BusyImage(uint32_t pid)
{
    // Used both for the system information and for the start and end events, so the two agree on a
    // process's image.
    return L"C:\\Program Files\\Bench\\busy" + Number(pid) + L".exe";
}

// Picks the kind of event from the index alone, so each run of four indexes holds a blocking file
// event, a process event, a registry notice and a file notice.
QxStandinEvent MixedEvent(uint32_t sender, uint64_t index, std::wstring& text, uint32_t pids)
{
    // Eight senders walk through separate pids, as 1,200 is a multiple of 8. Sender 0 takes
    // offsets 0, 8, 16 and so on, and is back at 0 after 150 events.
    const uint32_t pid = kFirstBusyPid + static_cast<uint32_t>((index * 8 + sender) % pids);
    switch (index % 4) {
        case 0:
            return OwnFile(pid, sender, index, text);
        case 1: {
            text = BusyImage(pid);
            // Index 1 is a start and index 5 an end, of different processes. The same one gets its
            // turn later: for sender 0, index 301 gives offset 2408 % 1200 = 8 as index 1 did, and
            // 301 / 4 = 75 is odd, so it ends there.
            return ProcessEvent(kParentPid, pid, text.c_str(), (index / 4) % 2 == 0);
        }
        case 2: {
            text = L"\\REGISTRY\\MACHINE\\SOFTWARE\\Bench\\k" + Number(index % 64);
            QxStandinEvent event = MakeDemoEvent({L"bench.exe", pid, L"set value", text.c_str(), false, L""});
            return event;
        }
        default: {
            QxStandinEvent event = OwnFile(pid, sender, index, text);
            event.report.ulEventFlags = 0;  // a notice: nobody waits
            return event;
        }
    }
}

}  // namespace

// Reads the private bytes before and after a long mixed run. The warm-up lets caches fill first,
// so what is left in the difference is memory that keeps growing with the number of events.
void MeasureGrowth(BenchContext& context)
{
    const StandinDriver& driver = context.rig.Driver();
    constexpr uint32_t kBusyProcesses = 1200;  // more than the busy-process cache holds
    constexpr uint64_t kChunk = 10000;         // events a sender sends between two clean-ups of the records
    const uint64_t perSender = context.scale.ullGrowthEvents / 8;
    // A short run may have fewer events a sender than one chunk: 20,000 events in all are 2,500
    // each, and the chunk shrinks to that.
    const uint64_t chunk = std::min(kChunk, perSender);
    for (uint32_t i = 0; i < kBusyProcesses; ++i) {
        const uint32_t pid = kFirstBusyPid + i;
        // The entries stay for the whole measure, although end events pass in between, because the
        // same pids start again later.
        HostStandin_SetProcess(pid, kParentPid, BusyImage(pid).c_str());
    }
    auto mixed = [&](uint64_t from, uint64_t count) {
        // The offset carries the sequence on from chunk to chunk. Restarting at 0 would repeat the
        // same events and break the alternation of starts and ends.
        return RunSenders(driver, 8, count, [from](uint32_t s, uint64_t i, std::wstring& text) {
            return MixedEvent(s, from + i, text, kBusyProcesses);
        });
    };
    // Warm-up: one chunk as large as the measured ones, so that the rings go
    // round, the busy-process cache fills, and the stand-ins' own records
    // reach the size they keep coming back to.
    Lost(context, mixed(0, chunk), L"growth warm-up");
    // The records are cleared before both readings, so that they weigh equally little in each.
    HostStandin_ForgetDeliveries();
    const ProcessMemory before = ProcessMemory::Now();
    for (uint64_t done = 0; done < perSender; done += chunk) {
        // With 125,000 events a sender there are twelve chunks of 10,000, and the last one is cut
        // to 5,000.
        Lost(context, mixed(chunk + done, std::min(chunk, perSender - done)), L"growth");
        HostStandin_ForgetDeliveries();  // the host's records are not the plug-in's
    }
    const ProcessMemory after = ProcessMemory::Now();
    for (uint32_t i = 0; i < kBusyProcesses; ++i)
        HostStandin_SetProcess(kFirstBusyPid + i, 0, nullptr);
    const uint64_t events = perSender * 8;
    context.figures.Add(
        {L"growth over " + Number(events) + L" events, processes starting and ending", L"MiB",
         MiB(static_cast<int64_t>(after.ullPrivate) - static_cast<int64_t>(before.ullPrivate)), 1, Bound::AtMost,
         L"private bytes, after a warm-up of " + Number(chunk * 8) + L" events; working set " +
             Fixed(MiB(static_cast<int64_t>(after.ullWorkingSet) - static_cast<int64_t>(before.ullWorkingSet))) +
             L" MiB",
         true});
}

// Counts what the plug-in allocates through operator new for file events, using the build that
// exports counters. The figure covers all of that DLL's threads and not just the one that handles
// the event.
void MeasureAllocations(BenchContext& context)
{
    // The measured plug-in stops before the counting build starts, so the two do not run at the
    // same time. Nothing after this may send events through the rig.
    context.rig.Stop();
    CPluginRig counted;
    const std::wstring failure = counted.Start(FolderOfThisProgram() + L"counted\\Sarvock.dll", context.handler);
    if (!failure.empty())
        return context.Fail(L"the counting build did not start: " + failure);
    const auto count = ModuleExport<PFN_SarvockBench_AllocationCount>(counted.Module(), "SarvockBench_AllocationCount");
    const auto record =
        ModuleExport<PFN_SarvockBench_SetSiteRecording>(counted.Module(), "SarvockBench_SetSiteRecording");
    const auto sites = ModuleExport<PFN_SarvockBench_Sites>(counted.Module(), "SarvockBench_Sites");
    if (!count || !record || !sites)
        return context.Fail(L"the counting build has no counter");
    // Must come before the first reading, so that the allocations made for a new process are not
    // charged to the events.
    if (!Warm(context, counted.Driver()))
        return context.Fail(L"the counting build lost warm-up events");

    const uint32_t events = context.scale.uiAllocationEvents;
    const uint64_t first = count();
    const SenderRun run = RunSenders(counted.Driver(), 1, events, KnownProcessFiles());
    const uint64_t allocations = count() - first;
    Lost(context, run, L"allocations");
    // With a limit of 0 a single allocation is a miss: 1 in 2,000 events is 0.0005 an event.
    context.figures.Add({L"plug-in's own heap allocations, file event of a known process", L"/event",
                         static_cast<double>(allocations) / events, 0, Bound::AtMost,
                         Number(allocations) + L" in " + Number(events) + L" events; " + Number(count()) +
                             L" since the counting build loaded",
                         true});

    // The profile: where they come from, as offsets into the DLL.
    record(1);
    RunSenders(counted.Driver(), 1, 100, KnownProcessFiles());
    record(0);
    AllocationSite top[12] = {};
    const uint32_t found = sites(top, 12);
    std::wprintf(L"\nAllocation sites of 100 file events (Sarvock.dll offsets, innermost first):\n");
    for (uint32_t i = 0; i < found && i < 12; ++i) {
        std::wprintf(L"  %6llu x", static_cast<unsigned long long>(top[i].ullCount));
        for (uint32_t f = 0; f < top[i].uiDepth; ++f)
            std::wprintf(L" %llx", static_cast<unsigned long long>(top[i].ullFrames[f]));
        std::wprintf(L"\n");
    }
    std::wstring violations;
    if (counted.Driver().CheckLedger(violations))
        context.Fail(L"the counting build's ledger: " + violations);
    counted.Stop();
}

// Runs after the measures whether or not they succeeded, so each side may be missing, never
// started or already stopped.
void Finish(BenchContext& context)
{
    if (context.floor)
        context.floor->Stop();
    // Read before Stop, which may change what the rig reports. A loaded driver is enough, so a rig
    // whose start failed halfway has its ledger checked too.
    const bool pluginRan = context.rig.Started() || context.rig.Driver().hModule;
    context.rig.Stop();
    std::wstring violations;
    // The ledgers are read after both sides have stopped, when the reports still queued have been
    // worked off.
    if (pluginRan && context.rig.Driver().CheckLedger(violations))
        context.Fail(L"the plug-in's ledger: " + violations);
    if (context.floorDriver.hModule && context.floorDriver.CheckLedger(violations))
        context.Fail(L"the floor's ledger: " + violations);
}
