#pragma once
// The measurements, each of which adds its figures to the table. The plug-in
// and the floor run in the same process on their own copies of the stand-in
// driver, and a figure that compares them alternates between the two.
#include <memory>
#include <string>

#include "BenchHandler.h"
#include "Figures.h"
#include "FloorAdapter.h"
#include "PluginRig.h"

struct BenchScale {
    uint32_t uiLatencyRounds;
    uint32_t uiLatencyBatch;
    uint32_t uiRateRounds;
    uint32_t uiRatePerSender;
    uint32_t uiWaitPerSender;
    uint32_t uiScaleRounds;
    uint32_t uiScaleEvents;
    uint64_t ullGrowthEvents;
    uint32_t uiAllocationEvents;
};

BenchScale FullScale();
BenchScale SmokeScale();

struct BenchContext {
    BenchScale scale{};
    BenchHandler handler;
    CPluginRig rig;
    StandinDriver floorDriver;
    std::unique_ptr<CFloorAdapter> floor;
    CFigureTable figures;
    std::wstring wstrFailure;  // the first thing that went wrong, not a figure
    bool bStarted = false;     // the plug-in and the floor both run

    void Fail(const std::wstring& what)
    {
        if (wstrFailure.empty())
            wstrFailure = what;
    }
};

// Starts the floor, then the plug-in, and measures what the started plug-in adds.
void MeasureResidentMemory(BenchContext& context);
void MeasureAnswerTimes(BenchContext& context);
void MeasureEightSenders(BenchContext& context);
void MeasureParallelWaits(BenchContext& context);
void MeasureProcessCount(BenchContext& context);
void MeasureGrowth(BenchContext& context);
// Swaps the plug-in for the bench's counting build of it.
void MeasureAllocations(BenchContext& context);
// Stops everything and checks every ledger.
void Finish(BenchContext& context);
