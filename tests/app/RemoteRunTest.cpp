// The phone's road into the running console: the built program started with its web remote on,
// a login with the PIN over loopback, a fader command, and the state and the screen showing it.
#include "app/AppFixture.h"
#include "app/ConsoleWindow.h"
#include "ui/Render.h"
#include "webremote/HttpClient.h"

using namespace vx;

TEST (RemoteRun, APhoneCommandMovesTheFaderOfTheRunningConsole)
{
    if (std::getenv ("DISPLAY") == nullptr || vxtest::run ({ "xdotool", "version" }).isEmpty())
        GTEST_SKIP() << "no display or no xdotool";
    vxtest::AppHome home;

    // The preferences of a user who switched the remote on, on a free loopback port.
    juce::StreamingSocket probe;
    ASSERT_TRUE (probe.createListener (0, "127.0.0.1"));
    const int port = probe.getBoundPort();
    probe.close();
    auto& prefs = Prefs::get();
    prefs.remoteOn = true;
    prefs.remotePort = port;
    prefs.remotePin = "482913";
    ASSERT_TRUE (prefs.save());

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { VXTEST_APP }, 0));
    vxtest::ConsoleWindow window;
    ASSERT_TRUE (window.find());

    std::string token;
    ASSERT_TRUE (vxtest::waitFor ([&] {
        const auto r = vxtest::get (port, "/api/login?pin=482913");
        token = juce::JSON::parse (juce::String (r.body))["token"].toString().toStdString();
        return r.status == 200 && ! token.empty();
    }, 10000)) << "the console serves the remote";

    EXPECT_EQ (vxtest::get (port, "/api/do?a=fader&i=0&v=-6&t=" + token).status, 200);
    // The command reaches the message thread, which pushes the new state at once.
    double fader = 0.0;
    EXPECT_TRUE (vxtest::waitFor ([&] {
        const auto state = juce::JSON::parse (juce::String (vxtest::get (port, "/api/state?t=" + token).body));
        const auto* channels = state["ch"].getArray(); // "{}" until the first push
        if (channels == nullptr || channels->isEmpty())
            return false;
        fader = (double) channels->getReference (0)["f"];
        return std::abs (fader + 6.0) < 0.01;
    }, 3000)) << "state shows " << fader;

    std::this_thread::sleep_for (std::chrono::milliseconds (300)); // the strip catches up on its tick
    vxtest::savePng (window.shot(), "console-remote-fader.png");
    program.kill();
}
