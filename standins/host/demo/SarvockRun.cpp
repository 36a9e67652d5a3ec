// Takes the plug-in through its life on the stand-in host and prints what the
// simulated driver got back for each event, then the ledger of reports.
// Exits 1 when a verdict or the ledger is wrong.
#include <windows.h>

#include <cstdio>

#include "DebugLogStandin.h"
#include "DemoScenario.h"
#include "SelfProtectionScene.h"

namespace {

std::wstring FolderOfThisProgram()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace

int wmain()
{
    const std::wstring folder = FolderOfThisProgram();
    const std::wstring logPath = folder + L"sarvock-run.log";
    DeleteFileW(logPath.c_str());
    LogStandin_SetFile(logPath.c_str());
    LogStandin_SetDefaultLevel(2);

    std::wprintf(
        L"Sarvock on a stand-in host. The kernel driver is simulated: its helper library is the\n"
        L"stand-in QxSysEvt.dll, which sends the events below and keeps a ledger of every report.\n\n");
    const DemoRun run = RunDemo(folder + L"Sarvock.dll");

    std::wprintf(L"  %-15ls %6ls  %-10ls %-44ls %-10ls %ls\n", L"process", L"pid", L"operation", L"target", L"verdict",
                 L"time");
    for (const DemoResult& result : run.results)
        std::wprintf(L"  %-15ls %6u  %-10ls %-44ls %-10ls %7.2f ms%ls\n", result.event.pwszProcess, result.event.uiPid,
                     result.event.pwszOperation, result.event.pwszTarget, result.wstrVerdict.c_str(),
                     result.dMilliseconds, result.bAsExpected ? L"" : L"   <-- expected another verdict");

    const QxStandinTotals& t = run.totals;
    std::wprintf(
        L"\nLedger: %llu sent, %llu taken by the plug-in, %llu refused, %llu answered, %llu released, "
        L"%llu open, %u violations; the scanner was asked %u times.\n",
        t.ullInjected, t.ullAccepted, t.ullRefused, t.ullAnswered, t.ullReleased, t.ullOpen, run.uiViolations,
        run.uiScannerCalls);
    if (!run.wstrViolations.empty())
        std::wprintf(L"%ls\n", run.wstrViolations.c_str());
    if (!run.wstrFailure.empty())
        std::wprintf(L"Stopped at: %ls\n", run.wstrFailure.c_str());

    std::wprintf(L"\nSelf-protection switched on; the driver reports which writes touch a protected item.\n");
    const SelfProtectionScene scene = RunSelfProtectionScene(folder + L"Sarvock.dll");
    for (const DemoResult* result : {&scene.denied, &scene.neighbour}) {
        if (!result->event.pwszProcess)
            continue;
        std::wprintf(L"  %-15ls %6u  %-10ls %-44ls %-10ls %7.2f ms%ls\n", result->event.pwszProcess,
                     result->event.uiPid, result->event.pwszOperation, result->event.pwszTarget,
                     result->wstrVerdict.c_str(), result->dMilliseconds,
                     result->bAsExpected ? L"" : L"   <-- expected another verdict");
    }
    std::wprintf(L"Violations announced to the event manager: %u; ledger violations: %u.\n", scene.uiAnnouncements,
                 scene.uiViolations);
    if (!scene.wstrViolations.empty())
        std::wprintf(L"%ls\n", scene.wstrViolations.c_str());
    if (!scene.wstrFailure.empty())
        std::wprintf(L"Stopped at: %ls\n", scene.wstrFailure.c_str());
    std::wprintf(L"The plug-in's log: %ls\n", logPath.c_str());

    const bool passed = run.Passed() && scene.Passed();
    std::wprintf(passed ? L"All verdicts and the ledger are right.\n" : L"FAILED\n");
    return passed ? 0 : 1;
}
