// Application audio in the built console: the program on the simulated card, its bundled
// velmo-vizado on a simulated world with two applications, CH 4's input list opened and the
// first application picked with xdotool; "Velmo Vorid Input" opens and the strip takes the
// application's name.
#include "app/AppFixture.h"
#include "app/AppAudioWorld.h"
#include "app/ConsoleWindow.h"
#include "panels/SimulatedWorld.h"
#include "ui/Render.h"

using namespace vx;

namespace
{
juce::var savedProject (const vxtest::AppHome& home)
{
    return juce::JSON::parse (home.projectFile().loadFileAsString());
}
} // namespace

TEST (AppAudioRun, PickingAnApplicationInTheInputListCapturesItIntoTheChannel)
{
    if (std::getenv ("DISPLAY") == nullptr || vxtest::run ({ "xdotool", "version" }).isEmpty())
        GTEST_SKIP() << "no display or no xdotool";
    vxtest::AppHome home;
    vxtest::SimulatedWorld world (home, vxtest::appAudioWorld());
    // Four channels on the simulated card.
    home.projectFile().getParentDirectory().createDirectory();
    home.projectFile().replaceWithText (R"({"channels": [{"id": 1, "name": "VOX", "inputCh": 0}, {"id": 2, "name": "CH 2", "inputCh": 1},
                                                     {"id": 3, "name": "CH 3", "inputCh": -1}, {"id": 4, "name": "CH 4", "inputCh": -1}],
        "deviceState": "<DEVICESETUP deviceType=\"Simulated\" audioOutputDeviceName=\"Card\" audioInputDeviceName=\"Card\" audioDeviceRate=\"48000\" audioDeviceBufferSize=\"128\"/>"})");

    // Where CH 4's input list lies in the console, from the same component tree at the same size.
    juce::Rectangle<int> list;
    juce::String firstName;
    {
        MainComponent::readOnly = true;
        MainComponent probe;
        ASSERT_GE (probe.strips.size(), 4);
        auto& box = probe.strips[3]->inputCombo;
        list = probe.getLocalArea (&box, box.getLocalBounds());
        firstName = probe.engine.channel (3).name;
        MainComponent::readOnly = false;
    }
    ASSERT_EQ (firstName, "CH 4");

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { VXTEST_APP }, 0));
    // Killed on every way out: without a window manager here the console does not take the
    // close request, and the capture program ends with the end of its input.
    const struct Ending
    {
        juce::ChildProcess& child;
        ~Ending() { child.kill(); }
    } ending { program };
    vxtest::ConsoleWindow window;
    ASSERT_TRUE (window.find());
    std::this_thread::sleep_for (std::chrono::milliseconds (1500)); // the application list arrives

    // The list opens below the box with the applications' section; the first application is
    // the sixth selectable item after "- no input -", which is highlighted.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && ! opened; ++attempt)
    {
        window.click (list.getCentreX(), list.getCentreY());
        std::this_thread::sleep_for (std::chrono::milliseconds (600));
        const auto screen = window.screenShot();
        vxtest::savePng (screen, "app-audio-input-list.png");
        vxtest::run ({ "xdotool", "key", "--delay", "80", "Down", "Down", "Down", "Down", "Down", "Down", "Return" });
        opened = vxtest::waitFor ([&] {
            return home.projectFile().loadFileAsString().contains ("Velmo Vorid Input");
        }, 6000);
    }
    ASSERT_TRUE (opened) << "the console opened Velmo Vorid Input";

    // The channel is renamed and saved with the project about a second after the edit.
    juce::String name;
    EXPECT_TRUE (vxtest::waitFor ([&] {
        const auto saved = savedProject (home);
        const auto* channels = saved["channels"].getArray();
        name = channels != nullptr && channels->size() > 3 ? channels->getReference (3)["name"].toString() : juce::String();
        return name == "BROWSER" || name == "DISCORD";
    }, 6000)) << name;
    const auto project = savedProject (home);
    const auto* channels = project["channels"].getArray();
    ASSERT_TRUE (channels != nullptr && channels->size() > 3);
    EXPECT_EQ ((int) channels->getReference (3)["inputCh"], 2) << "after the card's two inputs";
    EXPECT_TRUE (project["deviceState"].toString().contains ("audioInputDeviceName=\"Velmo Vorid Input\""));
    // The program built the device from the card and the picked application.
    const auto state = juce::JSON::parse (juce::File (world.world.getFullPathName() + ".state").loadFileAsString());
    const auto* aggregates = state["aggregates"].getArray();
    ASSERT_TRUE (aggregates != nullptr && aggregates->size() == 1);
    EXPECT_EQ (aggregates->getReference (0)["name"].toString(), "Velmo Vorid Input");

    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    vxtest::savePng (window.screenShot(), "app-audio-renamed-strip.png");
}
