#pragma once
// Stand-ins for the pool, the driver helper and the components start-up makes
// them with. Each records what it was asked into one shared journal, so a test
// can check the order of tear-down across objects.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <mutex>
#include <string>
#include <vector>

#include "AdapterPorts.h"
#include "DataHandleWrapper.h"

// The anti-exploit group of driver event types, in the order it is sent.
inline constexpr uint32_t kAntiExploitTypes[] = {0x68, 0x69, 0x6A, 0x6B, 0x6C,  0x6D,  0x6E,  0x6F, 0x93,
                                                 0x94, 0x95, 0x96, 0x97, 0x110, 0x111, 0x11D, 0x11E};

struct Journal {
    std::mutex lock;
    std::vector<std::string> entries;

    void Add(const std::string& entry)
    {
        std::lock_guard guard(lock);
        entries.push_back(entry);
    }
    size_t Count(const std::string& entry)
    {
        std::lock_guard guard(lock);
        size_t n = 0;
        for (const std::string& e : entries)
            n += e == entry;
        return n;
    }
    // Both entries were made, the first one of `earlier` before the first one of `later`.
    testing::AssertionResult InOrder(const std::string& earlier, const std::string& later)
    {
        std::lock_guard guard(lock);
        const auto first = std::find(entries.begin(), entries.end(), earlier);
        const auto second = std::find(entries.begin(), entries.end(), later);
        if (first == entries.end())
            return testing::AssertionFailure() << "no \"" << earlier << "\"";
        if (second == entries.end())
            return testing::AssertionFailure() << "no \"" << later << "\"";
        if (first > second)
            return testing::AssertionFailure() << "\"" << later << "\" before \"" << earlier << "\"";
        return testing::AssertionSuccess();
    }
};

struct RegistrationCall {
    std::string kind;  // "reg", "unreg", "regEx", "unregEx"
    uint32_t uiEventId;
    std::vector<VESK_SysEventInfo> records;
    std::vector<QXENG_EVENT_SEND_CONFIG2> integration;
    InterfaceKey handler;
};

class FakePool final : public IEventPoolPort {
public:
    explicit FakePool(Journal& journal) : m_journal(journal) {}
    ~FakePool() override
    {
        if (onDelete)
            onDelete();
        m_journal.Add("pool deleted");
    }
    std::function<void()> onDelete;

    bool bHasPool = true;
    VESKSTATUS construction = VESK_OK;
    uint32_t workersResult = 0;
    bool bCrashing = false;
    uint32_t queueAnswer = 1;
    std::vector<AskEvent> admitted;
    std::vector<RegistrationCall> registrations;
    uint32_t uiPriorityFound = 0;
    bool bFound = false;
    uint32_t lastThreadContext[3] = {};

    bool HasPool() const noexcept override { return bHasPool; }
    VESKSTATUS ConstructionStatus() const noexcept override { return construction; }
    uint32_t AddNewEvent(AskEvent& envelope) noexcept override
    {
        admitted.push_back(envelope);
        return queueAnswer;
    }
    bool IsCrashing() const noexcept override { return bCrashing; }
    void WithdrawWhileCrashing() override { m_journal.Add("crash withdrawal"); }
    bool WorkerThreadsStarted() const noexcept override { return true; }
    uint32_t StartWorkerThreads() override
    {
        m_journal.Add("start workers");
        return workersResult;
    }
    uint32_t StartMonitorThread() override { return 0; }
    void EndWorkerThreads() override { m_journal.Add("end workers"); }
    void StopMonitorThread(bool bForced) override
    {
        m_journal.Add("stop monitor");
        stopsForced.push_back(bForced);
    }
    void StopWorkerThreads(bool bForced) override
    {
        m_journal.Add("stop workers");
        stopsForced.push_back(bForced);
    }
    std::vector<bool> stopsForced;  // of the monitor's and the workers' stops, in order
    void DumpAndClearBusyProcesses() override { m_journal.Add("dump busy"); }
    VESKSTATUS RegRawEvents(uint32_t eventId, const VESK_SysEventInfo* records, uint32_t count,
                            const InterfaceKey& handler) override
    {
        registrations.push_back({"reg", eventId, {records, records + count}, {}, handler});
        return VESK_OK;
    }
    VESKSTATUS UnregRawEvents(uint32_t eventId, const VESK_SysEventInfo* records, uint32_t count,
                              const InterfaceKey& handler) override
    {
        registrations.push_back({"unreg", eventId, {records, records + count}, {}, handler});
        return VESK_OK;
    }
    VESKSTATUS RegRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* records, uint32_t count,
                              const InterfaceKey& handler) override
    {
        registrations.push_back({"regEx", 0, {}, {records, records + count}, handler});
        return VESK_OK;
    }
    VESKSTATUS UnregRawEventsEx(const QXENG_EVENT_SEND_CONFIG2* records, uint32_t count,
                                const InterfaceKey& handler) override
    {
        registrations.push_back({"unregEx", 0, {}, {records, records + count}, handler});
        return VESK_OK;
    }
    uint32_t queriedIndex = 0;
    InterfaceKey queriedHandler{};
    bool FindHandlerPriority(uint32_t index, const InterfaceKey& handler, uint32_t& priority) override
    {
        queriedIndex = index;
        queriedHandler = handler;
        priority = uiPriorityFound;
        return bFound;
    }
    VESKSTATUS ExportRawEventRegistrations(VESK_DataHandleWrapper& reply) override
    {
        reply.PutUInt32(0x101DB, 1);
        return VESK_OK;
    }
    VESKSTATUS ImportRawEventRegistrations(VESK_DataHandleWrapper&) override { return VESK_OK; }
    VESKSTATUS DisableDornIntegrationEvent(const std::wstring&) override
    {
        m_journal.Add("integration list");
        return VESK_OK;
    }
    void SetProtectedProcessPaths(const ProtectedProcessSettings&) override { m_journal.Add("protected paths"); }
    std::vector<std::wstring> protectedPaths;  // the last patterns handed over
    void AddProtectedProcessPatterns(const std::vector<std::wstring>& patterns) override
    {
        protectedPaths = patterns;
        m_journal.Add("add patterns");
    }
    void RemoveProtectedProcessPatterns(const std::vector<std::wstring>& patterns) override
    {
        protectedPaths = patterns;
        m_journal.Add("remove patterns");
    }
    void UpdateIFEORegistry(bool) override { m_journal.Add("ifeo"); }
    void SetOwnSelfProtectFeatures(int32_t) override { m_journal.Add("own features"); }
    void SetupProcessInfoTable() override { m_journal.Add("process table"); }
    VESKSTATUS AddRegisteredPid(uint32_t pid) override { return 0x20FF0000 + pid; }
    VESKSTATUS RemoveRegisteredPid(uint32_t pid) override { return 0x20FF0100 + pid; }
    VESKSTATUS AddPemTerminatedQueue(uint32_t pid) override { return 0x20FF0200 + pid; }
    VESKSTATUS AddRemoveExcludedProc(bool bAdd, uint32_t pid, bool bIncludeSubprocess) override
    {
        m_journal.Add(std::string(bAdd ? "exclude " : "include ") + std::to_string(pid) +
                      (bIncludeSubprocess ? " with children" : ""));
        return VESK_OK;
    }
    void SetLogEventDescription(bool bOn) override { m_journal.Add(bOn ? "describe on" : "describe off"); }
    void UpdateThreadContext(uint32_t threadId, uint32_t state, uint32_t startTime) override
    {
        lastThreadContext[0] = threadId;
        lastThreadContext[1] = state;
        lastThreadContext[2] = startTime;
    }
    void GetThreadContext(uint32_t threadId, uint32_t* context) override
    {
        context[0] = threadId;
        context[1] = 1;
        context[2] = 77;
    }
    IPoolSettingsPort* settings = nullptr;
    IPoolSettingsPort* Settings() noexcept override { return bHasPool ? settings : nullptr; }

    // The dispatcher's pool operations: each leaves a journal line.
    VESKSTATUS exceptionAnswer = 0x20FF0300;
    VESKSTATUS IsNonMsiInstallerCandidate(const NonMsiInstallerCandidateRequest* request, uint8_t* out) override
    {
        if (!request || !out)
            return VESK_E_INVALID_ARG;
        *out = 1;
        return VESK_OK;
    }
    void GetTopBusyProcesses(CommandRecord& reply) override
    {
        m_journal.Add("top busy");
        reply.uiReplyNameId = 0x1000C;
    }
    void GetKernelProcessExclusionCount(CommandRecord& reply) override
    {
        m_journal.Add("exclusion count");
        reply.uiReplyNameId = 0x1000C;
    }
    void SetPoolModeFlags(uint32_t mask) override { m_journal.Add("mode " + std::to_string(mask)); }
    void OnScheduleCheckState(uint32_t version, uint32_t mask) override
    {
        m_journal.Add("check state " + std::to_string(version) + " " + std::to_string(mask));
    }
    void NotifyIdInstallAppRemoveKernelException(uint32_t pid, const std::wstring& path) override
    {
        m_journal.Add("installer done " + std::to_string(pid) + " " + std::string(path.begin(), path.end()));
    }
    void OnOpenDocAppExitBusyState(const std::wstring& app) override
    {
        m_journal.Add("doc app done " + std::string(app.begin(), app.end()));
    }
    VESKSTATUS OnExceptionItemsAdded() override
    {
        m_journal.Add("exceptions added");
        return exceptionAnswer;
    }
    VESKSTATUS OnExceptionItemsRemoved() override
    {
        m_journal.Add("exceptions removed");
        return exceptionAnswer;
    }
    VESKSTATUS OnExceptionPatternReloaded() override
    {
        m_journal.Add("patterns reloaded");
        return exceptionAnswer;
    }

private:
    Journal& m_journal;
};

class FakeDriver final : public IDriverHelperPort {
public:
    explicit FakeDriver(Journal& journal) : m_journal(journal) {}
    ~FakeDriver() override { m_journal.Add("driver deleted"); }

    VESKSTATUS initializeResult = VESK_OK;
    VESKSTATUS startResult = VESK_OK;
    VESKSTATUS unregisterResult = VESK_OK;
    PFN_SystemEventCallback registered = nullptr;
    std::vector<std::wstring> shares;

    VESKSTATUS Initialize() override { return initializeResult; }
    bool RegisterEventCallback(PFN_SystemEventCallback callback) override
    {
        m_journal.Add("register callback");
        registered = callback;
        return true;
    }
    VESKSTATUS UnregisterEventCallback() override
    {
        m_journal.Add("unregister callback");
        return unregisterResult;
    }
    VESKSTATUS StartExecute() override
    {
        m_journal.Add("start flow");
        return startResult;
    }
    VESKSTATUS StopExecute() override
    {
        m_journal.Add("stop flow");
        return VESK_OK;
    }
    // Answers by config id; the default is success. A handler may look at the data during the call.
    std::function<VESKSTATUS(uint32_t configId, void* data)> onConfig;
    VESKSTATUS SetConfigToDevice(uint32_t configId, void* data) override
    {
        m_journal.Add("config " + std::to_string(configId));
        return onConfig ? onConfig(configId, data) : VESK_OK;
    }
    VESKSTATUS DeInitialize() override
    {
        m_journal.Add("driver deinit");
        return VESK_OK;
    }
    void StopDriver() override { m_journal.Add("stop driver"); }
    void AddServerShares(const std::vector<std::wstring>& names) override { shares = names; }
    std::vector<EventSendConfig> sent;  // every configuration handed over, in order
    void SetEnableRCM(bool bEnable) override { m_journal.Add(bEnable ? "rcm on" : "rcm off"); }
    VESKSTATUS EnableAMSILog(bool bEnable) override
    {
        m_journal.Add(bEnable ? "amsi log on" : "amsi log off");
        return VESK_OK;
    }
    void SetUseRcmOplockAPI(bool bUse) override { m_journal.Add(bUse ? "oplock api on" : "oplock api off"); }

    // The pass-through calls: the journal names each, and `answer` is their status.
    VESKSTATUS answer = VESK_OK;
    const void* lastIn = nullptr;
    uint64_t lastWords[2] = {};
    VESKSTATUS Passed(const std::string& name, const void* in)
    {
        m_journal.Add(name);
        lastIn = in;
        return answer;
    }
    VESKSTATUS SetEventSendConfig(const EventSendConfig* config) override
    {
        if (config)
            sent.push_back(*config);
        return Passed("send config", config);
    }
    VESKSTATUS QueryFuncInterface(uint64_t first, uint64_t second) override
    {
        lastWords[0] = first;
        lastWords[1] = second;
        return Passed("query func", nullptr);
    }
    VESKSTATUS ReplyEventReport(EVENT_REPORT* report, uint32_t reply) override
    {
        lastWords[0] = reply;
        return Passed("reply", report);
    }
    VESKSTATUS AddProtectedItems(const ProtectedItemList* list) override { return Passed("add items", list); }
    VESKSTATUS RemoveProtectedItems(const ProtectedItemList* list) override { return Passed("remove items", list); }
    VESKSTATUS BackupReadFile(const BackupReadFileInParam* in, BackupReadFileOutParam*) override
    {
        return Passed("backup read", in);
    }
    VESKSTATUS GetProcessForensicData(void* in, void*) override { return Passed("forensic", in); }
    VESKSTATUS ADCSetExtInclusion(const ExtInclusionRecord* record, uint32_t value) override
    {
        lastWords[0] = record->ullData;
        lastWords[1] = (static_cast<uint64_t>(record->uiData) << 32) | value;
        return Passed("ext inclusion", record);
    }
    VESKSTATUS FileCSISetPidInclusion(const uint32_t* pid, uint32_t value) override
    {
        lastWords[0] = *pid;
        lastWords[1] = value;
        return Passed("pid inclusion", pid);
    }
    VESKSTATUS AddDenyListEntry(const DenyListRequest* request) override { return Passed("deny add", request); }
    VESKSTATUS RemoveDenyListEntry(const DenyListRequest* request) override { return Passed("deny remove", request); }
    VESKSTATUS ClearDenyListEntries(const DenyListRequest* request) override { return Passed("deny clear", request); }
    VESKSTATUS CopyRCMData(RCM_API_TABLE* table) override { return Passed("rcm", table); }
    VESKSTATUS CheckNonSharedPath(const wchar_t* path, uint8_t*) override { return Passed("share check", path); }
    VESKSTATUS ExecuteCommand(const SysEvtCommand* command, uint32_t*) override { return Passed("command", command); }
    VESKSTATUS SetProcessExclusionLimit(uint32_t limit) override
    {
        lastWords[0] = limit;
        return Passed("exclusion limit", nullptr);
    }
    VESKSTATUS UpdateDriverConfig() override { return Passed("update driver config", nullptr); }
    std::wstring configVersion;  // empty: the query fails
    VESKSTATUS GetDriverConfigVersion(std::wstring& version) override
    {
        version = configVersion;
        return configVersion.empty() ? VESK_E_HELPER_CALL_FAILED : VESK_OK;
    }
    void ShareWithCrashLoopPrevention(const PluginInterfaceOrganizer&) override { m_journal.Add("share with blp"); }
    void TakeBackFromCrashLoopPrevention() override { m_journal.Add("take back from blp"); }

private:
    Journal& m_journal;
};

class FakeBlp final : public IBlpPort {
public:
    explicit FakeBlp(Journal& journal) : m_journal(journal) {}
    void LoadSystemConfig() override { m_journal.Add("blp load"); }
    void SystemConfigChange(const VESK_DataHandleWrapper&) override { m_journal.Add("blp change"); }
    bool bStatusAnswer = true;
    void ResetFailureCountForAllModules() override { m_journal.Add("blp reset all"); }
    bool RetriveDriversStatus(std::wstring& document, bool bReset) override
    {
        m_journal.Add(bReset ? "blp status reset" : "blp status");
        document = L"{\"drivers\":[]}";
        return bStatusAnswer;
    }
    std::wstring FastDriversStatusJson() override { return L"[]\n"; }
    void ResetFailureCountForRunningModules() override { m_journal.Add("blp reset running"); }

private:
    Journal& m_journal;
};

class FakeAmsiHelper final : public IAmsiHelperPort {
public:
    FakeAmsiHelper(Journal& journal, bool bReady, VESKSTATUS heal) : m_journal(journal), m_bReady(bReady), m_heal(heal)
    {
    }
    ~FakeAmsiHelper() override { m_journal.Add("amsi deleted"); }
    bool IsReady() const noexcept override { return m_bReady; }
    VESKSTATUS HealInstalledProviders(const std::wstring& folder) override
    {
        m_journal.Add("heal " + std::string(folder.begin(), folder.end()));
        return m_heal;
    }
    void SetRegisterAMSI(bool bRegister) override { m_journal.Add(bRegister ? "register amsi" : "keep amsi off"); }
    const CAMSIHelper* Helper() const noexcept override { return nullptr; }
    VESKSTATUS UpdateAMSIProvider(const std::wstring& folder) override
    {
        m_journal.Add("update amsi " + std::string(folder.begin(), folder.end()));
        return updateAnswer;
    }
    VESKSTATUS SetAmsiExcludeAppname(const CommandRecord*) override
    {
        m_journal.Add("amsi exclude");
        return 0x20FF0500;
    }
    std::vector<std::wstring> ProviderFiles() const override { return providers; }
    VESKSTATUS GetFileVersion(const std::wstring& file, std::wstring& version) const override
    {
        if (file.find(L"missing") != std::wstring::npos)
            return VESK_E_INVALID_ARG;
        version = L"1.2.3";
        return VESK_OK;
    }

    VESKSTATUS updateAnswer = VESK_OK;
    std::vector<std::wstring> providers;

private:
    Journal& m_journal;
    bool m_bReady;
    VESKSTATUS m_heal;
};

// Components whose objects the test keeps raw pointers to while start-up owns them.
class FakeComponents final : public IPluginComponents {
public:
    Journal journal;
    bool bVerified = true;
    VESKSTATUS driverConstruct = VESK_OK;
    bool bHelperCheckOn = false;  // the signature check's switch
    bool bMakePool = true;
    bool bThrowInMakePool = false;
    bool bPoolHasPool = true;
    VESKSTATUS poolConstruction = VESK_OK;
    uint32_t workersResult = 0;
    FakeDriver* driver = nullptr;
    FakePool* pool = nullptr;
    PoolArguments lastArguments{};
    bool bWindows10 = true;
    bool bMakeAmsi = true;
    bool bAmsiReady = true;
    VESKSTATUS amsiHeal = VESK_OK;

    // Run at the check and where the helper library is loaded, with the library's path.
    std::function<void(const std::wstring&)> onVerify;
    std::function<void(const std::wstring&)> onMakeDriver;

    bool VerifyHelperFile(const std::wstring& path) override
    {
        journal.Add("verify");
        verifiedPath = path;
        if (onVerify)
            onVerify(path);
        return bVerified;
    }
    bool IsHelperCheckOn() override
    {
        journal.Add("ask check");
        return bHelperCheckOn;
    }
    std::unique_ptr<IDriverHelperPort> MakeDriverHelper(const std::wstring& folder, VESKSTATUS& status) override
    {
        journal.Add("make driver");
        driverFolder = folder;
        if (onMakeDriver)
            onMakeDriver(folder + L"QxSysEvt.dll");
        status = driverConstruct;
        auto made = std::make_unique<FakeDriver>(journal);
        driver = made.get();
        return made;
    }
    std::unique_ptr<IEventPoolPort> MakePool(const PoolArguments& arguments) override
    {
        journal.Add("make pool");
        lastArguments = arguments;
        if (bThrowInMakePool)
            throw std::bad_alloc();
        if (!bMakePool)
            return nullptr;
        auto made = std::make_unique<FakePool>(journal);
        made->bHasPool = bPoolHasPool;
        made->construction = poolConstruction;
        made->workersResult = workersResult;
        pool = made.get();
        return made;
    }

    bool IsWindows10OrLater() override { return bWindows10; }
    std::unique_ptr<IAmsiHelperPort> MakeAmsiHelper() override
    {
        journal.Add("make amsi");
        if (!bMakeAmsi)
            return nullptr;
        auto made = std::make_unique<FakeAmsiHelper>(journal, bAmsiReady, amsiHeal);
        amsi = made.get();
        return made;
    }
    void UninstallAmsiProvider() override { journal.Add("uninstall amsi"); }
    IBlpPort* Blp() override { return &blp; }

    FakeAmsiHelper* amsi = nullptr;
    FakeBlp blp{journal};

    std::wstring verifiedPath;
    std::wstring driverFolder;  // where the helper library is loaded from
};
