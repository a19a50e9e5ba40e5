// Every screenshot view in a real run of the built program on the test's screen, each with its
// own HOME: the picture has the view's size at twice its pixels, the run ends by itself with 0
// and writes no project or preference file, and the click and hit tests report that the
// master's rack sub-tab buttons work. The pictures stay in the build folder for people to look at.
#include "app/AppFixture.h"
#include "app/ProgramChild.h"
#include "app/Screenshots.h"

#include <chrono>

namespace
{
struct ViewCase
{
    const char* name; // as given to --dialog=; empty: the console without a view
    int width, height;
};

constexpr ViewCase kViews[] = {
    { "", 3360, 2000 },
    { "fx", 2080, 760 },
    { "effect", 1040, 616 },
    { "effect2", 1040, 736 },
    { "effect3", 1040, 444 }, // any other "effect" name: the pitch corrector
    { "padedit", 1240, 760 },
    { "pads", 1800, 1080 },
    { "padspin", 3360, 2000 },
    { "detect", 1800, 1440 },
    { "apps", 1800, 1440 },
    { "master_eq", 3360, 2000 },
    { "master_comp", 3360, 2000 },
    { "master_imager", 3360, 2000 },
    { "master_limiter", 3360, 2000 },
    { "clicktest", 3360, 2000 },
    { "hittest", 3360, 2000 },
    { "rackall", 3360, 2000 },
    { "rackfold", 3360, 2000 },
    { "insmenu", 3360, 2000 },
    { "mini", 3360, 2000 },
    { "accordion", 3360, 2000 },
    { "duck", 3360, 2000 },
    { "buses", 3360, 2000 },
    { "vca", 3360, 2000 },
    { "player", 1120, 1020 },
    { "diag", 1280, 1120 },
    { "remote", 1040, 680 },
    { "prefs", 1160, 1120 },
    { "routing", 2600, 2800 },
    { "icons", 1800, 3000 },
    { "plugins", 1800, 1440 },
    { "no-such-view", 1800, 1440 }, // the settings window at its first tab
};

juce::String caseName (const ViewCase& view)
{
    return juce::String (view.name).isEmpty() ? "console" : juce::String (view.name).replaceCharacter ('-', '_');
}

// The lines of the run's output from the one starting with `head`, `count` lines in all.
juce::StringArray reportFrom (const juce::String& output, const juce::String& head, int count)
{
    const auto lines = juce::StringArray::fromLines (output);
    for (int i = 0; i < lines.size(); ++i)
        if (lines[i].startsWith (head))
        {
            juce::StringArray report;
            for (int k = i; k < juce::jmin (lines.size(), i + count); ++k)
                report.add (lines[k]);
            return report;
        }
    return {};
}

class ScreenshotView : public ::testing::TestWithParam<ViewCase>
{
};
} // namespace

// Every view the console knows has its case here; a prefix is covered by a name it begins.
TEST (ScreenshotViews, EveryViewNameHasARun)
{
    for (const auto& known : vx::screenshotViewNames())
    {
        const bool prefix = known.endsWithChar ('*');
        const auto stem = known.trimCharactersAtEnd ("*");
        bool covered = false;
        for (const auto& view : kViews)
            covered = covered || (prefix ? juce::String (view.name).startsWith (stem) : stem == view.name);
        EXPECT_TRUE (covered) << known;
    }
}

TEST_P (ScreenshotView, RealRunWritesTheViewAndEndsByItself)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    const auto& view = GetParam();
    vxtest::AppHome home;
    home.set ("VX_SCREENSHOT_REMOTE_PIN", juce::String ("483920"));
    const auto shot = juce::File (VXTEST_BUILD_DIR).getChildFile ("app-shots").getChildFile ("views").getChildFile (caseName (view) + ".png");
    shot.getParentDirectory().createDirectory();
    shot.deleteFile();
    const auto log = home.root.getChildFile ("run.log");

    juce::StringArray arguments { "--screenshot=" + shot.getFullPathName() };
    if (juce::String (view.name).isNotEmpty())
        arguments.add ("--dialog=" + juce::String (view.name));
    vxtest::Program run;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE (run.start (arguments, log));
    ASSERT_TRUE (run.finished (60000)) << "the run did not end by itself";
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    const auto output = log.loadFileAsString();

    EXPECT_EQ (run.exitCode(), 0);
    EXPECT_EQ (vxtest::pictureSize (shot), juce::Point<int> (view.width, view.height)) << output;
    EXPECT_FALSE (home.projectFile().exists());
    EXPECT_FALSE (home.prefsFile().exists());

    const juce::String name (view.name);
    // Every view but the click test prints no click report, and every view but the hit test no
    // hit report.
    juce::StringArray reports;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith ("CLICKTEST"))
            reports.add (line);
    if (name == "clicktest")
    {
        EXPECT_EQ (reports, juce::StringArray ({ "CLICKTEST IMAGER -> imager, EQ -> eq, LIMIT -> limiter, COMP -> comp, EQ -> eq" }))
            << output;
        EXPECT_GE (seconds, 4.0 + 2.6) << "the run ends 2.6 s after the capture";
    }
    else
        EXPECT_TRUE (reports.isEmpty()) << output;
    if (name == "hittest")
        EXPECT_EQ (reportFrom (output, "HITTEST", 5),
                   juce::StringArray ({ "HITTEST", "EQ visible=1 -> juce::TextButton 'EQ' (OK)",
                                        "COMP visible=1 -> juce::TextButton 'COMP' (OK)",
                                        "IMAGER visible=1 -> juce::TextButton 'IMAGER' (OK)",
                                        "LIMIT visible=1 -> juce::TextButton 'LIMIT' (OK)" }))
            << output;
    else
        EXPECT_FALSE (output.contains ("HITTEST")) << output;
}

INSTANTIATE_TEST_SUITE_P (Views, ScreenshotView, ::testing::ValuesIn (kViews),
                          [] (const ::testing::TestParamInfo<ViewCase>& info) { return caseName (info.param).toStdString(); });
