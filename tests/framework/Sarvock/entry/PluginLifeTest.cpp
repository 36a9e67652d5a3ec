// The plug-in's life through its module: start-up, its failure path,
// registration with the host's managers, notifications and tear-down.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "BraskHelper.h"
#include "EventCallback.h"
#include "FakePorts.h"
#include "HostStandin.h"
#include "LogCapture.h"
#include "PluginExports.h"
#include "PluginModule.h"
#include "PrivateHklm.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

namespace {

class PluginLifeTest : public testing::Test {
protected:
    void SetUp() override
    {
        HostStandin_Reset();
        HostStandin_SetModulePath(L"C:\\VESK\\plugins\\Sarvock.dll");
    }
    void TearDown() override { HostStandin_Reset(); }

    PluginInterfaceOrganizer* host = HostStandin_Table();
    FakeComponents components;
    CPluginModule module{components};
};

TEST_F(PluginLifeTest, StartsEverythingAndChecksTheHelperBesideThePlugin)
{
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    EXPECT_EQ(components.verifiedPath, L"C:\\VESK\\plugins\\QxSysEvt.dll");
    ASSERT_NE(module.Interface(), nullptr);
    EXPECT_EQ(module.Interface()->GetModuleID(), SARVOCK_MODULE_ID);
    EXPECT_EQ(components.lastArguments.uiQueueLimit, 2500u);
    EXPECT_EQ(components.lastArguments.uiThreadTotal, 26u);
    // The pool asks the configured list of disabled driver event types.
    ASSERT_TRUE(components.lastArguments.isDisabledRawType);
    module.Interface()->EventTypes().DisableDornEventInList(L"7");
    int ranWhileEnabled = 0;
    EXPECT_TRUE(components.lastArguments.isDisabledRawType(7, [&] { ++ranWhileEnabled; }));
    EXPECT_FALSE(components.lastArguments.isDisabledRawType(8, [&] { ++ranWhileEnabled; }));
    EXPECT_EQ(ranWhileEnabled, 1);
    EXPECT_EQ(components.journal.Count("start workers"), 1u);
    // The crash-loop prevention reaches the driver through the started helper.
    EXPECT_EQ(components.journal.Count("share with blp"), 1u);
    EXPECT_FALSE(module.IsSysHookStopped());  // the shut-down monitor waits
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_SHUTDOWN_QUERY, nullptr, nullptr), VESK_I_PENDING_SHUTDOWN);
}

// A host path without a folder, or none at all, names the plug-in's own folder:
// the helper library is checked and loaded there, never beside the caller.
TEST_F(PluginLifeTest, AHostThatNamesNoFolderGetsThePluginsOwn)
{
    const std::wstring own = CBraskHelper::OwnModuleDir() + L"\\";
    ASSERT_GT(own.size(), 1u);
    for (const auto path : {+[](PluginInterfaceOrganizer*) -> const wchar_t* { return L"Sarvock.dll"; },
                            +[](PluginInterfaceOrganizer*) -> const wchar_t* { return nullptr; }}) {
        PluginInterfaceOrganizer table = *host;
        table.pfGetModulePath = path;
        FakeComponents parts;
        CPluginModule local(parts);
        ASSERT_EQ(local.Initialize(&table), VESK_OK);
        EXPECT_EQ(parts.verifiedPath, own + L"QxSysEvt.dll");
        EXPECT_EQ(parts.driverFolder, own);
        EXPECT_EQ(local.Uninitialize(), VESK_OK);
    }
}

// The provider's repair is tried and may fail without stopping start-up.
TEST_F(PluginLifeTest, AmsiHelperFromWindows10On)
{
    struct Case {
        const char* name;
        bool bWindows10, bMake, bReady;
        VESKSTATUS heal;
        size_t heals;
        bool bFailureLine;
    };
    const Case cases[] = {
        {"healed", true, true, true, VESK_OK, 1, false},
        {"not healed", true, true, true, 0xE0FF0044, 1, true},
        {"no destinations", true, true, false, VESK_OK, 0, true},
        {"not made", true, false, true, VESK_OK, 0, false},
        {"before Windows 10", false, true, true, VESK_OK, 0, false},
    };
    for (const Case& c : cases) {
        FakeComponents parts;
        parts.bWindows10 = c.bWindows10;
        parts.bMakeAmsi = c.bMake;
        parts.bAmsiReady = c.bReady;
        parts.amsiHeal = c.heal;
        CPluginModule local(parts);
        LogCapture log(2);
        EXPECT_EQ(local.Initialize(host), VESK_OK) << c.name;
        EXPECT_EQ(parts.journal.Count("heal C:\\VESK\\plugins\\"), c.heals) << c.name;
        EXPECT_EQ(
            log.Contains(L"Initialize AMSI helper failed, return code=20ff0000 . But Sarvock may still init success."),
            c.bFailureLine)
            << c.name;
        EXPECT_EQ(local.AmsiHelper() != nullptr, c.bWindows10 && c.bMake) << c.name;
        EXPECT_EQ(local.Uninitialize(), VESK_OK) << c.name;
        if (c.bWindows10 && c.bMake)
            EXPECT_TRUE(parts.journal.InOrder("amsi deleted", "pool deleted")) << c.name;
    }
}

// From the check until the driver helper has loaded it, the helper library
// can be neither written, replaced nor deleted; afterwards it is let go.
TEST_F(PluginLifeTest, TheCheckedHelperFileIsTheOneLoaded)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"held" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring library = folder + L"QxSysEvt.dll";
    const std::wstring plugin = folder + L"Sarvock.dll";
    const HANDLE made = CreateFileW(library.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);
    HostStandin_SetModulePath(plugin.c_str());

    // What another process could do to the file at that moment.
    std::vector<std::string> done;
    const auto tamper = [&](const char* when) {
        return [&done, when](const std::wstring& path) {
            const HANDLE writer =
                CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
            if (writer != INVALID_HANDLE_VALUE) {
                done.push_back(std::string(when) + " written");
                CloseHandle(writer);
            }
            const std::wstring aside = path + L".old";
            if (MoveFileW(path.c_str(), aside.c_str())) {
                done.push_back(std::string(when) + " moved");
                MoveFileW(aside.c_str(), path.c_str());
            }
        };
    };
    components.onVerify = tamper("at the check");
    components.onMakeDriver = tamper("at the load");
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    EXPECT_TRUE(done.empty()) << done.front();
    EXPECT_TRUE(DeleteFileW(library.c_str())) << "let go once loaded";
    EXPECT_EQ(module.Uninitialize(), VESK_OK);
    RemoveDirectoryW(folder.c_str());
}

// The file is held from the check to the load; one that cannot be held (here:
// it is not there) is refused while the check is on, before it is examined.
TEST_F(PluginLifeTest, AHelperThatCannotBeHeldIsRefusedWhileTheCheckIsOn)
{
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"hold" + std::to_wstring(GetCurrentProcessId()) + L"\\";
    CreateDirectoryW(folder.c_str(), nullptr);
    const HANDLE made =
        CreateFileW((folder + L"QxSysEvt.dll").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(made, INVALID_HANDLE_VALUE);
    CloseHandle(made);

    struct Case {
        const char* name;
        bool bFileThere;
        bool bCheckOn;
        VESKSTATUS expected;
        size_t verified;
    } const cases[] = {
        {"missing, check on", false, true, VESK_E_SIGNATURE_INVALID, 0},
        {"missing, check off", false, false, VESK_OK, 1},
        {"held, check on", true, true, VESK_OK, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HostStandin_SetModulePath(c.bFileThere ? (folder + L"Sarvock.dll").c_str() : L"C:\\VESK\\none\\Sarvock.dll");
        FakeComponents parts;
        parts.bHelperCheckOn = c.bCheckOn;
        CPluginModule plugin{parts};
        EXPECT_EQ(plugin.Initialize(host), c.expected);
        EXPECT_EQ(parts.journal.Count("verify"), c.verified);
        EXPECT_EQ(parts.journal.Count("make driver"), c.verified);
        if (c.expected == VESK_OK)
            EXPECT_EQ(plugin.Uninitialize(), VESK_OK);
    }
    DeleteFileW((folder + L"QxSysEvt.dll").c_str());
    RemoveDirectoryW(folder.c_str());
}

TEST_F(PluginLifeTest, AnUnverifiedHelperEndsStartUpBeforeAnythingIsMade)
{
    components.bVerified = false;
    EXPECT_EQ(module.Initialize(host), VESK_E_SIGNATURE_INVALID);
    EXPECT_EQ(components.journal.Count("make driver"), 0u);
    EXPECT_EQ(module.Interface(), nullptr);
    // The host table stays: every later start fails the same way.
    EXPECT_EQ(module.Initialize(host), VESK_E_PLUGIN_INIT_FAILED);
    EXPECT_EQ(module.Uninitialize(), VESK_E_PLUGIN_NOT_RUNNING);
}

TEST_F(PluginLifeTest, AFailedDriverHelperEndsStartUp)
{
    components.driverConstruct = VESK_E_HELPER_LOAD_FAILED;
    EXPECT_EQ(module.Initialize(host), VESK_E_PLUGIN_INIT_FAILED);
    EXPECT_EQ(components.journal.Count("driver deleted"), 1u);
    EXPECT_EQ(components.journal.Count("make pool"), 0u);
    // A library that never started is not de-initialised.
    EXPECT_EQ(components.journal.Count("driver deinit"), 0u);
    EXPECT_EQ(components.journal.Count("share with blp"), 0u);
}

// An exception after the library started tears down like any failed start:
// the library is de-initialised before it is unloaded.
TEST_F(PluginLifeTest, AnExceptionAfterTheHelperStartedTearsDown)
{
    components.bThrowInMakePool = true;
    EXPECT_EQ(module.Initialize(host), VESK_E_PLUGIN_INIT_FAILED);
    EXPECT_EQ(components.journal.Count("driver deinit"), 1u);
    EXPECT_EQ(components.journal.Count("driver deleted"), 1u);
    EXPECT_TRUE(components.journal.InOrder("driver deinit", "driver deleted"));
    EXPECT_EQ(module.Interface(), nullptr);
    EXPECT_EQ(module.Manager(), nullptr);
}

// Without queues or workers nobody would answer a blocking event: start-up
// fails, and the manager with its pool goes before the driver helper it uses.
TEST_F(PluginLifeTest, APoolThatCannotRunFailsStartUpAndGoesBeforeTheDriver)
{
    struct Case {
        const char* name;
        bool bMakePool;
        bool bHasPool;
        VESKSTATUS construction;
        uint32_t workers;
    };
    const Case cases[] = {
        {"no facade", false, true, VESK_OK, 0},
        {"no pool", true, false, VESK_OK, 0},
        {"no queues", true, true, VESK_E_QUEUE_ALLOC_FAILED, 0},
        {"no workers", true, true, VESK_OK, 1},
    };
    for (const Case& c : cases) {
        FakeComponents parts;
        parts.bMakePool = c.bMakePool;
        parts.bPoolHasPool = c.bHasPool;
        parts.poolConstruction = c.construction;
        parts.workersResult = c.workers;
        {
            CPluginModule local(parts);
            EXPECT_EQ(local.Initialize(host), VESK_E_PLUGIN_INIT_FAILED) << c.name;
            EXPECT_EQ(local.Interface(), nullptr) << c.name;
            EXPECT_EQ(local.Manager(), nullptr) << c.name;
        }
        if (c.bMakePool)
            EXPECT_TRUE(parts.journal.InOrder("pool deleted", "driver deleted")) << c.name;
        if (c.bMakePool && c.bHasPool)
            EXPECT_TRUE(parts.journal.InOrder("end workers", "driver deleted")) << c.name;
        // The started library is de-initialised after the pool and before it is unloaded.
        EXPECT_TRUE(parts.journal.InOrder("driver deinit", "driver deleted")) << c.name;
        if (c.bMakePool)
            EXPECT_TRUE(parts.journal.InOrder("pool deleted", "driver deinit")) << c.name;
    }
}

// A crashing pool's workers run on for the crash dump: neither the tear-down
// nor a second start deletes, de-initialises or stops what they reach, and the
// module is free to start again. The pool's own withdrawals still happen.
TEST_F(PluginLifeTest, ACrashingPoolKeepsWhatItsThreadsReach)
{
    const char* const kGone[] = {"pool deleted", "driver deinit", "driver deleted", "stop driver"};
    for (const bool bSecondStart : {false, true}) {
        FakeComponents parts;
        CPluginModule local(parts);
        ASSERT_EQ(local.Initialize(host), VESK_OK);
        parts.pool->bCrashing = true;
        if (bSecondStart)
            EXPECT_EQ(local.Initialize(host), VESK_E_PLUGIN_INIT_FAILED);
        else
            EXPECT_EQ(local.Uninitialize(), VESK_OK);
        for (const char* step : kGone)
            EXPECT_EQ(parts.journal.Count(step), 0u) << step << (bSecondStart ? ", second start" : ", tear-down");
        // What the threads do not reach still goes, once.
        EXPECT_EQ(parts.journal.Count("crash withdrawal"), 1u) << (bSecondStart ? "second start" : "tear-down");
        EXPECT_EQ(local.Interface(), nullptr);
        EXPECT_EQ(local.Manager(), nullptr);
        EXPECT_EQ(local.DriverHelper(), nullptr);
    }
}

TEST_F(PluginLifeTest, ASecondStartTearsDownTheFirst)
{
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    EXPECT_EQ(module.Initialize(host), VESK_E_PLUGIN_INIT_FAILED);
    EXPECT_EQ(module.Interface(), nullptr);
    EXPECT_EQ(components.journal.Count("end workers"), 1u);  // de-initialised once, by the shut-down monitor
    EXPECT_TRUE(components.journal.InOrder("pool deleted", "driver deinit"));
    EXPECT_TRUE(components.journal.InOrder("driver deinit", "driver deleted"));
    EXPECT_EQ(components.journal.Count("stop driver"), 0u);
    EXPECT_TRUE(module.IsSysHookStopped());
    EXPECT_EQ(module.Uninitialize(), VESK_E_PLUGIN_NOT_RUNNING);
}

// The pool's monitor ends by switching on-access off through the dispatcher,
// which, unlike the shut-down's stop of the flow, lets go of the callback.
TEST_F(PluginLifeTest, TheMonitorsEndSwitchesOnAccessOffThroughTheDispatcher)
{
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    ASSERT_EQ(module.OnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);
    ASSERT_TRUE(components.lastArguments.disableOnAccess);
    components.lastArguments.disableOnAccess();
    EXPECT_EQ(components.journal.Count("stop flow"), 1u);
    EXPECT_EQ(components.journal.Count("unregister callback"), 1u);
    EXPECT_EQ(module.Uninitialize(), VESK_OK);
}

TEST_F(PluginLifeTest, ShutdownNotificationRunsTheMonitorOnce)
{
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    ASSERT_EQ(module.OnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);
    EXPECT_EQ(components.journal.Count("config " + std::to_string(0x1222000A)), 1u);  // the driver's list cleared
    EXPECT_EQ(components.journal.Count("start flow"), 1u);

    EXPECT_EQ(module.OnNotify(NOTIFY_ID_SHUTDOWN, nullptr, nullptr), VESK_I_SHUTDOWN_DONE);
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_SHUTDOWN_LATE, nullptr, nullptr), VESK_I_SHUTDOWN_DONE);
    module.WaitForSysHookStopped();
    EXPECT_EQ(module.OnNotify(NOTIFY_ID_SHUTDOWN_QUERY, nullptr, nullptr), VESK_I_SHUTDOWN_DONE);
    EXPECT_EQ(components.journal.Count("stop flow"), 1u);
    EXPECT_EQ(components.journal.Count("unregister callback"), 0u);  // stays until the library goes
    EXPECT_EQ(components.journal.Count("end workers"), 1u);
    // On-access off first, then the gentle de-initialisation.
    EXPECT_TRUE(components.journal.InOrder("stop flow", "end workers"));
    ASSERT_NE(components.pool, nullptr);
    EXPECT_EQ(components.pool->stopsForced, (std::vector<bool>{false, false}));

    EXPECT_EQ(module.Uninitialize(), VESK_OK);
    EXPECT_EQ(components.journal.Count("end workers"), 1u);
    EXPECT_TRUE(components.journal.InOrder("pool deleted", "driver deinit"));
    EXPECT_TRUE(components.journal.InOrder("driver deinit", "stop driver"));
    EXPECT_EQ(module.Uninitialize(), VESK_E_PLUGIN_NOT_RUNNING);
    // Back to loaded: a new start works.
    EXPECT_EQ(module.Initialize(host), VESK_OK);
    EXPECT_EQ(module.Uninitialize(), VESK_OK);
}

// The shut-down event's name already taken by another kind of object: start-up
// goes on without the shut-down monitor, and the tear-down runs its steps.
TEST_F(PluginLifeTest, WithoutTheShutdownEventTheTearDownStillDeInitialisesTheManager)
{
    wchar_t name[20] = {};
    _snwprintf_s(name, _countof(name), _TRUNCATE, L"QX_%d_SSH", static_cast<int>(GetCurrentProcessId()));
    HANDLE squatter = CreateMutexW(nullptr, FALSE, name);
    ASSERT_TRUE(squatter);
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    EXPECT_TRUE(module.IsSysHookStopped());  // no monitor thread
    ASSERT_EQ(module.OnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);
    EXPECT_EQ(module.Uninitialize(), VESK_OK);
    EXPECT_EQ(components.journal.Count("stop flow"), 1u);
    EXPECT_EQ(components.journal.Count("end workers"), 1u);
    EXPECT_TRUE(components.journal.InOrder("end workers", "pool deleted"));
    EXPECT_TRUE(components.journal.InOrder("pool deleted", "driver deinit"));
    CloseHandle(squatter);
}

// Host threads may still call in while the plug-in is torn down: the
// interface object no longer leads to the manager and its pool when they are
// deleted, and the crash-loop prevention lets go of the helper before the
// helper's library is de-initialised.
TEST_F(PluginLifeTest, TheTearDownUnlinksWhatItIsAboutToDelete)
{
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    ASSERT_EQ(module.OnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);
    ASSERT_TRUE(components.pool);
    ISystemAdapterInterface* object = module.Interface();
    bool linkedAtDeletion = true;
    components.pool->onDelete = [&] { linkedAtDeletion = object->Manager() != nullptr; };
    EXPECT_EQ(module.Uninitialize(), VESK_OK);
    EXPECT_FALSE(linkedAtDeletion);
    EXPECT_EQ(components.journal.Count("take back from blp"), 1u);
    EXPECT_TRUE(components.journal.InOrder("take back from blp", "driver deinit"));
}

// The helper library may still call the callback after the event flow stopped:
// from the tear-down on it gets false and reaches nothing.
TEST_F(PluginLifeTest, ALateCallbackGetsFalse)
{
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    ASSERT_EQ(module.OnNotify(NOTIFY_ID_READY_INITIALIZE, nullptr, nullptr), VESK_OK);
    PFN_SystemEventCallback callback = components.driver->registered;
    ASSERT_NE(callback, nullptr);
    EVENT_REPORT report{};
    report.ulEventType = 1;
    EXPECT_TRUE(callback(1, &report));
    EXPECT_FALSE(callback(1, nullptr));
    FakePool* pool = components.pool;
    EXPECT_EQ(pool->admitted.size(), 1u);

    ASSERT_EQ(module.Uninitialize(), VESK_OK);
    EXPECT_FALSE(callback(1, &report));
}

TEST_F(PluginLifeTest, RegistersWithTheHostsManagers)
{
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    EXPECT_EQ(module.PostInitialize(), VESK_OK);
    std::vector<uint32_t> commands(16);
    commands.resize(HostStandin_RegisteredCommands(commands.data(), 16));
    const std::vector<uint32_t> expected = {0xACA4,     0xACA5, 0xACAC,   0xACAD,   0x21800002, 0x21800003, 0x21800004,
                                            0x21800005, 0x2069, 0x210000, 0x220000, 0x21800006, 0x220001};
    EXPECT_EQ(commands, expected);
    uint32_t moduleId = 0;
    uint32_t interfaceId = 0;
    HostStandin_CommandsIdentity(&moduleId, &interfaceId);
    EXPECT_EQ(moduleId, 20001u);
    EXPECT_EQ(interfaceId, 200011u);
    uint32_t events[8] = {};
    ASSERT_EQ(HostStandin_RegisteredEvents(events, 8), 6u);
    EXPECT_EQ(events[0], VESK_EVENT_ID_CONFIG_CHANGE);
    EXPECT_EQ(events[5], VESK_EVENT_ID_EXCEPTION_PATTERN_RELOADED);

    EXPECT_EQ(module.PreUninitialize(), VESK_OK);
    EXPECT_EQ(HostStandin_RegisteredCommands(nullptr, 0), 0u);
    EXPECT_EQ(HostStandin_RegisteredEvents(nullptr, 0), 0u);
    EXPECT_EQ(HostStandin_OpenInterfaces(), 0);
    EXPECT_EQ(module.Uninitialize(), VESK_OK);
}

// Post-initialisation hands the name of every server share to the driver helper,
// which records the share's folder; without the key it hands none.
TEST_F(PluginLifeTest, PostInitialisationHandsEveryServerShareToTheDriverHelper)
{
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    ASSERT_NE(components.driver, nullptr);
    constexpr wchar_t kShares[] = L"SYSTEM\\CurrentControlSet\\Services\\LanmanServer\\Shares";
    PrivateHklm hklm;
    ASSERT_TRUE(hklm.Ready());
    components.driver->shares = {L"left over"};
    EXPECT_EQ(module.PostInitialize(), VESK_OK);
    EXPECT_TRUE(components.driver->shares.empty());

    constexpr wchar_t kPath[] = L"Path=C:\\Data\0\0";
    for (const wchar_t* name : {L"Data", L"Public"})
        hklm.WriteRaw(kShares, name, REG_MULTI_SZ, kPath, sizeof kPath);
    EXPECT_EQ(module.PostInitialize(), VESK_OK);
    std::vector<std::wstring> names = components.driver->shares;
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"Data", L"Public"}));
    EXPECT_EQ(module.Uninitialize(), VESK_OK);
}

// The lines start-up, registration and the shut-down monitor write, each with its level.
TEST_F(PluginLifeTest, StartUpAndRegistrationLinesAndTheirLevels)
{
    struct Row {
        const char* name;
        void (*run)(FakeComponents& parts, CPluginModule& local, PluginInterfaceOrganizer* table);
        const wchar_t* pwszLine;
        uint32_t uiLevel;
    };
    const Row rows[] = {
        {"verified", [](FakeComponents&, CPluginModule& m, PluginInterfaceOrganizer* t) { m.Initialize(t); },
         L"PreIncludeQXFile() result - bVerified = 1", 2},
        {"not verified",
         [](FakeComponents& p, CPluginModule& m, PluginInterfaceOrganizer* t) {
             p.bVerified = false;
             m.Initialize(t);
         },
         L"PreIncludeQXFile() result - bVerified = 0", 2},
        {"helper started", [](FakeComponents&, CPluginModule& m, PluginInterfaceOrganizer* t) { m.Initialize(t); },
         L"Initialize Brask 'QxSysEvt.dll', return code=20ff0000", 2},
        {"helper failed",
         [](FakeComponents& p, CPluginModule& m, PluginInterfaceOrganizer* t) {
             p.driverConstruct = 0xE0FF0044;
             m.Initialize(t);
         },
         L"Initialize Brask 'QxSysEvt.dll' helper failed, return code=e0020002", 2},
        {"second start",
         [](FakeComponents&, CPluginModule& m, PluginInterfaceOrganizer* t) {
             m.Initialize(t);
             m.Initialize(t);
         },
         L"Plugin_Interface_Initialize failed! asStatus = ", 5},
        {"shut-down monitor",
         [](FakeComponents&, CPluginModule& m, PluginInterfaceOrganizer* t) {
             m.Initialize(t);
             m.ShutdownSysHook();
             m.WaitForSysHookStopped();
         },
         L"bIsShutdown = 1", 2},
        {"events refused",
         [](FakeComponents&, CPluginModule& m, PluginInterfaceOrganizer* t) {
             m.Initialize(t);
             HostStandin_SetFailure(MakeInterfaceKey(ID_INTERFACE_EVENT_PROCESSOR), NOTIFY_ID_REGISTER_EVENTS,
                                    0xE0FF0044);
             m.PostInitialize();
         },
         L"register event failed!!", 5},
        {"commands not withdrawn",
         [](FakeComponents&, CPluginModule& m, PluginInterfaceOrganizer* t) {
             m.Initialize(t);
             HostStandin_SetAvailable(MakeInterfaceKey(ID_INTERFACE_COMMAND_MANAGER), 0);
             m.PreUninitialize();
         },
         L"Unreg command ids failed, return code=e0020007", 5},
    };
    for (const Row& row : rows) {
        HostStandin_Reset();
        HostStandin_SetModulePath(L"C:\\VESK\\plugins\\Sarvock.dll");
        FakeComponents parts;
        CPluginModule local(parts);
        LogCapture log(1);
        row.run(parts, local, host);
        std::vector<uint32_t> levels;
        for (const CapturedLine& line : log.Lines())
            if (line.text.find(row.pwszLine) != std::wstring::npos)
                levels.push_back(line.level);
        EXPECT_EQ(levels, std::vector<uint32_t>{row.uiLevel}) << row.name;
        local.Uninitialize();
    }
}

TEST_F(PluginLifeTest, RegistrationWithManagersAbsentOrFailing)
{
    ASSERT_EQ(module.Initialize(host), VESK_OK);
    const uint64_t commands = MakeInterfaceKey(ID_INTERFACE_COMMAND_MANAGER);
    const uint64_t events = MakeInterfaceKey(ID_INTERFACE_EVENT_PROCESSOR);
    HostStandin_SetAvailable(events, 0);
    {
        LogCapture log(5);
        EXPECT_EQ(module.PostInitialize(), VESK_OK);
        EXPECT_EQ(log.Count(L"query event manager interface failed!!"), 1u);
    }
    HostStandin_SetAvailable(commands, 0);
    EXPECT_EQ(module.PreUninitialize(), VESK_E_UNREGISTER_COMMANDS);

    // With the event processor back, its last answer is the result.
    HostStandin_SetAvailable(events, 1);
    HostStandin_SetFailure(events, NOTIFY_ID_UNREGISTER_EVENTS, 0xE0FF0044);
    LogCapture log(5);
    EXPECT_EQ(module.PreUninitialize(), 0xE0FF0044u);
    EXPECT_TRUE(log.Contains(L"un-register exception event failed!!"));
    EXPECT_EQ(module.Uninitialize(), VESK_OK);
}

TEST_F(PluginLifeTest, NotificationsBeforeStartUp)
{
    struct Case {
        uint32_t id;
        VESKSTATUS expected;
    };
    const Case cases[] = {
        {NOTIFY_ID_SHUTDOWN, VESK_I_SHUTDOWN_DONE},
        {NOTIFY_ID_SHUTDOWN_NOTHING, VESK_I_SHUTDOWN_DONE},
        {NOTIFY_ID_SHUTDOWN_QUERY, VESK_I_SHUTDOWN_DONE},
        {NOTIFY_ID_READY_INITIALIZE, VESK_E_PLUGIN_INIT_FAILED},
        {NOTIFY_ID_SERIALIZE_RUNTIME_DATA, VESK_E_PLUGIN_INIT_FAILED},
        {NOTIFY_ID_DESERIALIZE_RUNTIME_DATA, VESK_E_PLUGIN_INIT_FAILED},
        {0x1012, VESK_E_NOT_SUPPORTED},
        {0x4242, VESK_E_NOT_SUPPORTED},
    };
    for (const Case& c : cases)
        EXPECT_EQ(module.OnNotify(c.id, nullptr, nullptr), c.expected) << std::hex << c.id;
    EXPECT_EQ(module.Initialize(nullptr), VESK_E_INVALID_ARG);
}

}  // namespace
