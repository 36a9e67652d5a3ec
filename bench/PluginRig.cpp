#include "PluginRig.h"

#include "CommonPluginInterface.h"
#include "DemoScenario.h"
#include "HostRecords.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"

uint64_t BenchHandlerKey()
{
    return MakeInterfaceKey(DEMO_SCANNER_MODULE, DEMO_SCANNER_INTERFACE);
}

std::wstring FolderOfThisProgram()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

std::wstring CPluginRig::Start(const std::wstring& pluginPath, BenchHandler& handler)
{
    std::wstring failure;
    const std::wstring folder = pluginPath.substr(0, pluginPath.find_last_of(L'\\') + 1);
    if (!m_driver.Load(folder + L"QxSysEvt.dll", failure))
        return failure;
    m_driver.pfReset();
    failure = StartDemoPlugin(pluginPath, m_plugin);
    if (!failure.empty())
        return failure;
    // After the start, whose reset of the host's copy turns guard pages back
    // on: heap reports, as the floor's, so that millions of them pass.
    m_driver.pfSetGuardPages(0);
    // The registrations stand; only the scanner behind the key changes.
    HostStandin_AddPlugin(BenchHandlerKey(), BenchHandler::Call, &handler);
    m_repository.Install();  // the start's host reset took any earlier one away
    return {};
}

VESKSTATUS CPluginRig::ChangeConfiguration(const std::map<ConfigId, ConfigStandinValue>& changes)
{
    ICommonPluginInterface* object = m_plugin.hModule ? m_plugin.pfQueryInterface(SARVOCK_INTERFACE_ID) : nullptr;
    if (!object)
        return VESK_E_NOT_INITIALIZED;
    for (const auto& [id, value] : changes)
        m_repository.Set(id, value);
    VESK_DataHandleWrapper message;
    MakeChangeMessage(changes, message);
    EventNotifyRecord record{};
    record.uiEventId = VESK_EVENT_ID_CONFIG_CHANGE;
    record.hEvent = message.Handle();
    return m_plugin.pfCallFunc(object, NOTIFY_ID_DISPATCH_EVENT, &record, nullptr);
}

void CPluginRig::Stop()
{
    StopDemoPlugin(m_plugin);
    m_plugin = {};
}
