// Takes the plug-in through its life on the stand-in host and prints what the
// simulated driver got back for each event, then the ledger of reports; then
// three scenes: self-protection, a trusted process and installers.
// Exits 1 when a verdict, a scene's check or the ledger is wrong.
#include <windows.h>

#include <cstdio>

#include "DebugLogStandin.h"
#include "DemoScenario.h"
#include "InstallerScene.h"
#include "SelfProtectionScene.h"
#include "TrustedProcessScene.h"

namespace {

// Keeps the trailing backslash: "C:\Demo\SarvockRun.exe" gives "C:\Demo\", so file names can be
// appended directly. Without a backslash npos + 1 wraps to 0 and the result is empty, which makes
// those names relative.
std::wstring FolderOfThisProgram()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

// The column widths repeat those in Print; change both together or the table no longer lines up.
void PrintHeader()
{
    std::wprintf(L"  %-17ls %6ls  %-10ls %-40ls %-10ls %ls\n", L"process", L"pid", L"operation", L"target", L"verdict",
                 L"time");
}

void Print(const DemoResult& result)
{
    // A result without a process name was not filled from an event, so it gets no row.
    if (!result.event.pwszProcess)
        return;
    // The widths are minimums, not limits: a target longer than 40 characters is printed whole and
    // pushes the later columns to the right.
    std::wprintf(L"  %-17ls %6u  %-10ls %-40ls %-10ls %7.2f ms%ls\n", result.event.pwszProcess, result.event.uiPid,
                 result.event.pwszOperation, result.event.pwszTarget, result.wstrVerdict.c_str(), result.dMilliseconds,
                 result.bAsExpected ? L"" : L"   <-- expected another verdict");
}

// One line per check of a scene; false when it failed.
bool Check(const wchar_t* what, bool passed)
{
    // Both marks are four characters long, so the texts behind them line up. The callers drop the
    // return value; their own result comes from the scene's Passed.
    std::wprintf(L"  %ls %ls\n", passed ? L"yes:" : L"NO: ", what);
    return passed;
}

// The violation count is printed even when it is 0; the description and the failed step appear
// when there is something to tell.
void PrintEnd(const std::wstring& failure, uint32_t violations, const std::wstring& described)
{
    std::wprintf(L"Ledger violations: %u.\n", violations);
    if (!described.empty())
        std::wprintf(L"%ls\n", described.c_str());
    if (!failure.empty())
        std::wprintf(L"Stopped at: %ls\n", failure.c_str());
}

bool ShowSelfProtection(const std::wstring& plugin)
{
    std::wprintf(L"\nSelf-protection switched on; the driver reports which writes touch a protected item.\n");
    // The scene has run to its end, plug-in stopped included, before the first row is printed, so
    // the rows are a record and not live output.
    const SelfProtectionScene scene = RunSelfProtectionScene(plugin);
    PrintHeader();
    Print(scene.denied);
    Print(scene.neighbour);
    // An unreleased report has an empty verdict, which leaves nothing between the colon and the
    // full stop.
    std::wprintf(L"A rename from the log folder onto system_config.cfg: %ls.\n", scene.wstrRenameVerdict.c_str());
    std::wprintf(L"A boot-time rename of the product's folder, value name in lower case: %ls.\n",
                 scene.wstrPendingRenameVerdict.c_str());
    std::wprintf(L"Violations announced to the event manager: %u.\n", scene.uiAnnouncements);
    PrintEnd(scene.wstrFailure, scene.uiViolations, scene.wstrViolations);
    return scene.Passed();
}

bool ShowTrustedProcess(const std::wstring& plugin)
{
    // This title goes out before the scene starts, so it still tells which scene was running if
    // the plug-in brings the process down.
    std::wprintf(L"\nC:\\Tools\\backup.exe is configured as trusted; the scanner blocks any write of evil.exe.\n");
    const TrustedProcessScene scene = RunTrustedProcessScene(plugin);
    PrintHeader();
    Print(scene.start);
    Print(scene.neighbourStart);
    Print(scene.trusted);
    Print(scene.neighbour);
    Check(L"the trusted write was answered before the scanner saw it", scene.bTrustedAnsweredFirst);
    Check(L"the scanner still saw the trusted write", scene.bTrustedStillScanned);
    Check(L"the other backup.exe waited for the scanner", scene.bNeighbourAnsweredAfter);
    PrintEnd(scene.wstrFailure, scene.uiViolations, scene.wstrViolations);
    return scene.Passed();
}

bool ShowInstallers(const std::wstring& plugin)
{
    std::wprintf(
        L"\nInstallers: names beginning \"setup\" are configured; bigpackage.exe is 30 MB. \"not sent\" is\n"
        L"an event the driver kept back because its process is excluded.\n");
    const InstallerScene scene = RunInstallerScene(plugin);
    PrintHeader();
    // The list is shorter than the event tables when an event was not released; the step is then
    // named by PrintEnd.
    for (const DemoResult& result : scene.results)
        Print(result);
    // The flags start as false, so a check whose step was not reached also prints as NO.
    Check(L"setup_viewer.exe and its helper were excluded at the driver", scene.bTreeExcluded);
    Check(L"setup_unknown.exe, which nobody vouches for, was not", scene.bUnvouchedInspected);
    Check(L"the helper's exclusion was taken back when setup_viewer.exe ended", scene.bTreeRestored);
    Check(L"bigpackage.exe's timed task reached the task manager", scene.bTaskScheduled);
    Check(L"bigpackage.exe and its helper were excluded", scene.bTimedTreeExcluded);
    Check(L"both exclusions were taken back when the task fired", scene.bTimedTreeRestored);
    PrintEnd(scene.wstrFailure, scene.uiViolations, scene.wstrViolations);
    return scene.Passed();
}

}  // namespace

int wmain()
{
    const std::wstring folder = FolderOfThisProgram();
    // The plug-in is looked for beside this program, whatever the current directory is.
    const std::wstring plugin = folder + L"Sarvock.dll";
    const std::wstring logPath = folder + L"sarvock-run.log";
    // Removed before the log is pointed at it, so the file holds this run alone. The result is
    // ignored because a first run has nothing to delete.
    DeleteFileW(logPath.c_str());
    // Set before RunDemo loads the plug-in, so that loading and starting can be logged too.
    LogStandin_SetFile(logPath.c_str());
    LogStandin_SetDefaultLevel(2);

    std::wprintf(
        L"Sarvock on a stand-in host. The kernel driver is simulated: its helper library is the\n"
        L"stand-in QxSysEvt.dll, which sends the events below and keeps a ledger of every report.\n\n");
    // RunDemo returns after its own scenario; the scenes below get the same path and load the
    // plug-in again for themselves.
    const DemoRun run = RunDemo(plugin);
    PrintHeader();
    for (const DemoResult& result : run.results)
        Print(result);
    const QxStandinTotals& t = run.totals;
    // The totals are 64-bit and need %llu, while the violations and scanner calls are 32-bit and
    // need %u; a mismatch would shift the arguments that follow.
    std::wprintf(
        L"\nLedger: %llu sent, %llu taken by the plug-in, %llu refused, %llu answered, %llu released, "
        L"%llu open, %u violations; the scanner was asked %u times.\n",
        t.ullInjected, t.ullAccepted, t.ullRefused, t.ullAnswered, t.ullReleased, t.ullOpen, run.uiViolations,
        run.uiScannerCalls);
    if (!run.wstrViolations.empty())
        std::wprintf(L"%ls\n", run.wstrViolations.c_str());
    if (!run.wstrFailure.empty())
        std::wprintf(L"Stopped at: %ls\n", run.wstrFailure.c_str());

    // Each scene runs whatever the one before it gave.
    bool passed = run.Passed();
    // The call stands left of &&, so it is made even when passed is already false. With the
    // operands swapped, the first failure would skip the remaining scenes, and their output would
    // be missing.
    passed = ShowSelfProtection(plugin) && passed;
    passed = ShowTrustedProcess(plugin) && passed;
    passed = ShowInstallers(plugin) && passed;
    std::wprintf(L"\nThe plug-in's log: %ls\n", logPath.c_str());
    std::wprintf(passed ? L"All verdicts, checks and ledgers are right.\n" : L"FAILED\n");
    // One failure anywhere keeps passed false to the end, so a script can rely on the exit code
    // alone.
    return passed ? 0 : 1;
}
