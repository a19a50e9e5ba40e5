/*
 * Checks which path vx::bundledResourceFor gives for a program's location and a resource name,
 * using a temporary Tree that is deleted when the test ends. An entry in Resources beside the
 * program comes first; otherwise the helper and driver names lead to build folders under a parent
 * that holds native. The program file itself is not created, and the answer may name a file that
 * does not exist.
 */
#include "integration/BundledResource.h"

#include <gtest/gtest.h>

namespace
{
struct Tree
{
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("vx-resource-test-" + juce::Uuid().toString());
    ~Tree() { root.deleteRecursively(); }

    juce::File make (const juce::String& relative, bool folder = false) const
    {
        const auto f = root.getChildFile (relative);
        if (folder)
            f.createDirectory();
        else
        {
            f.getParentDirectory().createDirectory();
            f.replaceWithText ("x");
        }
        return f;
    }
};
} // namespace

TEST (BundledResource, ResourcesBesideTheProgramWinOverTheSourceTree)
{
    Tree tree;
    const auto exe = tree.root.getChildFile ("src/a/b/bin/app");
    // The walk upward from bin would find this, so the test covers the order of preference and not
    // just the lookup in Resources.
    tree.make ("src/native", true);
    const auto program = tree.make ("src/a/b/bin/Resources/velmo-vizado");
    const auto driver = tree.make ("src/a/b/bin/Resources/drivers/VelmoMixerOut.driver", true);

    EXPECT_EQ (vx::bundledResourceFor (exe, "velmo-vizado"), program);
    EXPECT_EQ (vx::bundledResourceFor (exe, "drivers/VelmoMixerOut.driver"), driver);
}

TEST (BundledResource, ASourceTreeBuildFindsTheFolderThatHoldsNative)
{
    Tree tree;
    const auto exe = tree.root.getChildFile ("src/a/b/bin/app");
    const auto src = tree.make ("src/native", true).getParentDirectory();
    // Nearer to the program than src/native, so a check for mere existence would stop at src/a.
    tree.make ("src/a/native"); // a file, not a folder: passed over

    EXPECT_EQ (vx::bundledResourceFor (exe, "velmo-vizado"), src.getChildFile ("native/vizado/build/velmo-vizado"));
    EXPECT_EQ (vx::bundledResourceFor (exe, "drivers/VelmoMixerOut.driver"),
               src.getChildFile ("drivers/macos/build/VelmoMixerOut.driver"));
    EXPECT_EQ (vx::bundledResourceFor (exe, "drivers/VelmoMixerMusic.driver"),
               src.getChildFile ("drivers/macos/build/VelmoMixerMusic.driver"));
    // Other names stay at their place among the resources, missing or not.
    EXPECT_EQ (vx::bundledResourceFor (exe, "cards.json"), exe.getSiblingFile ("Resources/cards.json"));
}

TEST (BundledResource, TheWalkStopsEightLevelsAboveTheProgramsFolder)
{
    Tree tree;
    // "native" nine levels above the program's folder is out of reach.
    tree.make ("native", true);
    const auto exe = tree.root.getChildFile ("1/2/3/4/5/6/7/8/9/app");
    const auto eighth = tree.root.getChildFile ("1");
    // From folder 9, eight levels up is 1. Nothing was found, so the path is built from that last
    // folder.
    EXPECT_EQ (vx::bundledResourceFor (exe, "velmo-vizado"), eighth.getChildFile ("native/vizado/build/velmo-vizado"));

    // Eight levels up is the last folder tried.
    tree.make ("1/native", true);
    EXPECT_EQ (vx::bundledResourceFor (exe, "velmo-vizado"), eighth.getChildFile ("native/vizado/build/velmo-vizado"));
    const auto deeper = tree.root.getChildFile ("1/2/3/4/5/6/7/8/9/10/app");
    // From folder 10, eight levels up is 2. The native in 1 is nine levels away and goes unseen,
    // so the answer falls back to 2.
    EXPECT_EQ (vx::bundledResourceFor (deeper, "velmo-vizado"),
               tree.root.getChildFile ("1/2/native/vizado/build/velmo-vizado"));
}
