// Start-up and shut-down of the main component in the test process: what an empty HOME gives,
// project files that are no project, the first-run pads and the preference that remembers
// them, read-only runs that write nothing, and the project written at shut-down.
#include "app/AppFixture.h"
#include "app/RunModes.h"
#include "engine/Hooks.h"
#include "support/ImageInk.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

using namespace vx;
using vxtest::AppTest;

// One start from an empty HOME is checked in order: model and strips, pads, the preference file,
// the status line, then the hooks and the project file across destruction.
TEST_F (AppTest, EmptyHomeStartsTheDefaultSceneWithTheBuiltInPads)
{
    auto& m = start();

    EXPECT_EQ (m.getWidth(), 1680);
    EXPECT_EQ (m.getHeight(), 1000);
    EXPECT_EQ (m.engine.numChannels.load(), 8);
    EXPECT_EQ (m.strips.size(), 8);
    EXPECT_EQ (m.busStrips.size(), 6);
    // The six bus strips exist from the start but stay hidden, so a strip counts as created before
    // it is ever shown.
    for (auto* bus : m.busStrips)
        EXPECT_FALSE (bus->isVisible());
    EXPECT_EQ (m.engine.channel (0).name, "MIC INPUT 1");
    EXPECT_FALSE (m.session.scenes.isEmpty());
    EXPECT_FALSE (m.dirty) << "the start-up's own changes are no edit";
    EXPECT_EQ (m.session.current.isEmpty(), false) << "the first undo state is recorded";

    // The order matters: a name's index is its pad's number, so pad 3 must hold Correct.wav.
    static const char* const names[] = { "Applause", "Air Horn", "Ba Dum Tss", "Correct",
                                         "Wrong", "Siren", "Tada", "Sad Trombone" };
    for (int p = 0; p < 8; ++p)
    {
        EXPECT_GT (m.engine.pads[p].length.load(), 0) << names[p];
        EXPECT_EQ (juce::File (m.engine.pads[p].path).getFileName(), juce::String (names[p]) + ".wav");
    }
    EXPECT_GE (m.engine.padCount.load(), 8);

    ASSERT_TRUE (home.prefsFile().existsAsFile());
    // The default of false makes a missing property fail just as a stored false does.
    EXPECT_TRUE ((bool) juce::JSON::parse (home.prefsFile()).getProperty ("padsInit", false));

    // The first status line: the engine runs on the named back end, or the device's error in
    // the accent colour.
    const auto status = m.lblStatus.getText();
    // Either branch may run, depending on whether the machine has an audio device, so the test
    // passes on both kinds.
    if (status.startsWith ("Audio device: "))
        EXPECT_EQ (m.lblStatus.findColour (juce::Label::textColourId), Col::accent);
    else
    {
        ASSERT_NE (m.deviceManager.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (status, "Engine native JUCE berjalan. (" + m.deviceManager.getCurrentAudioDeviceType() + ")");
        EXPECT_EQ (m.lblStatus.findColour (juce::Label::textColourId), Col::green);
    }

    // Hooks are in place while the component lives and gone afterwards.
    EXPECT_TRUE ((bool) onModelChanged());
    EXPECT_TRUE ((bool) ChannelStrip::onSharedLayout);
    // From here `m` refers to a destroyed component; only the global hooks and the files in HOME
    // may be looked at.
    main.reset();
    EXPECT_FALSE ((bool) onModelChanged());
    EXPECT_FALSE ((bool) ChannelStrip::onSharedLayout);
    EXPECT_TRUE (home.projectFile().existsAsFile()) << "shut-down saves the project";
}

// The first start fills the pads and records that in the preferences; the second finds that record
// together with a project without pads, and must not fill them again.
TEST_F (AppTest, PadsEmptiedByTheUserStayEmptyAtTheNextStart)
{
    start();
    main.reset();
    ASSERT_TRUE (home.projectFile().existsAsFile());

    // The user empties every pad; the project keeps them empty.
    auto project = juce::JSON::parse (home.projectFile());
    ASSERT_TRUE (project.isObject());
    // Only the pads are replaced; the rest of the project stays as shut-down wrote it.
    project.getDynamicObject()->setProperty ("pads", juce::Array<juce::var>());
    home.projectFile().replaceWithText (juce::JSON::toString (project));
    Prefs::load();

    auto& m = start();
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ (m.engine.pads[p].length.load(), 0) << "pad " << p;
}

TEST_F (AppTest, ProjectFilesThatAreNoProjectGiveTheDefaultScene)
{
    // The first text is valid JSON but an array instead of an object; the second breaks off inside
    // its channel list.
    for (const char* text : { "[1, 2, 3]", "{ \"channels\": [", "" })
    {
        SCOPED_TRACE (text);
        home.projectFile().getParentDirectory().createDirectory();
        // Written anew in each pass, because the shut-down that ends a pass saves a project over
        // it.
        home.projectFile().replaceWithText (text);

        auto& m = start();
        EXPECT_EQ (m.engine.numChannels.load(), 8);
        EXPECT_EQ (m.engine.channel (0).name, "MIC INPUT 1");
        EXPECT_FALSE (m.lblStatus.getText().containsIgnoreCase ("json"));
        main.reset();
    }
}

TEST_F (AppTest, ReadOnlyRunWritesNoFile)
{
    // Must be set before start(), since an ordinary first start already writes the preference
    // file.
    MainComponent::readOnly = true;
    auto& m = start();
    m.engine.channel (0).params.setClamped (ch::fader, -12.0f);
    notifyChanged();
    EXPECT_TRUE (m.dirty);
    // 40 ticks outlast the 30-tick autosave countdown, so both the autosave and the save at
    // shut-down get their chance to write.
    for (int i = 0; i < 40; ++i)
        m.timerCallback();
    main.reset();
    EXPECT_FALSE (home.prefsFile().exists());
    EXPECT_FALSE (home.projectFile().exists());
}

TEST_F (AppTest, AnEditIsSavedThirtyTicksLaterAsOneUndoStep)
{
    auto& m = start();
    const int undoBefore = m.session.undo.size();
    m.engine.channel (0).params.setClamped (ch::fader, -12.0f);
    notifyChanged();
    EXPECT_EQ (m.autosaveCountdown, 30);
    // 29 of the 30 ticks leave the edit unsaved; the single call after the loop is the one that
    // saves it and adds the undo step.
    for (int i = 0; i < 29; ++i)
        m.timerCallback();
    EXPECT_TRUE (m.dirty);
    m.timerCallback();
    EXPECT_FALSE (m.dirty);
    EXPECT_EQ (m.session.undo.size(), undoBefore + 1);
    // Waits for the pending write, so that the file can be looked for at once.
    m.projectWriter.flush();
    ASSERT_TRUE (home.projectFile().existsAsFile());
}

TEST_F (AppTest, OutsideEditsAreShownAtTheNextTick)
{
    auto& m = start();
    m.engine.masterRack.setClamped (ms::onAir, 1.0f);
    // Set directly instead of through notifyChanged(): the tick alone has to refresh the button,
    // mark the project dirty and clear the flag.
    m.modelChangedFlag = true;
    m.timerCallback();
    EXPECT_EQ (m.btnOnAir.getButtonText(), "ON AIR");
    EXPECT_TRUE (m.btnOnAir.getToggleState());
    EXPECT_TRUE (m.dirty);
    EXPECT_FALSE (m.modelChangedFlag.load());
}

TEST (RunModes, ScreenshotPathEndsAtTheFirstSpace)
{
    EXPECT_EQ (screenshotPath ("--screenshot=out/a b.png"), "out/a");
    EXPECT_EQ (screenshotPath ("--screenshot"), "");
    EXPECT_EQ (screenshotPath ("-x --screenshot=/tmp/s.png --dialog=prefs"), "/tmp/s.png");
    // The space directly after the equals sign ends the path before it has begun, so the later
    // word is not taken.
    EXPECT_EQ (screenshotPath ("--screenshot= later"), "");
    // With the option given twice, the first one counts.
    EXPECT_EQ (screenshotPath ("--screenshot=a --screenshot=b"), "a");
}

namespace
{
// What the process writes on standard error while `run` runs.
juce::String standardErrorOf (const std::function<void()>& run)
{
    const auto file = juce::File::createTempFile ("stderr");
    // Text buffered earlier must leave for the real standard error first, or it would land in the
    // file.
    std::fflush (stderr);
    // Redirecting descriptor 2 itself, not just the C++ stream, also catches what libraries print;
    // this copy is what restores it later.
    const int saved = dup (2);
    const int to = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2 (to, 2);
    // Descriptor 2 keeps the file open, so this one is no longer needed.
    close (to);
    run();
    // Flushed while descriptor 2 still points to the file; after the restore the text would be
    // missing from the result.
    std::fflush (stderr);
    dup2 (saved, 2);
    close (saved);
    const auto text = file.loadFileAsString();
    file.deleteFile();
    return text;
}
} // namespace

TEST_F (AppTest, WithoutADeviceTheStatusSaysSoInTheAccentColourAndJackStaysQuiet)
{
    const auto printed = standardErrorOf ([this] { start(); });
    auto& m = *main;
    // Whether a device opened is known only after the start, so the skip comes here and not at the
    // top.
    if (m.deviceManager.getCurrentAudioDevice() != nullptr)
        GTEST_SKIP() << "this machine has an audio device";

    EXPECT_FALSE (printed.containsIgnoreCase ("jack")) << printed;
    EXPECT_FALSE (printed.contains ("Cannot connect")) << printed;
    EXPECT_EQ (m.lblStatus.getText(), "Audio device: Tidak ada audio device - buka SOUNDCARD & DRIVER");

    // The line as drawn: its text in the accent colour, none of it in the running green.
    const auto image = m.createComponentSnapshot (m.lblStatus.getBounds(), true, 1.0f);
    // The label's colour setting alone would not show that text was painted, so pixels are counted
    // in the snapshot.
    EXPECT_GT (vxtest::countColour (image, Col::accent), 20);
    EXPECT_EQ (vxtest::countColour (image, Col::green), 0);
}
