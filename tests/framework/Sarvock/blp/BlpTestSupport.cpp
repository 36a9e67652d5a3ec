#include "BlpTestSupport.h"

#include <windows.h>

#include <cstring>

#include "ConfigBatchCommands.h"
#include "VeskModule.h"

namespace {

FakeHost* g_host = nullptr;
int g_taskManager;
int g_osk;
int g_config;

HostInterfaceHandle Query(PluginInterfaceOrganizer*, uint64_t key)
{
    if (key == MakeInterfaceKey(ID_INTERFACE_TASK_MANAGER) && g_host->taskManagerAvailable)
        return &g_taskManager;
    if (key == MakeInterfaceKey(ID_INTERFACE_QXOSK_ADAPTER) && g_host->oskAvailable)
        return &g_osk;
    if (key == MakeInterfaceKey(ID_INTERFACE_CONFIG_MANAGER))
        return &g_config;
    return nullptr;
}

// Answers each query of the batch from the fake's values, in their own types.
VESKSTATUS AnswerConfiguration(uint32_t functionId, void* input, void* output)
{
    if (functionId != CONFIG_FUNC_BATCH_REQUEST || !input || !output)
        return VESK_E_INVALID_ARG;
    CConfigBatchCommands batch(*static_cast<VESK_DataHandleWrapper*>(input));
    for (const auto& [id, command] : batch.Impl()->m_mapCommands) {
        const auto value = g_host->config.find(id);
        if (value == g_host->config.end())
            command->SetStatus(VESK_E_NOT_INITIALIZED);
        else
            std::visit([&command](const auto& v) { command->SetValue(v); }, value->second);
    }
    return batch.PutToMessage(*static_cast<VESK_DataHandleWrapper*>(output));
}

void Release(PluginInterfaceOrganizer*, HostInterfaceHandle) {}

VESKSTATUS Call(PluginInterfaceOrganizer*, HostInterfaceHandle handle, uint32_t functionId, void* input, void* output)
{
    if (handle == &g_config)
        return AnswerConfiguration(functionId, input, output);
    if (handle == &g_taskManager) {
        if (functionId == NOTIFY_ID_ADD_SCHEDULED_TASK && input)
            g_host->tasks.push_back(*static_cast<ScheduledTaskRequest*>(input));
        return VESK_OK;
    }
    uint32_t value = 0;
    if (input && functionId != 0x24400012)
        value = *static_cast<uint32_t*>(input);
    g_host->oskCalls.emplace_back(functionId, value);
    if (Failed(g_host->oskStatus))
        return g_host->oskStatus;
    if (functionId == 0x24400012) {
        auto* size = static_cast<uint64_t*>(output);
        if (!input) {
            *size = g_host->oskDocument.size() + 1;
        } else {
            std::memcpy(input, g_host->oskDocument.data(), g_host->oskDocument.size());
        }
    }
    return VESK_OK;
}

}  // namespace

FakeHost::FakeHost()
{
    g_host = this;
    table.pfQueryInterface = &Query;
    table.pfReleaseInterface = &Release;
    table.pfCallFunc = &Call;
}

FakeHost::~FakeHost()
{
    g_host = nullptr;
}

std::string Entry(const std::string& name, const std::string& version, int failCount, const std::string& state,
                  int stopCode)
{
    return "{\"driver_name\":\"" + name + "\",\"driver_version\":\"" + version +
           "\",\"fail_count\":" + std::to_string(failCount) + ",\"driver_service_status\":\"" + state +
           "\",\"stop_code\":" + std::to_string(stopCode) + "}";
}

std::string StatusDocument(const std::vector<std::string>& entries)
{
    std::string text = "{\"status\":[";
    for (size_t i = 0; i < entries.size(); ++i)
        text += (i ? "," : "") + entries[i];
    return text + "]}";
}

void BlpTest::SetUp()
{
    m_registry = std::make_unique<PrivateRegistry>();
    QxStandin_Reset();
    m_helper = std::make_unique<CBraskSysEvtHelper>(&m_constructStatus, CBraskHelper::OwnModuleDir(), nullptr);
    ASSERT_EQ(m_constructStatus, VESK_S_HELPER_BOUND);
}

void BlpTest::TearDown()
{
    m_helper.reset();
    QxStandin_Reset();
    m_registry.reset();
}

std::unique_ptr<BLPManager> BlpTest::NewManager(const std::wstring& modules)
{
    auto manager = std::make_unique<BLPManager>(modules);
    manager->SetHostTable(m_host.table);
    manager->SetDriverHelper(m_helper.get());
    return manager;
}

std::wstring BlpTest::StoredValue(const wchar_t* name)
{
    wchar_t text[4096] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orlith\\VESKStatus\\BLP", name, RRF_RT_REG_SZ, nullptr, text,
                     &size) != ERROR_SUCCESS)
        return L"<missing>";
    return text;
}
