// The interface object as another plug-in reaches it: through its slots, not
// through the exports.
#include <gtest/gtest.h>

#include "CommonPluginInterface.h"
#include "DemoScenario.h"
#include "SystemFixture.h"
#include "VeskModule.h"

namespace {

TEST(InterfaceObject, ItsSlotsNameTheModuleAndItsVersion)
{
    HostStandinPlugin plugin{};
    ASSERT_TRUE(StartDemoPlugin(PluginBesideThisProgram(), plugin).empty());
    ICommonPluginInterface* object = plugin.pfQueryInterface(SARVOCK_INTERFACE_ID);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetModuleID(), SARVOCK_MODULE_ID);
    EXPECT_EQ(object->GetInterfaceID(), SARVOCK_INTERFACE_ID);
    object->GetModuleVersion(nullptr);  // writes nothing
    uint32_t version[4] = {0, 0, 0, 0xFEEDu};
    object->GetModuleVersion(version);
    EXPECT_EQ(version[0], 6u);
    EXPECT_EQ(version[1], 6u);
    EXPECT_EQ(version[2], 6764u);
    EXPECT_EQ(version[3], 0xFEEDu);  // three numbers, no more
    StopDemoPlugin(plugin);
}

}  // namespace
