/*
 * Plays three installer trees against the plug-in and records, after each turn, which processes
 * the driver holds as excluded. RunInstallerScene starts the plug-in with Prepare as its host
 * hook, so configuration and neighbours are in place before loading. NamedInstaller and
 * TimedInstaller then send fixed event tables through Run, which gathers the results and any
 * failure in the scene. The neighbours hold back news of exception list changes until Announce, so
 * a restored tree is checked after that call.
 */
#include "InstallerScene.h"

#include "ConfigRepositoryStandin.h"
#include "SceneNeighbours.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

constexpr ConfigId kTrustedList = 0x02820008;
constexpr ConfigId kSkippedList = 0x02820009;
constexpr ConfigId kMsiSkipExtList = 0x0282000A;
constexpr ConfigId kInstallerNames = 0x0282001C;
constexpr ConfigId kInstallerGenericNames = 0x0282001D;

// 30 << 20 is 31,457,280, which fits 32 bits before it is widened.
constexpr uint64_t kExtendedInstallerBytes = 30u << 20;  // large enough to count as an installer by itself

// Pids: a start by N makes N + 100.
constexpr DemoEvent kNamedTree[] = {
    {L"explorer.exe", 2300, L"start", L"C:\\Installers\\setup_viewer.exe", true, L"allowed"},
    {L"setup_viewer.exe", 2400, L"start", L"C:\\Windows\\Temp\\unpack.exe", true, L"allowed"},
    {L"unpack.exe", 2500, L"write", L"C:\\Windows\\Temp\\Viewer\\evil.exe", true, L"not sent"},
};
// 3300 starts 3400, whose write must come back blocked; an exclusion of 3400 would turn that into
// "not sent".
constexpr DemoEvent kUnvouched[] = {
    {L"explorer.exe", 3300, L"start", L"C:\\Installers\\setup_unknown.exe", true, L"allowed"},
    {L"setup_unknown.exe", 3400, L"write", L"C:\\Installers\\Unknown\\evil.exe", true, L"blocked"},
};
// Sent by 2300, this names 2300 + 100 = 2400 as ended. The helper 2500 gets no end of its own, so
// its return to inspection has to follow from its parent's end.
constexpr DemoEvent kNamedEnd{L"explorer.exe", 2300, L"end", L"C:\\Installers\\setup_viewer.exe", false, L"not asked"};
constexpr DemoEvent kHelperAfterEnd{L"unpack.exe", 2500,      L"write", L"C:\\Windows\\Temp\\Viewer\\evil.exe",
                                    true,          L"blocked"};
constexpr DemoEvent kTimedTree[] = {
    {L"explorer.exe", 4300, L"start", L"C:\\Installers\\bigpackage.exe", true, L"allowed"},
    {L"bigpackage.exe", 4400, L"start", L"C:\\Windows\\Temp\\payload.exe", true, L"allowed"},
    {L"payload.exe", 4500, L"write", L"C:\\Windows\\Temp\\Payload\\evil.exe", true, L"not sent"},
    {L"bigpackage.exe", 4400, L"write", L"C:\\Installers\\Big\\evil.exe", true, L"not sent"},
};
// The two writes of the timed tree again. No end event comes between, so the changed verdict has
// to come from the fired task.
constexpr DemoEvent kTimedAfterTask[] = {
    {L"payload.exe", 4500, L"write", L"C:\\Windows\\Temp\\Payload\\evil.exe", true, L"blocked"},
    {L"bigpackage.exe", 4400, L"write", L"C:\\Installers\\Big\\evil.exe", true, L"blocked"},
};

// Asks the driver, not the neighbours' exception list: an entry in that list alone does not make
// this true.
bool Excluded(uint32_t pid)
{
    return QxStandin_IsExcludedPid(pid) != 0;
}

class Run {
public:
    explicit Run(InstallerScene& scene) : m_scene(scene) {}

    // False, with the failure noted, when an event was not released.
    template <size_t N>
    bool Send(const DemoEvent (&events)[N])
    {
        for (const DemoEvent& event : events)
            if (!Send(event))
                return false;
        return true;
    }
    bool Send(const DemoEvent& event)
    {
        DemoResult result{};
        // A wrong verdict does not stop the run; it is kept in the results for Passed to judge. An
        // unreleased event does, and leaves no result.
        if (!SendDemoEvent(event, result)) {
            m_scene.wstrFailure = L"the event was not released: " + std::wstring(event.pwszTarget);
            return false;
        }
        m_scene.results.push_back(result);
        return true;
    }

private:
    InstallerScene& m_scene;
};

void Prepare(CConfigRepositoryStandin& repository)
{
    QxStandin_SetHonourExclusion(1);
    repository.Install();
    repository.Set(kTrustedList, std::wstring());
    repository.Set(kSkippedList, std::wstring());
    repository.Set(kMsiSkipExtList, std::wstring());
    repository.Set(kInstallerNames, std::wstring(L"setup"));
    repository.Set(kInstallerGenericNames, std::wstring(L"installshield"));
    // Install clears the recorded sizes and unvouched paths, so it has to come before the two
    // settings below.
    SceneNeighbours::Install();
    SceneNeighbours::SetUnvouched(kUnvouched[0].pwszTarget);
    SceneNeighbours::SetFileSize(kTimedTree[0].pwszTarget, kExtendedInstallerBytes);
}

// The named installer's tree, excluded while it runs and restored at its end.
bool NamedInstaller(InstallerScene& scene, Run& run, const HostStandinPlugin& plugin, ICommonPluginInterface* object)
{
    if (!run.Send(kNamedTree))
        return false;
    // Checked before any Announce, so the exclusion must have reached the driver without the
    // list's announcement.
    scene.bTreeExcluded = Excluded(2400) && Excluded(2500);
    if (!run.Send(kUnvouched))
        return false;
    scene.bUnvouchedInspected = !Excluded(3400);
    if (!run.Send(kNamedEnd))
        return false;
    // Delivers the additions owed since the starts as well as the removals, additions first.
    SceneNeighbours::Announce(plugin, object);
    scene.bTreeRestored = !Excluded(2500);
    return run.Send(kHelperAfterEnd);
}

// The size-recognised installer, excluded until its task falls due.
bool TimedInstaller(InstallerScene& scene, Run& run, const HostStandinPlugin& plugin, ICommonPluginInterface* object)
{
    constexpr uint32_t kTask = NOTIFY_ID_TASK_INSTALL_APP_REMOVE_KERNEL_EXCEPTION;
    // Counted before the tree starts, so that tasks already waiting do not pass for the new one:
    // with none before, exactly one is expected after.
    const uint32_t waiting = PendingDemoTasks(kTask);
    if (!run.Send(kTimedTree))
        return false;
    scene.bTimedTreeExcluded = Excluded(4400) && Excluded(4500);
    scene.bTaskScheduled = PendingDemoTasks(kTask) == waiting + 1;
    RunDemoTasksUntil(kTask);  // the host's task manager hands the task back when it falls due
    SceneNeighbours::Announce(plugin, object);
    scene.bTimedTreeRestored = !Excluded(4400) && !Excluded(4500);
    return run.Send(kTimedAfterTask);
}

}  // namespace

bool InstallerScene::Passed() const
{
    if (!wstrFailure.empty() || uiViolations != 0)
        return false;
    for (const DemoResult& result : results)
        if (!result.bAsExpected)
            return false;
    // A run that stops early leaves later flags at their default of false, so it cannot pass on a
    // short list of good results.
    return bTreeExcluded && bUnvouchedInspected && bTreeRestored && bTaskScheduled && bTimedTreeExcluded &&
           bTimedTreeRestored;
}

InstallerScene RunInstallerScene(const std::wstring& pluginPath)
{
    InstallerScene scene;
    // Declared out here because the hook holds a reference to it; it is destroyed after
    // StopDemoPlugin has run.
    CConfigRepositoryStandin repository;
    HostStandinPlugin plugin{};
    scene.wstrFailure = StartDemoPlugin(pluginPath, plugin, [&repository] { Prepare(repository); });
    ICommonPluginInterface* object =
        scene.wstrFailure.empty() ? plugin.pfQueryInterface(SARVOCK_INTERFACE_ID) : nullptr;
    if (scene.wstrFailure.empty() && !object)
        scene.wstrFailure = L"the interface object";
    Run run(scene);
    if (object && NamedInstaller(scene, run, plugin, object))
        TimedInstaller(scene, run, plugin, object);
    StopDemoPlugin(plugin);
    scene.uiViolations = QxStandin_CheckLedger();
    scene.wstrViolations = QxStandinDescribeViolations();
    return scene;
}
