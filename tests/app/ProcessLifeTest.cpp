// The user's single-instance lock: one holder per lock file, released with its holder, a file
// per user's configuration folder, and which run modes skip it.
#include "app/AppFixture.h"
#include "app/ProcessLife.h"

using namespace vx;

TEST (InstanceLock, OneHolderPerFileUntilItGoes)
{
    vxtest::AppHome home;
    const auto file = instanceLockFile();
    EXPECT_EQ (file.getParentDirectory(), home.prefsFile().getParentDirectory());
    {
        InstanceLock first (file);
        EXPECT_TRUE (first.held());
        EXPECT_FALSE (InstanceLock (file).held()) << "a second start of the same user";
        EXPECT_TRUE (InstanceLock (home.root.getChildFile ("other").getChildFile ("instance.lock")).held())
            << "another user's folder";
    }
    EXPECT_TRUE (InstanceLock (file).held()) << "released with its holder";

    // A folder that cannot be made does not keep the console from starting.
    ASSERT_TRUE (home.root.getChildFile ("blocked").replaceWithText ("x"));
    EXPECT_TRUE (InstanceLock (home.root.getChildFile ("blocked").getChildFile ("instance.lock")).held());
}

TEST (InstanceLock, OnlySelfTestsAndScreenshotsRunBesideAConsole)
{
    const struct { const char* commandLine; bool beside; } cases[] = {
        { "", false },
        { "--stripshot=/tmp/s.png", false },
        { "--selftest", true },
        { "--screenshot=/tmp/a.png", true },
        { "-x --screenshot", true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (runsBesideAnInstance (c.commandLine), c.beside) << c.commandLine;
}
