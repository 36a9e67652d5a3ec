#pragma once
// A host table whose event manager hands each delivery to the test's handler,
// with an engine only while the test gives one.
#include <functional>
#include <vector>

#include "AskEvent.h"
#include "NormalThreadPoolImpl.h"
#include "PluginHost.h"
#include "VeskModule.h"

class FakeHost {
public:
    FakeHost()
    {
        table.pfQueryInterface = Query;
        table.pfReleaseInterface = [](PluginInterfaceOrganizer*, HostInterfaceHandle) {};
        table.pfCallFunc = Call;
        Handler() = [](AskEvent&) { return VESK_OK; };
    }
    ~FakeHost()
    {
        Handler() = nullptr;
        Engine() = nullptr;
        Posted().clear();
    }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    // Set it only while no worker delivers.
    static std::function<uint32_t(AskEvent&)>& Handler()
    {
        static std::function<uint32_t(AskEvent&)> handler;
        return handler;
    }
    // The engine's answer word for a question of the driver; none: no engine. Set it only while no worker runs.
    static std::function<uint32_t(const AskEvent&)>& Engine()
    {
        static std::function<uint32_t(const AskEvent&)> engine;
        return engine;
    }
    // Events posted through the event manager (0x5E25), on the worker threads.
    static std::vector<AskEvent>& Posted()
    {
        static std::vector<AskEvent> posted;
        return posted;
    }
    PluginInterfaceOrganizer table{};

private:
    static HostInterfaceHandle Query(PluginInterfaceOrganizer* host, uint64_t key)
    {
        if (key == MakeInterfaceKey(ID_INTERFACE_BRASK_ENGINE))
            return Engine() ? host : nullptr;
        return key == MakeInterfaceKey(ID_INTERFACE_EVENT_PROCESSOR) ? host : nullptr;
    }
    static VESKSTATUS Call(PluginInterfaceOrganizer*, HostInterfaceHandle, uint32_t functionId, void* input,
                           void* output)
    {
        if (functionId == CMD_BRASK_ENG_HANDLE_ASK_EVENT && Engine()) {
            *static_cast<uint32_t*>(output) = Engine()(*static_cast<const AskEvent*>(input));
            return VESK_OK;
        }
        if (functionId == 0x5E25) {
            Posted().push_back(*static_cast<AskEvent*>(input));
            return VESK_OK;
        }
        if (functionId != EVENT_MANAGER_DELIVER_EVENT || !Handler())
            return VESK_E_INVALID_ARG;
        *static_cast<uint32_t*>(output) = Handler()(*static_cast<AskEvent*>(input));
        return VESK_OK;
    }
};

inline constexpr InterfaceKey SCANNER{10030, 100301};
