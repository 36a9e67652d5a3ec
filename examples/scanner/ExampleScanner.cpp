// A scan module as small as it can be: a plug-in of its own that registers with
// Sarvock for file opens and blocks an open of any file named eicar.com.
//
// It uses only what a plug-in of the platform has: the headers of sdk/, the
// host's table of functions, and the platform's message-buffer library.
//
// Threads: the host calls the exports one at a time. Sarvock's workers call
// CallFunc with NOTIFY_ID_DISPATCH_EVENT, several at once and while the host
// runs an export; the handler reads only the event and an atomic counter.
#include <windows.h>

#include <atomic>
#include <cwctype>
#include <string_view>

#include "AskEvent.h"
#include "CommonPluginInterface.h"
#include "PluginExports.h"
#include "VeskApi.h"
#include "VeskEventIds.h"
#include "VeskFunctionIds.h"
#include "VeskModule.h"
#include "VeskMsg.h"
#include "VeskMsgItems.h"

namespace {

constexpr uint32_t kModuleId = 39001;
constexpr uint32_t kInterfaceId = 390011;
constexpr uint32_t kVersion[3] = {1, 0, 1};
// The raw event type of a file open (file access type 1); see pool/EventIdMap.cpp.
constexpr uint32_t kRawFileOpen = 0;

bool EndsWithNoCase(std::wstring_view text, std::wstring_view tail)
{
    if (text.size() < tail.size())
        return false;
    text.remove_prefix(text.size() - tail.size());
    for (size_t i = 0; i < tail.size(); ++i)
        if (std::towlower(text[i]) != tail[i])
            return false;
    return true;
}

class CExampleScanner final : public ICommonPluginInterface {
public:
    // Slot 0: the object is static, so nothing is freed.
    void* DeletingDestructor(uint32_t) noexcept override { return this; }
    uint32_t GetModuleID() noexcept override { return kModuleId; }
    uint32_t GetInterfaceID() noexcept override { return kInterfaceId; }
    void GetModuleVersion(uint32_t* version) noexcept override
    {
        for (const uint32_t part : kVersion)
            *version++ = part;
    }

    // Sarvock's event processor delivers each event registered for here. The
    // verdict goes into `out`; the return value says whether the call worked.
    VESKSTATUS CallFunc(uint32_t functionId, void* in, void* out) noexcept override
    {
        if (functionId != NOTIFY_ID_DISPATCH_EVENT)
            return VESK_E_NOT_SUPPORTED;
        if (!in || !out)
            return VESK_E_INVALID_ARG;
        m_uiEventsSeen.fetch_add(1, std::memory_order_relaxed);
        const auto* event = static_cast<const AskEvent*>(in);
        // The worker's platform record; the driver's report would do as well.
        const VESK_SysEvent* record = event->pSysEvent;
        const bool bBlock = record && record->pwszPath && EndsWithNoCase(record->pwszPath, L"\\eicar.com");
        *static_cast<uint32_t*>(out) = bBlock ? VESK_E_VERDICT_BLOCK : VESK_OK;
        return VESK_OK;
    }

    uint32_t EventsSeen() const noexcept { return m_uiEventsSeen.load(); }

private:
    std::atomic<uint32_t> m_uiEventsSeen{0};
};

CExampleScanner g_scanner;
PluginInterfaceOrganizer* g_pHost = nullptr;  // between Initialize and Uninitialize

// Registers (or withdraws) the scanner for file opens: one message, sent to
// Sarvock's interface through the host table. Sarvock reads the message while
// the call runs; the sender keeps and destroys it.
VESKSTATUS SendRegistration(uint32_t functionId)
{
    if (!g_pHost)
        return VESK_E_NOT_INITIALIZED;
    const HostInterfaceHandle sarvock = g_pHost->pfQueryInterface(g_pHost, MakeInterfaceKey(ID_INTERFACE_SARVOCK));
    if (!sarvock)
        return VESK_E_INTERFACE_NOT_AVAILABLE;

    VESK_DataHandleWrapperLayout message{nullptr, {}};
    VESK_Msg_CreateDataHandle(0, &message.handle);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_EVENT_ID, NOTIFY_ID_EVENT_FILEIO);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_REGISTRATION_FORMAT, RAW_EVENT_FORMAT_IDS);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_MODULE_ID, kModuleId);
    VESK_Msg_PutUInt32(message.handle, MSG_ITEM_INTERFACE_ID, kInterfaceId);
    VESK_Msg_PutBinary(message.handle, MSG_ITEM_REGISTRATION_ARRAY, &kRawFileOpen, sizeof kRawFileOpen);
    const VESKSTATUS status = g_pHost->pfCallFunc(g_pHost, sarvock, functionId, &message, nullptr);
    VESK_Msg_DestroyDataHandle(&message.handle);
    g_pHost->pfReleaseInterface(g_pHost, sarvock);
    return status;
}

}  // namespace

extern "C" {

VESK_DLLEXPORT VESKSTATUS Plugin_Interface_Initialize(PluginInterfaceOrganizer* host)
{
    if (!host)
        return VESK_E_INVALID_ARG;
    g_pHost = host;
    return VESK_OK;
}

// Sarvock's interface exists once Sarvock is initialised; events flow once the
// host has sent Sarvock the ready-to-initialise notification.
VESK_DLLEXPORT VESKSTATUS Plugin_Interface_PostInitialize()
{
    return SendRegistration(NOTIFY_ID_REGISTER_RAW_EVENTS);
}

VESK_DLLEXPORT VESKSTATUS Plugin_Interface_PreUninitialize()
{
    return SendRegistration(NOTIFY_ID_UNREGISTER_RAW_EVENTS);
}

VESK_DLLEXPORT VESKSTATUS Plugin_Interface_Uninitialize()
{
    g_pHost = nullptr;
    return VESK_OK;
}

VESK_DLLEXPORT VESKSTATUS Plugin_Interface_OnNotify(uint32_t, void*, void*)
{
    return VESK_E_NOT_SUPPORTED;
}

VESK_DLLEXPORT VESKSTATUS Plugin_Interface_CallFunc(ICommonPluginInterface* object, uint32_t functionId, void* in,
                                                    void* out)
{
    return object ? object->CallFunc(functionId, in, out) : VESK_E_INVALID_ARG;
}

VESK_DLLEXPORT ICommonPluginInterface* Plugin_Interface_QueryInterface(uint32_t interfaceId)
{
    return interfaceId == kInterfaceId ? &g_scanner : nullptr;
}

VESK_DLLEXPORT VESKSTATUS Plugin_Interface_Release()
{
    return VESK_OK;
}

VESK_DLLEXPORT uint32_t Plugin_Interface_GetModuleID()
{
    return kModuleId;
}

VESK_DLLEXPORT void Plugin_Interface_GetModuleVersion(uint32_t* version)
{
    if (version)
        g_scanner.GetModuleVersion(version);
}

// For the example's test: how many events the handler was given.
VESK_DLLEXPORT uint32_t ExampleScanner_EventsSeen()
{
    return g_scanner.EventsSeen();
}

}  // extern "C"
