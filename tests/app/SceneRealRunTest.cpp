// The built program driven from outside by xdotool, as a user would: NEW, a typed scene name and
// Return; a strip's "..." menu, Rename by keys; then a quit and a new start, after which both are
// still there. Pointer focus: without a window manager the keys go to the window under the pointer.
#include "app/AppFixture.h"
#include "app/ConsoleWindow.h"
#include "session/JsonInput.h"

#include <chrono>
#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

using vxtest::AppTest;

namespace
{
const juce::File xdotoolProgram ("/usr/bin/xdotool");

juce::String xdotool (const juce::StringArray& arguments)
{
    juce::StringArray command { xdotoolProgram.getFullPathName() };
    command.addArray (arguments);
    return vxtest::run (command);
}

using vxtest::waitFor;

// The screen rectangle of the visible window with exactly that title, or an empty one.
juce::Rectangle<int> windowNamed (const juce::String& title)
{
    const auto ids = vxtest::windowsTitled (title);
    for (int i = ids.size(); --i >= 0;)
        if (const auto r = vxtest::XWindow { ids[i] }.bounds(); ! r.isEmpty())
            return r;
    return {};
}

void clickAt (juce::Point<int> p)
{
    xdotool ({ "mousemove", juce::String (p.x), juce::String (p.y) });
    xdotool ({ "click", "1" });
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
}

// Clicks into the dialog's text field (its middle), replaces the text and presses Return.
void typeIntoDialog (const juce::Rectangle<int>& dialog, const juce::String& text)
{
    clickAt (dialog.getCentre());
    xdotool ({ "key", "ctrl+a" });
    xdotool ({ "type", "--delay", "40", text });
    xdotool ({ "key", "Return" });
}

struct Program
{
    pid_t pid = -1;

    bool start()
    {
        char* argv[] = { const_cast<char*> (VXTEST_APP), nullptr };
        return posix_spawn (&pid, VXTEST_APP, nullptr, nullptr, argv, environ) == 0;
    }
    // A quit signal ends the run with its save.
    bool quit()
    {
        int status = 0;
        kill (pid, SIGTERM);
        const bool ended = waitFor ([&] { return waitpid (pid, &status, WNOHANG) == pid; }, 20000);
        if (ended)
            pid = -1;
        return ended && WIFEXITED (status) && WEXITSTATUS (status) == 0;
    }
    ~Program()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }
};

// The main window once it stays where it is (the program makes it twice while it sets up).
juce::Rectangle<int> settledMainWindow()
{
    juce::Rectangle<int> seen, now;
    waitFor ([&] {
        now = windowNamed ("Velmo Digital Vorid");
        const bool same = ! now.isEmpty() && now == seen && now.getWidth() == 1680;
        seen = now;
        return same;
    }, 60000);
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    return now;
}
} // namespace

TEST_F (AppTest, ANewSceneAndARenamedChannelMadeByKeysAreThereAfterARestart)
{
    if (std::getenv ("DISPLAY") == nullptr || ! xdotoolProgram.existsAsFile())
        GTEST_SKIP() << "needs a display and xdotool";

    // Where NEW and the first strip's "..." are, from a console of the window's size here.
    juce::Point<int> newAt, menuAt;
    vx::MainComponent::readOnly = true;
    {
        auto& m = start();
        m.setSize (1680, 1000);
        newAt = m.btnNew.getBounds().getCentre();
        auto& dots = m.strips[0]->menuButton;
        menuAt = m.getLocalPoint (&dots, dots.getLocalBounds().getCentre());
        main.reset();
    }
    vx::MainComponent::readOnly = false;

    {
        Program program;
        ASSERT_TRUE (program.start());
        const auto window = settledMainWindow();
        ASSERT_FALSE (window.isEmpty()) << "no main window";
        // The content sits at the bottom of the window, below its menu bar.
        const auto origin = window.getBottomLeft().translated (0, -1000);

        clickAt (origin + newAt);
        juce::Rectangle<int> dialog;
        ASSERT_TRUE (waitFor ([&] { return ! (dialog = windowNamed ("Scene baru")).isEmpty(); }, 10000));
        typeIntoDialog (dialog, "Gig opener");
        ASSERT_TRUE (waitFor ([&] { return windowNamed ("Scene baru").isEmpty(); }, 10000));

        // On a loaded machine the console may still be busy with the new scene: a click that
        // opened nothing is given again.
        bool menuOpen = false;
        for (int attempt = 0; attempt < 3 && ! menuOpen; ++attempt)
        {
            clickAt (origin + menuAt);
            menuOpen = waitFor ([&] { return ! windowNamed ("menu").isEmpty(); }, 4000);
        }
        ASSERT_TRUE (menuOpen);
        // Copy, Reset, Save preset, Factory presets, Type, Colour, Icon, Rename: the disabled
        // paste and the empty user-preset lists are passed over.
        for (int i = 0; i < 8; ++i)
            xdotool ({ "key", "Down" });
        xdotool ({ "key", "Return" });
        ASSERT_TRUE (waitFor ([&] { return ! (dialog = windowNamed ("Rename channel")).isEmpty(); }, 10000));
        typeIntoDialog (dialog, "  lead vox ");
        ASSERT_TRUE (waitFor ([&] { return windowNamed ("Rename channel").isEmpty(); }, 10000));
        ASSERT_TRUE (program.quit());
    }

    const auto saved = [&] (juce::StringArray& scenes, juce::String& firstChannel)
    {
        juce::var project;
        ASSERT_EQ (vx::readJsonFileBounded (home.projectFile(), project), "");
        scenes.clear();
        if (auto* list = project["scenes"].getArray())
            for (auto& s : *list)
                scenes.add (s["name"].toString());
        firstChannel = project["channels"][0]["name"].toString();
    };
    juce::StringArray scenes;
    juce::String channel;
    saved (scenes, channel);
    EXPECT_EQ (scenes, juce::StringArray ({ "Default", "Gig opener" }));
    EXPECT_EQ (channel, "LEAD VOX");

    // A second run loads them and saves them again at its end.
    home.projectFile().getSiblingFile ("native-state.json.bak").deleteFile();
    Program again;
    ASSERT_TRUE (again.start());
    ASSERT_FALSE (settledMainWindow().isEmpty());
    ASSERT_TRUE (again.quit());
    saved (scenes, channel);
    EXPECT_EQ (scenes, juce::StringArray ({ "Default", "Gig opener" }));
    EXPECT_EQ (channel, "LEAD VOX");
}
