// The built-in page in a real headless Chromium, driven by page-check.js (playwright-core,
// installed into the build folder on first use) against a running server on 127.0.0.1.
#include "Fixture.h"

#include <atomic>
#include <cstdlib>
#include <thread>

using namespace vxtest;

namespace
{
// The newest release that still runs on Debian 12's own Node.js 18.
constexpr const char* playwrightVersion = "1.61.1";
const juce::String playwrightPackage = juce::String ("playwright-core@") + playwrightVersion;

juce::File findOnPath (const juce::String& name)
{
    const auto* pathVar = std::getenv ("PATH");
    for (const auto& dir : juce::StringArray::fromTokens (pathVar != nullptr ? pathVar : "", ":", ""))
    {
        const auto f = juce::File::createFileWithoutCheckingPath (dir).getChildFile (name);
        if (dir.startsWithChar ('/') && f.existsAsFile())
            return f;
    }
    return {};
}

// Runs a program to its end (at most `timeoutMs`) while the message thread keeps delivering,
// and returns its output; `finished` tells whether it ended in time.
juce::String runPumping (const juce::StringArray& args, int timeoutMs, bool& finished)
{
    juce::ChildProcess child;
    finished = false;
    if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "could not start " + args[0];
    juce::String output;
    std::atomic<bool> done { false };
    std::thread reader ([&] { output = child.readAllProcessOutput(); done = true; });
    finished = pumpUntil ([&] { return done.load(); }, timeoutMs);
    if (! finished)
        child.kill();
    reader.join();
    return output;
}

const char* testState = R"json({"onAir":true,"rec":false,"panic":false,"key":0,"master":-3.5,"ml":-15,
"scenes":["Intro","<b>Scene</b>"],"scene":0,
"ch":[{"n":"Vokal","f":0,"m":false,"s":false,"l":-30,"c":"#ff0000"},
      {"n":"<img src=x onerror=alert(1)>","f":-90,"m":true,"s":false,"l":-70,"c":"red;background:url(x)"},
      {"n":"Gitar","f":6,"m":false,"s":true,"l":3,"c":"#9a6bff"}],
"pads":[{"n":"Kick","on":false,"i":0},{"n":"","on":true,"i":3}]})json";
} // namespace

class PageInBrowser : public RemoteFixture
{
protected:
    const char* startPin() const override { return "4321"; }
    void configure (vx::WebRemote&) override { pushState (testState); }

    // A fader command is answered with the owner's own value for that channel (as a clamping
    // handler might); "retro" stands in for the operator making a new PIN on the mixer.
    void answer (const juce::StringPairArray& pairs) override
    {
        if (pairs["a"] == "fader")
        {
            auto state = juce::JSON::parse (testState);
            state["ch"][0].getDynamicObject()->setProperty ("f", -20.0);
            pushState (juce::JSON::toString (state, true));
        }
        else if (pairs["a"] == "retro")
            remote.replacePin ("7#7&7+7");
    }
};

TEST_F (PageInBrowser, LogsInDrawsStripsSendsFaderAndShowsNamesAsText)
{
    const auto chromium = findOnPath ("chromium");
    if (! chromium.existsAsFile())
        GTEST_SKIP() << "Chromium cannot start: no 'chromium' on PATH";
    const auto node = findOnPath ("node");
    ASSERT_TRUE (node.existsAsFile()) << "the page test needs Node.js ('node' on PATH)";

    const auto home = juce::File (VXTEST_BUILD_DIR).getChildFile ("webremote-browser");
    const auto modules = home.getChildFile ("node_modules");
    const auto installed = modules.getChildFile ("playwright-core/package.json");
    if (juce::JSON::parse (installed.loadFileAsString())["version"].toString() != playwrightVersion)
    {
        const auto npm = findOnPath ("npm");
        ASSERT_TRUE (npm.existsAsFile()) << "the page test installs playwright-core with npm: no 'npm' on PATH";
        ASSERT_TRUE (home.createDirectory());
        bool finished = false;
        const auto out = runPumping ({ npm.getFullPathName(), "install", "--no-audit", "--no-fund", "--no-save",
                                       "--loglevel=error", "--prefix", home.getFullPathName(), playwrightPackage },
                                     300000, finished);
        ASSERT_TRUE (finished && installed.existsAsFile())
            << "installing " << playwrightPackage << " failed:\n" << out;
    }

    const auto key = remote.newQrKey();
    ASSERT_TRUE (key.isNotEmpty());
    juce::TemporaryFile profile;
    ASSERT_TRUE (profile.getFile().createDirectory());
    const auto script = juce::File (VXTEST_SOURCE_DIR).getChildFile ("page-check.js");
    bool finished = false;
    const auto out = runPumping ({ node.getFullPathName(), script.getFullPathName(), modules.getFullPathName(),
                                   "http://127.0.0.1:" + juce::String (port), chromium.getFullPathName(),
                                   profile.getFile().getFullPathName(), home.getFullPathName(), key },
                                 180000, finished);
    profile.getFile().deleteRecursively();
    ASSERT_TRUE (finished) << "the page check did not end in time:\n" << out;

    const auto line = out.fromLastOccurrenceOf ("RESULT ", false, false).upToFirstOccurrenceOf ("\n", false, false);
    const auto result = juce::JSON::parse (line);
    ASSERT_TRUE (result.isObject()) << out;
    if (result.hasProperty ("skip"))
        GTEST_SKIP() << result["skip"].toString();

    const auto* checks = result["checks"].getArray();
    ASSERT_NE (checks, nullptr) << out;
    EXPECT_GE (checks->size(), 20) << out;
    for (const auto& c : *checks)
        EXPECT_TRUE ((bool) c["ok"]) << c["name"].toString() << ": " << c["detail"].toString();

    // What reached the owner, on the message thread.
    pumpFor (100);
    bool fader = false, pad = false;
    juce::StringArray burst;
    juce::String lastMaster;
    for (const auto& c : commands)
    {
        EXPECT_TRUE (c.onMessageThread);
        fader |= c.pairs["a"] == "fader" && c.pairs["i"] == "0" && c.pairs["v"] == "-90.0";
        pad |= c.pairs["a"] == "pad" && c.pairs["i"] == "3";
        if (c.pairs["a"] == "master")
            lastMaster = c.pairs["v"];
        if ((c.pairs["a"] == "mute" || c.pairs["a"] == "solo") && c.pairs["i"] == "1")
            burst.add (c.pairs["a"]);
    }
    EXPECT_TRUE (fader) << "no fader command to -90.0 for channel 0";
    EXPECT_TRUE (pad) << "no pad command for pad index 3";
    // Sent in a burst: every press arrives in order, and the fader's last value is its newest.
    EXPECT_EQ (burst.joinIntoString (","), "mute,solo");
    EXPECT_EQ (lastMaster, "0.0");
}
