// Self-protection through the plug-in's exports: the host loads Sarvock.dll
// with self-protection on, the stand-in driver reports a write to a protected
// item, and the plug-in denies it and announces the violation. A rename out of
// the log folder and a boot-time rename of the product's folder are denied too.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "SelfProtectionScene.h"

namespace {

std::wstring PluginPath()
{
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    return folder.substr(0, folder.rfind(L'\\') + 1) + L"Sarvock.dll";
}

}  // namespace

TEST(SelfProtectionScene, AWriteToAProtectedItemIsDeniedAndAnnounced)
{
    const SelfProtectionScene scene = RunSelfProtectionScene(PluginPath());
    ASSERT_TRUE(scene.wstrFailure.empty()) << std::string(scene.wstrFailure.begin(), scene.wstrFailure.end());
    EXPECT_TRUE(scene.bDefaultItemsProtected) << "the default items reached the driver";
    EXPECT_EQ(scene.denied.wstrVerdict, L"blocked");
    EXPECT_EQ(scene.neighbour.wstrVerdict, L"allowed") << "a write that touches nothing protected";
    EXPECT_EQ(scene.wstrRenameVerdict, L"blocked") << "a rename out of the log folder onto a protected file";
    EXPECT_EQ(scene.wstrPendingRenameVerdict, L"blocked") << "the value name in another letter case";
    EXPECT_EQ(scene.uiAnnouncements, 2u) << "the driver's two protected touches are announced";
    EXPECT_EQ(scene.uiViolations, 0u) << std::string(scene.wstrViolations.begin(), scene.wstrViolations.end());
    EXPECT_TRUE(scene.Passed());
}
