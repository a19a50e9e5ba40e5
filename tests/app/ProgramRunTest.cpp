// The built program itself on the test's screen: the window shows, a second ordinary start
// of the same user ends at once while the first keeps running and another user's start runs
// beside it, closing the window or a quit signal ends the run with 0 and saves the project; a
// strip shot and a screenshot run write their picture and nothing else; the master's rack
// sub-tabs clicked on the screen show what their screenshot views show. The window shows once,
// at its size; its limits hold for the content under a window manager's frame; without a device
// the status line says so and JACK prints nothing.
#include "app/AppFixture.h"
#include "app/ProgramChild.h"
#include "session/JsonInput.h"
#include "support/ImageInk.h"
#include "support/ScreenGrab.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <chrono>
#include <map>
#include <csignal>
#include <map>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

using vxtest::Program;

namespace
{
// A connection to the test's display that finds the program's window by its title and asks
// it to close as a window manager would.
struct TestScreen
{
    Display* display = XOpenDisplay (nullptr);

    // A bare server has no window manager, so the protocol atoms do not exist yet and the
    // program would find none to offer on its window: they are made before it starts.
    TestScreen()
    {
        // A window listed a moment ago may be gone when it is looked at: that is no failure.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
        if (display != nullptr)
            for (const char* atom : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "_NET_WM_PING" })
                XInternAtom (display, atom, False);
    }
    ~TestScreen()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    // The program's viewable window of that title and width (its window is made again while
    // it is set up, so an early one may be gone).
    Window find (const char* title, int width) const
    {
        Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        if (XQueryTree (display, root, &root, &parent, &children, &count) != 0)
        {
            for (unsigned int i = 0; i < count && found == 0; ++i)
            {
                // The title may be set as UTF-8 text, which XFetchName does not return.
                XTextProperty name {};
                XWindowAttributes attributes {};
                if (XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
                {
                    const std::string text ((const char*) name.value, name.nitems);
                    if (text == title && XGetWindowAttributes (display, children[i], &attributes) != 0
                        && attributes.map_state == IsViewable && attributes.width == width)
                        found = children[i];
                    XFree (name.value);
                }
            }
            if (children != nullptr)
                XFree (children);
        }
        return found;
    }

    void close (Window window) const
    {
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (display, window, False, NoEventMask, &event);
        XFlush (display);
    }

    // A left click at that point of the screen.
    void click (juce::Point<int> at) const
    {
        XTestFakeMotionEvent (display, -1, at.x, at.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, CurrentTime);
        XFlush (display);
    }

    juce::Rectangle<int> size (Window window) const
    {
        XWindowAttributes a {};
        XGetWindowAttributes (display, window, &a);
        return { a.x, a.y, a.width, a.height };
    }
};

// The condition is asked once per turn and its last answer counts: a window found in one turn
// may be gone in the next.
bool waitFor (const std::function<bool()>& condition, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
}

bool startProgram (juce::ChildProcess& child, const juce::StringArray& arguments, int streams = 0)
{
    juce::StringArray command { VXTEST_APP };
    command.addArray (arguments);
    return child.start (command, streams);
}

constexpr const char* kTitle = "Velmo Digital Vorid";

// A program left running by a failed check would hold the single-instance lock for later runs.
struct EndsWithTheTest
{
    juce::ChildProcess& child;
    ~EndsWithTheTest()
    {
        if (child.isRunning())
            child.kill();
    }
};
} // namespace

TEST (ProgramRun, WindowShowsASecondStartEndsAndClosingQuitsWithZero)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    vxtest::AppHome home;
    TestScreen screen;
    ASSERT_NE (screen.display, nullptr);

    juce::ChildProcess first;
    EndsWithTheTest endFirst { first };
    ASSERT_TRUE (startProgram (first, {}));
    // The same window in two turns in a row: the one made while the program sets up is
    // replaced by its final one.
    Window window = 0, seen = 0;
    const auto settled = [&] {
        const Window now = screen.find (kTitle, 1680);
        window = now != 0 && now == seen ? now : 0;
        seen = now;
        return window != 0;
    };
    if (! waitFor (settled, 60000))
    {
        const bool running = first.isRunning();
        first.kill();
        FAIL() << "no window appeared; the program " << (running ? "runs" : "ended with " + std::to_string (first.getExitCode()));
    }
    Atom* protocols = nullptr;
    int numProtocols = 0;
    XGetWMProtocols (screen.display, window, &protocols, &numProtocols);
    EXPECT_GE (numProtocols, 1) << "the window offers no close protocol";
    if (protocols != nullptr)
        XFree (protocols);
    // The limits follow the window's content, so they may come a moment after the window.
    XSizeHints hints {};
    long supplied = 0;
    waitFor ([&] { return XGetWMNormalHints (screen.display, window, &hints, &supplied) != 0 && hints.max_width > 0; }, 5000);
    EXPECT_EQ (juce::Point<int> (hints.min_width, hints.min_height), juce::Point<int> (1200, 780 + 24));
    EXPECT_EQ (juce::Point<int> (hints.max_width, hints.max_height), juce::Point<int> (4000, 3000 + 24));
    const auto bounds = screen.size (window);
    EXPECT_EQ (bounds.getWidth(), 1680);
    EXPECT_EQ (bounds.getHeight(), 1000 + 24) << "the component's 1000 px below the 24 px menu bar";

    // A second ordinary start hands over its command line and ends; the first runs on.
    juce::ChildProcess second;
    EndsWithTheTest endSecond { second };
    ASSERT_TRUE (startProgram (second, {}));
    EXPECT_TRUE (second.waitForProcessToFinish (20000));
    EXPECT_EQ (second.getExitCode(), 0u);
    EXPECT_TRUE (first.isRunning());
    EXPECT_NE (screen.find (kTitle, 1680), 0u);

    // A strip shot is an ordinary start too: beside the running console it renders nothing.
    const auto strips = home.root.getChildFile ("s.png");
    Program stripShot;
    ASSERT_TRUE (stripShot.start ({ "--stripshot=" + strips.getFullPathName() }));
    EXPECT_TRUE (stripShot.finished (20000));
    EXPECT_EQ (stripShot.exitCode(), 0);
    EXPECT_FALSE (strips.exists());

    screen.close (window);
    ASSERT_TRUE (first.waitForProcessToFinish (30000)) << "closing the window did not end the run";
    EXPECT_EQ (first.getExitCode(), 0u);
    EXPECT_TRUE (home.projectFile().existsAsFile()) << "the shut-down saves the project";
    EXPECT_TRUE (home.prefsFile().existsAsFile());
}

namespace
{
// The program's final window: the same one found in two turns in a row (the one made while the
// program sets up is replaced by it).
Window settledWindow (const TestScreen& screen, int timeoutMs)
{
    Window window = 0, seen = 0;
    waitFor ([&] {
        const Window now = screen.find (kTitle, 1680);
        window = now != 0 && now == seen ? now : 0;
        seen = now;
        return window != 0;
    }, timeoutMs);
    return window;
}

juce::var readProject (const vxtest::AppHome& home)
{
    juce::var v;
    vx::readJsonFileBounded (home.projectFile(), v);
    return v;
}

// The first channel's mute in a project; false when there is none.
bool firstMute (const juce::var& project)
{
    const auto* channels = project["channels"].getArray();
    return channels != nullptr && ! channels->isEmpty() && (bool) channels->getReference (0)["mute"];
}
} // namespace

// A logout or a kill ends the run through the normal quit: the shut-down saves the edit made a
// moment before (the autosave had no time to run) and the exit status is 0, not the signal's.
TEST (ProgramRun, QuitSignalsEndTheRunThroughTheShutDownWithZero)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    TestScreen screen;
    ASSERT_NE (screen.display, nullptr);

    // Where the first channel's mute switch sits in the window's content, from the same
    // component laid out in this process at the window's size.
    juce::Point<int> mute;
    {
        vxtest::AppHome probeHome;
        vx::MainComponent probe;
        auto& toggle = *probe.strips[0]->muteToggle;
        mute = probe.getLocalArea (&toggle, toggle.getLocalBounds()).getCentre();
        vx::MainComponent::readOnly = true; // the probe writes nothing at its end
    }
    vx::MainComponent::readOnly = false;

    for (const int signal : { SIGTERM, SIGINT, SIGHUP })
    {
        SCOPED_TRACE (signal);
        vxtest::AppHome home;
        Program program;
        ASSERT_TRUE (program.start());
        const Window window = settledWindow (screen, 60000);
        ASSERT_NE (window, 0u) << "no window appeared";
        // Give the start-up its first save, so the file below is the one the shut-down wrote.
        std::this_thread::sleep_for (std::chrono::milliseconds (500));

        const bool muteBefore = firstMute (readProject (home));
        if (signal == SIGTERM)
        {
            const auto origin = screen.size (window).getPosition();
            screen.click (origin + juce::Point<int> (mute.x, 24 + mute.y));
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
        }

        ASSERT_EQ (kill (program.pid, signal), 0);
        ASSERT_TRUE (program.finished (30000)) << "the signal did not end the run";
        EXPECT_TRUE (WIFEXITED (program.status)) << "ended by the signal itself";
        EXPECT_EQ (WEXITSTATUS (program.status), 0);
        const auto project = readProject (home);
        ASSERT_TRUE (project["channels"].isArray()) << "the shut-down saved the project";
        EXPECT_EQ (firstMute (project), signal == SIGTERM ? ! muteBefore : muteBefore)
            << "the click on the mute switch reached the file";
    }
}

// The single-instance lock belongs to the user: another user's start on the same machine (here
// another HOME and configuration folder) runs beside the first.
TEST (ProgramRun, AnotherUsersStartRunsBesideTheFirst)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    TestScreen screen;
    ASSERT_NE (screen.display, nullptr);

    vxtest::AppHome first;
    Program one;
    ASSERT_TRUE (one.start());
    ASSERT_NE (settledWindow (screen, 60000), 0u);

    vxtest::AppHome second;
    Program two;
    ASSERT_TRUE (two.start());
    EXPECT_FALSE (two.finished (8000)) << "the second user's console ended at once";
    EXPECT_TRUE (one.running());
    for (auto* program : { &one, &two })
    {
        kill (program->pid, SIGTERM);
        EXPECT_TRUE (program->finished (30000));
    }
    EXPECT_TRUE (second.projectFile().existsAsFile()) << "the second console ran and saved";
}

TEST (ProgramRun, StripShotRunOpensNoWindowAndWritesTheStrips)
{
    vxtest::AppHome home;
    const auto shot = home.root.getChildFile ("s.png");
    Program run;
    ASSERT_TRUE (run.start ({ "--stripshot=" + shot.getFullPathName() }));
    ASSERT_TRUE (run.finished (30000));
    EXPECT_EQ (run.exitCode(), 0);
    EXPECT_EQ (vxtest::pictureSize (shot), juce::Point<int> (1408, 1520)) << "four 170 x 760 strips at twice their size";
    EXPECT_FALSE (home.projectFile().exists()) << "no console was started";
    EXPECT_FALSE (home.prefsFile().exists());
}

// The capture 4 s after start writes the whole console at twice its size; the path ends at the
// first space. Nothing else is written, and a file that cannot be written is named on standard
// error while the run still ends with 0.
TEST (ProgramRun, ScreenshotRunEndsByItselfAndWritesOnlyThePicture)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    vxtest::AppHome home;
    const auto folder = home.root.getChildFile ("out");
    ASSERT_TRUE (folder.createDirectory());
    const auto log = home.root.getChildFile ("run.log");

    Program run;
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE (run.start ({ "--screenshot=" + folder.getFullPathName() + "/a b.png" }, log));
    ASSERT_TRUE (run.finished (60000));
    const auto seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ (run.exitCode(), 0);
    EXPECT_GE (seconds, 4.0) << "the capture waits 4 s";
    EXPECT_EQ (vxtest::pictureSize (folder.getChildFile ("a")), juce::Point<int> (3360, 2000));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    EXPECT_FALSE (home.prefsFile().exists());
    EXPECT_FALSE (home.projectFile().exists());

    const auto missing = home.root.getChildFile ("missing").getChildFile ("w.png");
    Program unwritable;
    ASSERT_TRUE (unwritable.start ({ "--screenshot=" + missing.getFullPathName() }, log));
    ASSERT_TRUE (unwritable.finished (60000));
    EXPECT_EQ (unwritable.exitCode(), 0);
    EXPECT_FALSE (missing.getParentDirectory().exists());
    juce::StringArray named;
    for (const auto& line : juce::StringArray::fromLines (log.loadFileAsString()))
        if (line.contains (missing.getFullPathName()))
            named.add (line);
    EXPECT_EQ (named.size(), 1) << log.loadFileAsString();
}

namespace
{
// The mean difference of two pictures of the same size, per channel from 0 to 255.
double difference (const juce::Image& a, const juce::Image& b)
{
    double sum = 0.0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            sum += std::abs (p.getRed() - q.getRed()) + std::abs (p.getGreen() - q.getGreen())
                 + std::abs (p.getBlue() - q.getBlue());
        }
    return sum / (3.0 * a.getWidth() * a.getHeight());
}
} // namespace

// The master's rack sub-tabs clicked with the mouse in a normal run: after each click the
// PROCESSING section on the screen looks like the screenshot view of that module, and like no
// other module's. The screen's pictures stay in the build folder beside the views' pictures.
TEST (ProgramRun, RackTabsClickedOnTheScreenShowTheirScreenshotView)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    TestScreen screen;
    ASSERT_NE (screen.display, nullptr);
    vxtest::AppHome home;

    // The section, the buttons and each module's view, from the same console in this process.
    static const std::pair<const char*, const char*> modules[] = { { "IMAGER", "imager" }, { "EQ", "eq" },
                                                                  { "LIMIT", "limiter" }, { "COMP", "comp" } };
    juce::Rectangle<int> section;
    std::map<juce::String, juce::Point<int>> buttons;
    std::map<juce::String, juce::Image> views;
    {
        vx::MainComponent::readOnly = true;
        vx::MainComponent probe;
        auto& panel = *probe.masterPanel;
        section = probe.getLocalArea (&panel, panel.sectionBounds[1]);
        for (const auto& [text, module] : modules)
        {
            juce::ignoreUnused (probe.makeDialog (juce::String ("master_") + module));
            views[module] = probe.createComponentSnapshot (section, true, 1.0f);
            for (auto* c : panel.getChildren())
                if (auto* b = dynamic_cast<juce::TextButton*> (c); b != nullptr && b->getButtonText() == text)
                    buttons[module] = probe.getLocalArea (b, b->getLocalBounds()).getCentre();
        }
    }
    vx::MainComponent::readOnly = false;
    ASSERT_EQ (buttons.size(), std::size (modules));

    Program program;
    ASSERT_TRUE (program.start());
    const Window window = settledWindow (screen, 60000);
    ASSERT_NE (window, 0u) << "no window appeared";
    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    const auto origin = screen.size (window).getPosition();
    const int menuBar = 24;
    const auto folder = juce::File (VXTEST_BUILD_DIR).getChildFile ("app-shots").getChildFile ("screen");
    folder.createDirectory();

    for (const auto& [text, module] : modules)
    {
        SCOPED_TRACE (module);
        const auto at = buttons[module];
        screen.click (origin + juce::Point<int> (at.x, menuBar + at.y));
        // Away again, so that the picture shows no hover on the button.
        XTestFakeMotionEvent (screen.display, -1, origin.x + 5, origin.y + menuBar + 400, CurrentTime);
        XFlush (screen.display);
        std::this_thread::sleep_for (std::chrono::milliseconds (800));

        const auto shown = vxtest::grabWindow (window, section.translated (0, menuBar));
        {
            const auto file = folder.getChildFile (juce::String ("rack-") + module + ".png");
            file.deleteFile();
            juce::FileOutputStream out (file);
            juce::PNGImageFormat().writeImageToStream (shown, out);
        }
        juce::String closest;
        double best = 1.0e9;
        for (const auto& [other, view] : views)
            if (const double d = difference (shown, view); d < best)
            {
                best = d;
                closest = other;
            }
        EXPECT_EQ (closest, juce::String (module)) << "mean difference " << best;
        EXPECT_LT (best, 2.0) << "the screen shows the view as it is rendered offscreen";
    }
    kill (program.pid, SIGTERM);
    EXPECT_TRUE (program.finished (30000));
}

TEST (ProgramRun, ShowsOnceAtItsSizeKeepsItsLimitsOnTheContentAndSaysThereIsNoDevice)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no display";
    vxtest::AppHome home;
    TestScreen screen;
    ASSERT_NE (screen.display, nullptr);
    const Window root = DefaultRootWindow (screen.display);
    XSelectInput (screen.display, root, SubstructureNotifyMask);
    XSync (screen.display, True);

    juce::ChildProcess run;
    EndsWithTheTest endRun { run };
    ASSERT_TRUE (startProgram (run, {}, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr));
    const Window window = settledWindow (screen, 60000);
    ASSERT_NE (window, 0u) << "no window appeared";

    // Every window the program mapped had its final size when it was mapped.
    std::map<Window, juce::Point<int>> sizes;
    std::vector<juce::Point<int>> mapped;
    while (XPending (screen.display) > 0)
    {
        XEvent e;
        XNextEvent (screen.display, &e);
        if (e.type == CreateNotify)
            sizes[e.xcreatewindow.window] = { e.xcreatewindow.width, e.xcreatewindow.height };
        else if (e.type == ConfigureNotify)
            sizes[e.xconfigure.window] = { e.xconfigure.width, e.xconfigure.height };
        else if (e.type == MapNotify)
            mapped.push_back (sizes[e.xmap.window]);
    }
    ASSERT_FALSE (mapped.empty());
    for (auto size : mapped)
        EXPECT_EQ (size, juce::Point<int> (1680, 1000 + 24)) << "a window showed before its content was set";

    // The status line in the default theme's accent colour, not in the running green.
    const auto bounds = screen.size (window);
    const juce::Rectangle<int> status (bounds.getX() + 12, bounds.getY() + 24 + 1000 - 24, 600, 24);
    int accent = 0, green = 0;
    waitFor ([&] {
        const auto image = vxtest::grabScreen (status);
        accent = vxtest::countColour (image, juce::Colour (0xffffb020));
        green = vxtest::countColour (image, juce::Colour (0xff2cc46a));
        return accent > 20;
    }, 10000);
    EXPECT_GT (accent, 20) << "the device line is not in the accent colour";
    EXPECT_EQ (green, 0);

    // A window manager's frame of 1, 1, 24 and 1 px: the hints it reads after the window has
    // moved keep the content at 1200 x 780 below the menu bar.
    const long frame[4] = { 1, 1, 24, 1 };
    XChangeProperty (screen.display, window, XInternAtom (screen.display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                     PropModeReplace, (const unsigned char*) frame, 4);
    for (int step : { 5, 10 })
    {
        XMoveWindow (screen.display, window, bounds.getX() + step, bounds.getY());
        XSync (screen.display, False);
        juce::Thread::sleep (300);
    }
    XSizeHints hints {};
    long supplied = 0;
    waitFor ([&] {
        hints = {};
        return XGetWMNormalHints (screen.display, window, &hints, &supplied) != 0 && (hints.flags & PMinSize) != 0
            && hints.min_width == 1200 && hints.min_height == 780 + 24;
    }, 5000);
    EXPECT_EQ (juce::Point<int> (hints.min_width, hints.min_height), juce::Point<int> (1200, 780 + 24));
    EXPECT_EQ (juce::Point<int> (hints.max_width, hints.max_height), juce::Point<int> (4000, 3000 + 24));

    screen.close (window);
    ASSERT_TRUE (run.waitForProcessToFinish (30000));
    const auto printed = run.readAllProcessOutput();
    EXPECT_FALSE (printed.containsIgnoreCase ("jack")) << printed;
    EXPECT_FALSE (printed.contains ("Cannot connect")) << printed;
}
