// The console's windows as a person opens them: the built program under the test's X server
// with a fresh HOME, driven with xdotool. The test plug-in is installed into ~/.vst3 and found
// by a scan started from the insert chooser, put into CH 1's first insert slot through the
// chooser and its editor opens; a built-in effect goes into the second slot; then PADS, the pin,
// PLAYER, REMOTE, the diagnostics label, the preferences, FX and ROUTING. Every window and menu
// is photographed; closing the console with all of them open ends the run with 0 and keeps the
// scanned plug-in.
#include "app/AppFixture.h"
#include "app/ConsoleWindow.h"
#include "effects/Effect.h"
#include "session/PluginHost.h"
#include "support/ImageInk.h"
#include "support/ScreenGrab.h"
#include "ui/Palette.h"
#include "ui/Render.h"

#include <utility>

using namespace vx;

namespace
{
// Points of the console's content at its start size (1680 x 1000): the top bar's buttons as
// MainComponent::resized places them, and CH 1's rack at the left end of the strip row.
constexpr int kBarRow1 = 21, kBarRow2 = 55;
constexpr juce::Point<int> kPlayer { 631, kBarRow1 }, kRemote { 933, kBarRow1 }, kFx { 115, kBarRow2 },
    kPads { 284, kBarRow2 }, kRouting { 352, kBarRow2 }, kInsTab { 84, 313 }, kSlot1 { 75, 329 }, kSlot2 { 75, 346 },
    kDiagnostics { 1600, 988 };
// The menu bar's "Setup" in window pixels (the bar is above the content).
constexpr juce::Point<int> kSetupMenu { 133, 11 };

// The item of an open menu in that row (negative counts from the end); empty when the menu has
// fewer rows. A menu that has just shown may not have painted yet: its rows count once two
// pictures in a row show the same ones.
juce::Point<int> rowOf (const vxtest::XWindow& menu, int row)
{
    std::vector<juce::Range<int>> rows, last;
    vxtest::waitFor ([&] {
        last = std::exchange (rows, vxtest::menuRows (menu.shot()));
        return ! rows.empty() && rows == last;
    }, 3000);
    const int index = row < 0 ? (int) rows.size() + row : row;
    if (! juce::isPositiveAndBelow (index, (int) rows.size()))
        return {};
    return vxtest::rowCentre (menu, rows[(size_t) index]);
}

// Clicks that item of a menu that has just opened; false when the menu had no such row.
bool choose (const vxtest::XWindow& menu, int row)
{
    const auto at = rowOf (menu, row);
    if (at.isOrigin())
        return false;
    vxtest::pointAndClick (at);
    return true;
}

// The insert chooser of one of CH 1's slots: the slot's type box is clicked on the INS tab and
// its last item, "VST3 / AU plugin...", chosen. The console may still be settling when the first
// click comes, so the box is clicked again when no menu opened.
vxtest::XWindow openChooser (const vxtest::ConsoleWindow& console, juce::Point<int> slot)
{
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        console.click (kInsTab.x, kInsTab.y);
        std::this_thread::sleep_for (std::chrono::milliseconds (300)); // the tab is built anew
        console.click (slot.x, slot.y);
        const auto box = vxtest::waitForNewMenu ({}, 3000);
        if (! box.exists())
            continue;
        vxtest::savePng (vxtest::settledShot (box, 1000), "run-insert-type-box.png");
        const auto before = vxtest::windowsTitled ("menu");
        if (! choose (box, -1))
            return {};
        return vxtest::waitForNewMenu (before);
    }
    return {};
}

// Opens a sub-menu by resting on its item, then clicks the sub-menu's first item.
bool chooseInSubMenu (const vxtest::XWindow& menu, int row)
{
    const auto at = rowOf (menu, row);
    if (at.isOrigin())
        return false;
    const auto before = vxtest::windowsTitled ("menu");
    vxtest::pointAt (at);
    const auto sub = vxtest::waitForNewMenu (before, 3000);
    return sub.exists() && choose (sub, 0);
}

// A window that one click opened, photographed under that name.
vxtest::XWindow opened (const juce::String& title, const juce::String& png)
{
    const auto w = vxtest::waitForWindow (title);
    if (! w.exists())
    {
        vxtest::savePng (vxtest::grabScreen ({ 0, 0, 1920, 1200 }), "run-missing-" + png); // what showed instead
        return w;
    }
    // Photographed once it has painted something on its background.
    juce::Image image;
    vxtest::waitFor ([&] {
        image = w.shot();
        return image.isValid() && vxtest::hasInk (image, image.getBounds(), image.getPixelAt (1, image.getHeight() - 2), 0.3f);
    }, 5000);
    vxtest::savePng (vxtest::settledShot (w, 2000), png);
    return w;
}

// A window that a click on the console opens. On a loaded machine a click on the console right
// after another of its windows went has been seen to come to nothing, the console not even
// raised by it: then it is clicked once more, and the test says so.
vxtest::XWindow openFrom (const vxtest::ConsoleWindow& console, juce::Point<int> at, const juce::String& title,
                          const juce::String& png)
{
    console.click (at.x, at.y);
    if (! vxtest::waitForWindow (title, 5000).exists())
    {
        std::cout << "[ again    ] \"" << title << "\" did not open at the first click\n";
        console.click (at.x, at.y);
    }
    return opened (title, png);
}

int pixelsNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            n += vxtest::near (image.getPixelAt (x, y), colour, 40) ? 1 : 0;
    return n;
}

// The first item of the chooser's first category: the catalogue's first effect. Its editor,
// opened from the chooser, has the effect's name on both sides.
juce::String firstEffectTitle()
{
    for (auto& row : fxCatalog())
        if (row.id >= 8)
            return juce::String (row.name) + " - " + row.name;
    return {};
}

// A program that a failed step leaves running is ended with the test.
struct EndsWithTheTest
{
    juce::ChildProcess& program;
    ~EndsWithTheTest()
    {
        if (program.isRunning())
            program.kill();
    }
};
} // namespace

TEST (WindowsRun, AScannedPlugInGoesIntoTheFirstSlotAndEveryToolWindowOpens)
{
    if (std::getenv ("DISPLAY") == nullptr || vxtest::run ({ "xdotool", "version" }).isEmpty())
        GTEST_SKIP() << "no display or no xdotool";
    vxtest::AppHome home;
    const vxtest::CloseProtocolAtoms atoms; // the windows are closed as a window manager would
    ASSERT_TRUE (atoms.made());

    // The plug-in is installed where VST3 plug-ins of one user live on Linux.
    const auto vst3 = home.home().getChildFile (".vst3");
    ASSERT_TRUE (vst3.createDirectory());
    ASSERT_TRUE (juce::File (VXTEST_GAIN_VST3).createSymbolicLink (vst3.getChildFile ("VxTestGain.vst3"), true));

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { VXTEST_APP }, 0));
    const EndsWithTheTest ending { program };
    vxtest::ConsoleWindow console;
    ASSERT_TRUE (console.find()) << "the console's window";
    ASSERT_EQ (console.bounds().getHeight(), 1024) << "the points of this test are those of the start size";

    // No plug-in is known yet: the chooser offers the scan, which opens the set-up dialog at its
    // plug-in tab.
    auto chooser = openChooser (console, kSlot1);
    ASSERT_TRUE (chooser.exists()) << "the insert chooser opens from the slot's box";
    vxtest::savePng (vxtest::settledShot (chooser, 1000), "run-insert-chooser-empty.png");
    ASSERT_TRUE (choose (chooser, -1));
    const auto setup = vxtest::waitForWindow ("SOUNDCARD & DRIVER");
    ASSERT_TRUE (setup.exists()) << "\"scan first\" opens the set-up dialog";

    // "Scan / Opsi...", its last item (the VST3 scan), and Enter on the folder list, which
    // holds ~/.vst3.
    setup.clickAt (40, setup.bounds().getHeight() - 16);
    const auto options = vxtest::waitForNewMenu ({});
    ASSERT_TRUE (options.exists()) << "the scan options";
    ASSERT_TRUE (choose (options, -1));
    const auto folders = vxtest::waitForWindow ("Select folders to scan...");
    ASSERT_TRUE (folders.exists());
    vxtest::savePng (vxtest::settledShot (folders, 1000), "run-scan-folders.png");
    vxtest::run ({ "xdotool", "windowfocus", "--sync", folders.id });
    vxtest::run ({ "xdotool", "key", "Return" });
    ASSERT_TRUE (vxtest::waitUntilGone ("Select folders to scan..."));
    // The scan's progress window shows while it runs (unless it was over at once).
    vxtest::waitForWindow ("Scanning for plug-ins...", 3000);
    ASSERT_TRUE (vxtest::waitUntilGone ("Scanning for plug-ins...", 60000)) << "the scan ends";
    juce::Image scanned;
    EXPECT_TRUE (vxtest::waitFor ([&] {
        scanned = setup.shot();
        return vxtest::hasInk (scanned, { 0, 56, 400, 20 }, scanned.getPixelAt (300, 300), 0.3f);
    }, 10000)) << "the list shows the plug-in";
    vxtest::savePng (scanned, "run-setup-plugins.png");
    setup.close();
    ASSERT_TRUE (vxtest::waitUntilGone ("SOUNDCARD & DRIVER"));

    // The chooser again: "VST3 / AU", the maker's sub-menu (the row above "Scan plugin..."),
    // the plug-in. Loaded, it is named in green in the status line and its editor opens. (The
    // load is one posted message: "Memuat ..." is replaced before the console paints again, so
    // only the in-process test sees it.)
    chooser = openChooser (console, kSlot1);
    ASSERT_TRUE (chooser.exists());
    vxtest::savePng (vxtest::settledShot (chooser, 1000), "run-insert-chooser.png");
    ASSERT_TRUE (chooseInSubMenu (chooser, -2)) << "the maker's sub-menu";
    const auto plugin = opened ("VxTestGain", "run-plugin-window.png");
    ASSERT_TRUE (plugin.exists()) << "the plug-in's editor opens";
    EXPECT_GE (plugin.bounds().getWidth(), 200);
    auto shot = vxtest::settledShot (console);
    const juce::Rectangle<int> statusLine (12, shot.getHeight() - 24, 600, 24);
    EXPECT_GT (pixelsNear (shot, statusLine, Col::green), 20) << "\"VxTestGain dimuat.\" in green";
    vxtest::savePng (shot, "run-console-plugin-loaded.png");

    // A built-in effect from the chooser into the second slot opens its editor.
    chooser = openChooser (console, kSlot2);
    ASSERT_TRUE (chooser.exists());
    ASSERT_TRUE (chooseInSubMenu (chooser, 1)) << "the first category under \"VELMO BUILT-IN\"";
    EXPECT_TRUE (opened (firstEffectTitle(), "run-effect-editor.png").exists()) << firstEffectTitle();

    // PADS opens the floating pads window; its PIN moves the pads into the master's PADS tab.
    const auto masterColumn = [] (const juce::Image& i) { return i.getClippedImage ({ i.getWidth() - 350, 100, 350, i.getHeight() - 124 }); };
    const auto masterBefore = masterColumn (vxtest::settledShot (console));
    const auto pads = openFrom (console, kPads, "Sample Pads", "run-pads-window.png");
    ASSERT_TRUE (pads.exists());
    pads.clickAt (pads.bounds().getWidth() - 35, 20);
    EXPECT_TRUE (vxtest::waitUntilGone ("Sample Pads")) << "pinned, the window goes";
    const auto masterPinned = masterColumn (vxtest::settledShot (console));
    vxtest::savePng (masterPinned, "run-pads-tab.png");
    int changed = 0;
    for (int y = 0; y < masterPinned.getHeight(); ++y)
        for (int x = 0; x < masterPinned.getWidth(); ++x)
            changed += masterPinned.getPixelAt (x, y) != masterBefore.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 5000) << "the master shows the pads";

    // The tool windows of the top bar, the diagnostics label and the Setup menu's last item.
    EXPECT_TRUE (openFrom (console, kPlayer, "Player & Retrospective Record", "run-player.png").exists());
    EXPECT_TRUE (openFrom (console, kRemote, "Web Remote", "run-remote.png").exists());
    EXPECT_TRUE (openFrom (console, kDiagnostics, "Diagnostik audio", "run-diagnostics.png").exists());
    console.clickAt (kSetupMenu.x, kSetupMenu.y);
    const auto setupMenu = vxtest::waitForNewMenu ({});
    ASSERT_TRUE (setupMenu.exists());
    ASSERT_TRUE (choose (setupMenu, -1));
    EXPECT_TRUE (opened ("Preferensi", "run-preferences.png").exists());

    // FX is a modal dialog: closed before ROUTING is clicked.
    const auto fx = openFrom (console, kFx, "FX PLUGINS - REVERB / DELAY / HARMONISER / CHORUS", "run-fx-returns.png");
    ASSERT_TRUE (fx.exists());
    fx.close();
    ASSERT_TRUE (vxtest::waitUntilGone ("FX PLUGINS - REVERB / DELAY / HARMONISER / CHORUS"));
    const auto routing = openFrom (console, kRouting, "Routing (kabel)", "run-routing.png");
    ASSERT_TRUE (routing.exists());
    EXPECT_GE (routing.bounds().getWidth(), 700);
    EXPECT_GE (routing.bounds().getHeight(), 400);
    vxtest::savePng (vxtest::settledShot (console), "run-console-all-open.png");

    // Closed with every window open: the run ends with 0 and the scanned plug-in stays known.
    console.close();
    ASSERT_TRUE (program.waitForProcessToFinish (20000)) << "the console closes";
    EXPECT_EQ (program.getExitCode(), 0u);
    EXPECT_TRUE (PluginHost::knownListFile().loadFileAsString().contains ("VxTestGain"));
}
