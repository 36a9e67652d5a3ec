// The benchmark: Sarvock.dll against a floor, on the stand-in host and the
// stand-in driver, log off. Prints each figure beside its limit and exits 1
// when one is missed, 2 when the run itself failed. With --smoke it runs a
// short version whose figures are printed and not judged.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DebugLogStandin.h"
#include "Measurements.h"

namespace {

void Register(const char* name, BenchContext& context, void (*measure)(BenchContext&))
{
    benchmark::RegisterBenchmark(name,
                                 [&context, measure](benchmark::State& state) {
                                     // A failure is reported at the end; the later figures are still taken.
                                     for (auto _ : state)
                                         if (context.bStarted || measure == MeasureResidentMemory)
                                             measure(context);
                                 })
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    std::vector<char*> args;
    bool smoke = false;
    const char* logPath = nullptr;  // --log=FILE: the plug-in's log at level 2, for a diagnosis
    for (int i = 0; i < argc; ++i) {
        if (std::strcmp(argv[i], "--smoke") == 0)
            smoke = true;
        else if (std::strncmp(argv[i], "--log=", 6) == 0)
            logPath = argv[i] + 6;
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());

    if (logPath) {
        const std::wstring path(logPath, logPath + std::strlen(logPath));
        LogStandin_SetFile(path.c_str());
        LogStandin_SetDefaultLevel(2);
    } else {
        LogStandin_SetDefaultLevel(0);  // log off
    }
    static BenchContext context;  // outlives the plug-in's threads at exit
    context.scale = smoke ? SmokeScale() : FullScale();

    Register("resident_memory", context, MeasureResidentMemory);
    Register("answer_time/one_sender", context, MeasureAnswerTimes);
    Register("events_a_second/eight_senders", context, MeasureEightSenders);
    Register("events_a_second/handler_waits_1ms", context, MeasureParallelWaits);
    Register("answer_time/known_processes", context, MeasureProcessCount);
    Register("growth/processes_starting_and_ending", context, MeasureGrowth);
    Register("allocations/file_event_of_known_process", context, MeasureAllocations);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Finish(context);

    const size_t missed = context.figures.Print();
    if (!context.wstrFailure.empty()) {
        std::wprintf(L"\nThe run failed: %ls\n", context.wstrFailure.c_str());
        return 2;
    }
    if (smoke || logPath) {
        std::wprintf(L"\nShort run: the figures are not judged.\n");
        return 0;
    }
    std::wprintf(missed ? L"\n%zu figure(s) missed their limit.\n" : L"\nEvery figure is within its limit.\n", missed);
    return missed ? 1 : 0;
}
