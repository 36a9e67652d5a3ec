/*
 * Puts one of two same-named programs on the trusted list, lets both start and write, and compares
 * the time each write was answered with the time the scanner saw it. The first step that fails
 * fills wstrFailure and the later sends are skipped, while the timing checks, the plug-in stop and
 * the ledger check still run. Passed() needs every event result, every timing flag and a violation
 * count of zero.
 */
#include "TrustedProcessScene.h"

#include "ConfigRepositoryStandin.h"

namespace {

constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;

// The two images differ only in their folder, so a plug-in that matched by file name alone would
// treat the neighbour as trusted too.
constexpr DemoEvent kStarts[] = {
    {L"explorer.exe", 2300, L"start", L"C:\\Tools\\backup.exe", true, L"allowed"},
    {L"explorer.exe", 3300, L"start", L"C:\\Users\\ana\\Downloads\\backup.exe", true, L"allowed"},
};
// Started above as 2400 (trusted) and 3400.
constexpr DemoEvent kTrustedWrite{L"backup.exe", 2400, L"write", L"C:\\Backup\\evil.exe", true, L"allowed"};
constexpr DemoEvent kNeighbourWrite{L"backup.exe", 3400, L"write", L"C:\\Users\\ana\\evil.exe", true, L"blocked"};

}  // namespace

bool TrustedProcessScene::Passed() const
{
    return wstrFailure.empty() && start.bAsExpected && neighbourStart.bAsExpected && trusted.bAsExpected &&
           neighbour.bAsExpected && bTrustedAnsweredFirst && bTrustedStillScanned && bNeighbourAnsweredAfter &&
           uiViolations == 0;
}

TrustedProcessScene RunTrustedProcessScene(const std::wstring& pluginPath)
{
    TrustedProcessScene scene;
    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    scene.wstrFailure = StartDemoPlugin(pluginPath, plugin, [&repository] {
        repository.Install();
        // Taken from the start event itself, so the listed path and the started image cannot drift
        // apart.
        repository.Set(kTrustedList, std::wstring(kStarts[0].pwszTarget));
        repository.Set(kSkippedList, std::wstring());
        repository.Set(kMsiSkipExtList, std::wstring());
    });
    QxStandinOutcome trusted{};
    QxStandinOutcome neighbour{};
    if (scene.wstrFailure.empty() &&
        (!SendDemoEvent(kStarts[0], scene.start) || !SendDemoEvent(kStarts[1], scene.neighbourStart)))
        scene.wstrFailure = L"a process start was not released";
    if (scene.wstrFailure.empty() && !SendDemoEvent(kTrustedWrite, scene.trusted, &trusted))
        scene.wstrFailure = L"the trusted process's write was not released";
    if (scene.wstrFailure.empty() && !SendDemoEvent(kNeighbourWrite, scene.neighbour, &neighbour))
        scene.wstrFailure = L"the neighbour's write was not released";
    uint64_t scanned = 0;
    scene.bTrustedStillScanned = DemoScannerCallsFor(kTrustedWrite.pwszTarget, &scanned) == 1;
    // Zero means that no answer was recorded. Without this test an unanswered write would lie
    // below any scan time and pass as answered first.
    scene.bTrustedAnsweredFirst = trusted.ullAnswerTime != 0 && trusted.ullAnswerTime < scanned;
    const bool neighbourScanned = DemoScannerCallsFor(kNeighbourWrite.pwszTarget, &scanned) == 1;
    // The variable is shared with the trusted write, so its value counts only if exactly one scan
    // of this path was found.
    scene.bNeighbourAnsweredAfter = neighbourScanned && neighbour.ullAnswerTime > scanned;
    StopDemoPlugin(plugin);
    scene.uiViolations = QxStandin_CheckLedger();
    scene.wstrViolations = QxStandinDescribeViolations();
    return scene;
}
