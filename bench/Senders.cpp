#include "Senders.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "DemoScenario.h"

namespace {

constexpr uint32_t kReleaseWaitMs = 20000;
constexpr uint32_t kProcessTerminate = 9;  // the report's process operation of an exit

double TicksToMicroseconds(uint64_t ticks)
{
    static const double frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<double>(f.QuadPart);
    }();
    return 1e6 * static_cast<double>(ticks) / frequency;
}

uint64_t Now()
{
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    return static_cast<uint64_t>(now.QuadPart);
}

}  // namespace

QxStandinEvent FileOpenEvent(uint32_t pid, const wchar_t* path)
{
    return MakeDemoEvent({L"winword.exe", pid, L"open", path, true, L"allowed"});
}

QxStandinEvent ProcessEvent(uint32_t parentPid, uint32_t pid, const wchar_t* image, bool start)
{
    QxStandinEvent event = MakeDemoEvent({L"explorer.exe", parentPid, L"start", image, true, L"allowed"});
    event.report.process.ObjectProcId = pid;
    if (!start) {
        event.report.process.ulOperation = kProcessTerminate;
        event.report.ulEventFlags = 0;
    }
    return event;
}

SenderRun RunSenders(const StandinDriver& driver, uint32_t senders, uint64_t perSender, const EventMaker& make)
{
    driver.pfSetDeliveryThreads(senders);
    std::vector<std::vector<double>> answers(senders);
    std::atomic<uint64_t> lost{0};
    std::wstring firstLost;
    std::atomic_flag lostSeen = ATOMIC_FLAG_INIT;
    const uint64_t start = Now();
    std::vector<std::thread> threads;
    for (uint32_t s = 0; s < senders; ++s)
        threads.emplace_back([&, s] {
            std::wstring text;
            answers[s].reserve(perSender);
            for (uint64_t i = 0; i < perSender; ++i) {
                const QxStandinEvent event = make(s, i, text);
                const uint64_t id = driver.pfInjectEvent(&event);
                QxStandinOutcome outcome{};
                if (!id || !driver.pfWaitEvent(id, QXSTANDIN_WAIT_RELEASED, kReleaseWaitMs, &outcome)) {
                    if (lost.fetch_add(1) == 0 && !lostSeen.test_and_set())
                        firstLost = L"event type " + std::to_wstring(event.report.ulEventType) + L", flags " +
                                    std::to_wstring(event.report.ulEventFlags) + L", state " +
                                    std::to_wstring(outcome.uiState) + L", answers " +
                                    std::to_wstring(outcome.uiAnswerCount) + (id ? L"" : L", not injected");
                    continue;
                }
                if (outcome.ullAnswerTime && outcome.ullCallbackTime)
                    answers[s].push_back(TicksToMicroseconds(outcome.ullAnswerTime - outcome.ullCallbackTime));
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    SenderRun run;
    run.dSeconds = TicksToMicroseconds(Now() - start) / 1e6;
    run.ullEvents = senders * perSender - lost.load();
    run.ullLost = lost.load();
    run.wstrFirstLost = firstLost;
    for (const std::vector<double>& some : answers)
        run.vecAnswerUs.insert(run.vecAnswerUs.end(), some.begin(), some.end());
    driver.pfForgetFinished();
    return run;
}

double Percentile(std::vector<double> samples, double fraction)
{
    if (samples.empty())
        return 0;
    const size_t at = std::min(samples.size() - 1, static_cast<size_t>(fraction * static_cast<double>(samples.size())));
    std::nth_element(samples.begin(), samples.begin() + static_cast<ptrdiff_t>(at), samples.end());
    return samples[at];
}
