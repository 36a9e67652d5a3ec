// The rules that take events out of inspection, through the plug-in's exports:
// a trusted process is answered early and still inspected, and an installer's
// tree is excluded at the driver and then inspected again. Each rule is met by
// the event it lets by and by its nearest neighbour, which must be inspected.
#include <gtest/gtest.h>

#include <string>

#include "InstallerScene.h"
#include "SystemFixture.h"
#include "TrustedProcessScene.h"

namespace {

TEST(PolicyScenes, ATrustedProcessIsAnsweredEarlyAndStillInspected)
{
    const TrustedProcessScene scene = RunTrustedProcessScene(PluginBesideThisProgram());
    ASSERT_TRUE(scene.wstrFailure.empty()) << Narrow(scene.wstrFailure);
    EXPECT_EQ(scene.trusted.wstrVerdict, L"allowed") << "answered before the scanner could block it";
    EXPECT_TRUE(scene.bTrustedAnsweredFirst);
    EXPECT_TRUE(scene.bTrustedStillScanned);
    EXPECT_EQ(scene.neighbour.wstrVerdict, L"blocked") << "the same file name in another folder is not trusted";
    EXPECT_TRUE(scene.bNeighbourAnsweredAfter);
    EXPECT_EQ(scene.uiViolations, 0u) << Narrow(scene.wstrViolations);
    EXPECT_TRUE(scene.Passed());
}

TEST(PolicyScenes, AnInstallersTreeIsExcludedAndThenInspectedAgain)
{
    const InstallerScene scene = RunInstallerScene(PluginBesideThisProgram());
    ASSERT_TRUE(scene.wstrFailure.empty()) << Narrow(scene.wstrFailure);
    for (const DemoResult& result : scene.results)
        EXPECT_TRUE(result.bAsExpected) << Narrow(result.event.pwszProcess) << " " << Narrow(result.event.pwszTarget)
                                        << ": " << Narrow(result.wstrVerdict) << ", expected "
                                        << Narrow(result.event.pwszExpected);
    EXPECT_TRUE(scene.bTreeExcluded);
    EXPECT_TRUE(scene.bUnvouchedInspected) << "an installer nobody vouches for stays inspected";
    EXPECT_TRUE(scene.bTreeRestored) << "the installer's end takes its helper's exclusion back";
    EXPECT_TRUE(scene.bTaskScheduled);
    EXPECT_TRUE(scene.bTimedTreeExcluded);
    EXPECT_TRUE(scene.bTimedTreeRestored) << "the task ends the installer's own exclusion too";
    EXPECT_EQ(scene.uiViolations, 0u) << Narrow(scene.wstrViolations);
}

}  // namespace
