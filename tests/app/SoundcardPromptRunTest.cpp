// The new-soundcard prompt in the built program: the console runs on a private JACK server, a
// JACK client of the test's own named like a sound card appears, the prompt comes up in the
// window's lower right corner within one look at the device lists, and "Gunakan" clicked with
// xdotool opens the card as the console's device.
#include "app/AppFixture.h"
#include "app/ConsoleWindow.h"
#include "engine/Device.h"
#include "support/JackCard.h"
#include "support/JackServer.h"
#include "ui/Render.h"

using namespace vx;

namespace
{
// The prompt's place in the main component of that size (the window has the menu bar above).
juce::Rectangle<int> promptIn (juce::Rectangle<int> content)
{
    return { content.getWidth() - 400, content.getHeight() - 150, 380, 116 };
}

bool showsPrompt (const juce::Image& shot, juce::Rectangle<int> prompt)
{
    // Its panel beside the message, and "Gunakan" in its own colour.
    const auto panel = shot.getPixelAt (prompt.getX() + 6, prompt.getY() + 24 + 40);
    const auto use = shot.getPixelAt (prompt.getRight() - 12 - 86, prompt.getBottom() + 24 - 12 - 4);
    return panel == juce::Colour (0xff1b1f27) && use.getRed() > 0xc0 && use.getGreen() > 0x70 && use.getBlue() < 0x30;
}
} // namespace

TEST (SoundcardPromptRun, AJackCardThatAppearsIsOfferedAndGunakanOpensIt)
{
    if (std::getenv ("DISPLAY") == nullptr || vxtest::run ({ "xdotool", "version" }).isEmpty())
        GTEST_SKIP() << "no display or no xdotool";
    vxtest::AppHome home;
    silenceJackMessages(); // the test's own look for the server's ports
    vxtest::JackServer server (2, 2);
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not installed";
    {
        juce::AudioDeviceManager probe;
        probe.initialise (0, 0, nullptr, false);
        ASSERT_NE (vxtest::readyJackType (probe), nullptr) << "the private server lists its ports";
    }

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { VXTEST_APP }, 0));
    vxtest::ConsoleWindow window;
    ASSERT_TRUE (window.find());
    // The console opened the server's "system" device before its window showed.
    auto shot = window.shot();
    const auto prompt = promptIn ({ shot.getWidth(), shot.getHeight() - 24 });
    ASSERT_FALSE (showsPrompt (shot, prompt));

    vxtest::JackCard card ("Scarlett 2i2 USB");
    ASSERT_NE (card.client, nullptr);
    const auto plugged = juce::Time::getMillisecondCounter();
    // One look every 90 ticks (3 s), and the look itself.
    ASSERT_TRUE (vxtest::waitFor ([&] { shot = window.shot(); return showsPrompt (shot, prompt); }, 4500))
        << "no prompt";
    std::cerr << "prompt after " << (juce::Time::getMillisecondCounter() - plugged) << " ms\n";
    vxtest::savePng (shot, "soundcard-prompt-run.png");
    EXPECT_EQ (card.connectionsOf ("capture_1"), 0) << "not used before it is chosen";

    window.click (prompt.getRight() - 12 - 45, prompt.getBottom() - 12 - 13);
    ASSERT_TRUE (vxtest::waitFor ([&] { return card.connectionsOf ("capture_1") > 0 && card.connectionsOf ("playback_1") > 0; }, 5000))
        << "the console connected to the card";
    ASSERT_TRUE (vxtest::waitFor ([&] { shot = window.shot(); return ! showsPrompt (shot, prompt); }, 3000));
    vxtest::savePng (shot, "soundcard-used-run.png");

    // The set-up change was saved at once: the card is the device.
    ASSERT_TRUE (vxtest::waitFor ([&] { return home.projectFile().loadFileAsString().contains ("Scarlett 2i2 USB"); }, 5000));
    const auto state = juce::parseXML (juce::JSON::parse (home.projectFile())["deviceState"].toString());
    ASSERT_NE (state, nullptr);
    EXPECT_EQ (state->getStringAttribute ("deviceType"), "JACK");
    EXPECT_EQ (state->getStringAttribute ("audioInputDeviceName"), "Scarlett 2i2 USB");
    EXPECT_EQ (state->getStringAttribute ("audioOutputDeviceName"), "Scarlett 2i2 USB");

    window.close();
    if (! program.waitForProcessToFinish (15000))
        program.kill();
}
