#include <gtest/gtest.h>

#include "PluginInterfaceClass.h"

namespace {

// A host table that knows one interface and counts what is asked of it.
struct CountingHost {
    PluginInterfaceOrganizer table{};
    uint64_t lastKey = 0;
    int queries = 0;
    int releases = 0;
    int calls = 0;
    int handleTag = 0;

    CountingHost()
    {
        table.pfQueryInterface = [](PluginInterfaceOrganizer* t, uint64_t key) -> HostInterfaceHandle {
            auto* self = reinterpret_cast<CountingHost*>(t);
            ++self->queries;
            self->lastKey = key;
            return key == MakeInterfaceKey(ID_INTERFACE_COMMAND_MANAGER) ? &self->handleTag : nullptr;
        };
        table.pfReleaseInterface = [](PluginInterfaceOrganizer* t, HostInterfaceHandle) {
            ++reinterpret_cast<CountingHost*>(t)->releases;
        };
        table.pfCallFunc = [](PluginInterfaceOrganizer* t, HostInterfaceHandle, uint32_t id, void*, void*) {
            ++reinterpret_cast<CountingHost*>(t)->calls;
            return VESKSTATUS{0x20000000u | id};
        };
    }
};
static_assert(offsetof(CountingHost, table) == 0);

TEST(PluginInterfaceClass, NullHostAnswersNotAvailableAndCallsNothing)
{
    PluginInterfaceClass holder(nullptr, 2, 21);
    EXPECT_FALSE(holder.IsAvailable());
    EXPECT_EQ(holder.CallFunc(1, nullptr, nullptr), VESK_E_INTERFACE_NOT_AVAILABLE);
}

TEST(PluginInterfaceClass, KeyHoldsModuleLowAndInterfaceHigh)
{
    EXPECT_EQ(MakeInterfaceKey(2, 21), (uint64_t{21} << 32) | 2u);
    CountingHost host;
    {
        PluginInterfaceClass holder(&host.table, ID_INTERFACE_COMMAND_MANAGER);
    }
    EXPECT_EQ(host.lastKey, MakeInterfaceKey(2, 21));
}

TEST(PluginInterfaceClass, ReleasesExactlyOnceAvailableOrNot)
{
    CountingHost host;
    {
        PluginInterfaceClass missing(&host.table, ID_INTERFACE_TASK_MANAGER);
        EXPECT_EQ(missing.CallFunc(5, nullptr, nullptr), VESK_E_INTERFACE_NOT_AVAILABLE);
        PluginInterfaceClass present(&host.table, ID_INTERFACE_COMMAND_MANAGER);
        EXPECT_TRUE(present.IsAvailable());
        EXPECT_EQ(present.CallFunc(0x15, nullptr, nullptr), 0x20000015u);
    }
    EXPECT_EQ(host.queries, 2);
    EXPECT_EQ(host.releases, 2);
    EXPECT_EQ(host.calls, 1);
}

}  // namespace
