// The virtual driver installer: versions from the property list, the carried bundles, the
// command lines with every path one quoted word, and the admin runners.
#include "panels/IntegrationFixture.h"

#include <gtest/gtest.h>

using namespace vx;

namespace
{
// Checks the shell scripts that install and remove the two driver bundles, first as text and then
// by running them. The carried folder is the source of the copy and the plug-in folder its target;
// both reach the scripts through the driver settings, so a test that changes them sets the
// settings before asking for a script. runAndWait passes a script to the admin runner and pumps
// messages until the callback has stored the outcome in result. The tests then look at the
// verdict, the output and the files on disk.
struct VirtualDriverTest : vxtest::IntegrationFixture
{
    // Empty while a script is running; afterwards it holds the success flag and the script's
    // output.
    std::optional<std::pair<bool, juce::String>> result;

    void runAndWait (const juce::String& script, const juce::String& prompt)
    {
        // Without the reset, the outcome of an earlier run would end the wait at once.
        result.reset();
        VirtualDriver::runAdmin (script, prompt, [this] (bool ok, juce::String output) {
            // The callback comes on the message thread, the same one that waits here, so result
            // needs no lock.
            EXPECT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
            result = std::make_pair (ok, output);
        });
        ASSERT_TRUE (vxtest::pumpUntil ([&] { return result.has_value(); }, 10000));
    }
    // Every file below `folder`, as relative paths.
    static juce::StringArray filesBelow (const juce::File& folder)
    {
        juce::StringArray out;
        // Folders are listed along with files, so a stray empty folder would be noticed too.
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true))
            out.add (f.getRelativePathFrom (folder));
        out.sort (false);
        return out;
    }
};
} // namespace

TEST_F (VirtualDriverTest, TheVersionIsThePlainTextAfterTheKeyAndBothBundlesMustBeCarried)
{
    const auto folder = home.root.getChildFile ("bundles");
    struct Case
    {
        const char* what;
        juce::File bundle;
        const char* version;
    };
    const auto noString = folder.getChildFile ("NoString.driver");
    noString.getChildFile ("Contents").createDirectory();
    // The key is there but an integer follows it, so no version may be read from this list.
    noString.getChildFile ("Contents/Info.plist").replaceWithText ("<key>CFBundleVersion</key>\n<integer>3</integer>\n");
    const Case cases[] = {
        { "with the key", vxtest::fakeBundle (folder, "A.driver", "2.4.1"), "2.4.1" },
        { "without the key", vxtest::fakeBundle (folder, "B.driver", ""), "" },
        { "without a property list", folder.getChildFile ("C.driver"), "" },
        { "with no string after the key", noString, "" },
    };
    // The case above stores only a path, so the folder can still be created here, before the loop
    // reads it.
    folder.getChildFile ("C.driver").createDirectory();
    for (const auto& c : cases)
        EXPECT_EQ (VirtualDriver::versionOf (c.bundle), c.version) << c.what;
    EXPECT_EQ (VirtualDriver::versionOf (vxtest::buildBundles().getChildFile (VirtualDriver::kOut)), "0.1.0");

    // Checked with no bundle, then one, then both, since a single bundle is not enough to install
    // from.
    EXPECT_FALSE (VirtualDriver::bundled());
    vxtest::fakeBundle (carried, VirtualDriver::kOut, "1");
    EXPECT_FALSE (VirtualDriver::bundled()) << "one bundle missing";
    vxtest::fakeBundle (carried, VirtualDriver::kMusic, "1");
    EXPECT_TRUE (VirtualDriver::bundled());
}

TEST_F (VirtualDriverTest, EveryPathIsOneQuotedWordAndEveryStepMustHold)
{
    // A single quote cannot stand inside single quotes, so each one closes the word, adds an
    // escaped quote and opens it again: it's becomes 'it'\''s'. Dollar signs, backticks and spaces
    // need no more than the surrounding quotes.
    const std::pair<const char*, const char*> quotes[] = {
        { "/plain/path", "'/plain/path'" },
        { "it's", "'it'\\''s'" },
        { "$(touch x) `y` a b", "'$(touch x) `y` a b'" },
        { "''", "''\\'''\\'''" },
    };
    for (const auto& [text, quoted] : quotes)
        EXPECT_EQ (VirtualDriver::quote (text), quoted) << text;

    auto settings = VirtualDriver::settings();
    settings.restart = "systemctl restart audio-server";
    VirtualDriver::setSettings (settings);
    const auto install = VirtualDriver::installScript();
    const auto folder = pluginFolder.getFullPathName();
    // An "or" in the chain could turn a failed step into a success.
    EXPECT_FALSE (install.contains ("||")) << install;
    // Each old bundle is removed before its copy, because cp -R into an existing bundle would
    // merge the two and keep files that the new one no longer has. The restart command is in
    // brackets so that a setting made of several commands still counts as one step.
    const juce::String expected[] = { "mkdir -p '" + folder + "'",
                                    "rm -rf '" + folder + "/VelmoMixerOut.driver'",
                                    "cp -R '" + carried.getFullPathName() + "/VelmoMixerOut.driver' '" + folder + "/'",
                                    "chown -R root:root '" + folder + "/VelmoMixerOut.driver'",
                                    "rm -rf '" + folder + "/VelmoMixerMusic.driver'",
                                    "cp -R '" + carried.getFullPathName() + "/VelmoMixerMusic.driver' '" + folder + "/'",
                                    "chown -R root:root '" + folder + "/VelmoMixerMusic.driver'",
                                    "(systemctl restart audio-server)" };
    EXPECT_EQ (install, juce::StringArray (expected, (int) std::size (expected)).joinIntoString (" && "));
    // Removal needs no mkdir, copy or owner step, but the restart still comes last and runs only
    // if both removals succeeded.
    EXPECT_EQ (VirtualDriver::uninstallScript(), "rm -rf '" + folder + "/VelmoMixerOut.driver' && rm -rf '" + folder
                                                     + "/VelmoMixerMusic.driver' && (systemctl restart audio-server)");
}

TEST_F (VirtualDriverTest, AnInstallFromAPathOfShellCharactersCopiesBothBundlesAndRunsNothingElse)
{
    // The application's own folder holds a quote, a command substitution, a backtick and spaces.
    carried = sandbox.getChildFile ("it's $(touch x) `touch y` app/drivers");
    ASSERT_TRUE (carried.createDirectory());
    for (const auto& name : VirtualDriver::bundleNames())
        ASSERT_TRUE (vxtest::buildBundles().getChildFile (name).copyDirectoryTo (carried.getChildFile (name)));
    // Passes the new carried folder on to the driver settings; the script below is built from
    // them.
    setDriverSettings();
    // Taken before the install, so that whatever is new afterwards can be told apart.
    const auto before = filesBelow (sandbox);

    const auto script = VirtualDriver::installScript();
    runAndWait (script, VirtualDriver::kInstallPrompt);
    ASSERT_TRUE (result->first) << result->second;
    // Exactly one script ran, and it reached the runner unchanged.
    EXPECT_EQ (runner->recordedScripts(), juce::StringArray ({ script }));
    EXPECT_EQ (runner->recordedPrompts(), juce::StringArray ({ VirtualDriver::kInstallPrompt }));
    for (const auto& name : VirtualDriver::bundleNames())
        EXPECT_EQ (VirtualDriver::versionOf (pluginFolder.getChildFile (name)), "0.1.0") << name;

    // Nothing but the plug-in folder and its bundles appeared.
    for (const auto& f : filesBelow (sandbox))
        EXPECT_TRUE (before.contains (f) || f.startsWith ("plugins")) << f;
    // The folder name holds "touch x" and "touch y"; inside single quotes the shell takes both as
    // plain text and runs neither.
    EXPECT_FALSE (sandbox.getChildFile ("x").exists());
    EXPECT_FALSE (sandbox.getChildFile ("y").exists());

    runAndWait (VirtualDriver::uninstallScript(), VirtualDriver::kUninstallPrompt);
    EXPECT_TRUE (result->first) << result->second;
    for (const auto& name : VirtualDriver::bundleNames())
        EXPECT_FALSE (pluginFolder.getChildFile (name).exists()) << name;
}

TEST_F (VirtualDriverTest, AFailedCopyFailsTheInstallThoughLaterStepsSucceed)
{
    vxtest::fakeBundle (carried, VirtualDriver::kOut, "1");
    // The second bundle is missing from the application: its copy fails, the owner step and
    // the restart after it would succeed.
    auto settings = VirtualDriver::settings();
    // This restart command succeeds whenever it is reached, so a chain that went on after the
    // failed copy would report success.
    settings.restart = "true";
    VirtualDriver::setSettings (settings);
    runAndWait (VirtualDriver::installScript(), VirtualDriver::kInstallPrompt);
    EXPECT_FALSE (result->first);
    // The output has to name the second bundle, so a failure in some earlier step does not pass
    // for the expected one.
    EXPECT_TRUE (result->second.contains ("VelmoMixerMusic.driver")) << result->second;
    EXPECT_FALSE (pluginFolder.getChildFile (VirtualDriver::kMusic).exists());
}

TEST_F (VirtualDriverTest, TheCommandRunnerReportsItsScriptsVerdictAndARunnerThatCannotStart)
{
    struct Case
    {
        juce::StringArray words;
        const char* script;
        bool ok;
        const char* output;
    };
    // The script goes to the program as one last word. Error output is reported like normal
    // output, and any non-zero exit, here 3, is a failure. A missing path, an unknown program name
    // and an empty command all give the same fixed message.
    const Case cases[] = {
        { { "/bin/sh", "-c" }, "echo done", true, "done" },
        { { "/bin/sh", "-c" }, "echo failed >&2; exit 3", false, "failed" },
        { { "/nonexistent/runner", "-c" }, "true", false, "Program admin tidak bisa dijalankan" },
        { { "no-such-runner-program" }, "true", false, "Program admin tidak bisa dijalankan" },
        { {}, "true", false, "Program admin tidak bisa dijalankan" },
    };
    for (const auto& c : cases)
    {
        vx::CommandAdminRunner commandRunner (c.words);
        const auto r = commandRunner.run (c.script, "prompt");
        EXPECT_EQ (r.ok, c.ok) << c.script;
        // The trim takes off the line end that echo adds.
        EXPECT_EQ (r.output.trim(), c.output) << c.script;
    }

    // The built-in command is checked first, because the variable set below replaces it.
    EXPECT_EQ (vx::CommandAdminRunner::defaultCommand(), juce::StringArray ({ "pkexec", "sh", "-c" }));
    // The value is split at spaces, but the double quotes hold "/opt/my runner" together and are
    // then dropped, which gives four words.
    home.set ("VX_ADMIN_RUNNER", juce::String ("\"/opt/my runner\" --as-root sh -c"));
    EXPECT_EQ (vx::CommandAdminRunner::defaultCommand(), juce::StringArray ({ "/opt/my runner", "--as-root", "sh", "-c" }));
}
