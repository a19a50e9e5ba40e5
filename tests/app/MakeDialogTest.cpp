// Screenshot views in the test's own console, for what a picture cannot show: which tabs and
// counts a view changed, which settings tab an unknown name opens, and where the remote view's
// PIN comes from.
#include "app/AppFixture.h"
#include "app/Screenshots.h"
#include "integration/SetupWindow.h"
#include "panels/EffectEditor.h"
#include "panels/PadEditor.h"

#include <juce_events/juce_events.h>

#include <cmath>

using vxtest::AppTest;

namespace
{
// Each test starts a console, asks makeDialog for a view by name and reads back either the
// component it returns or the state it left in the console. Views that dress the console itself
// return nullptr; views with a panel return it, and a cast checks its type. The read-only flag and
// the rack folds are statics, so they outlive a console, and the fixture sets them around each
// test. Tests that need a new console per round drop the old one with main.reset() before calling
// start() again.
struct ReadOnlyView : AppTest
{
    ReadOnlyView() { vx::MainComponent::readOnly = true; }
    // Runs even when an ASSERT ends the test early, so the next test in the process finds the
    // usual folds.
    ~ReadOnlyView() override { vx::ChannelStrip::rackOpen = { true, false, false, false }; }
};

// Entry i is the tab of strip i, copied by value, so a list taken before makeDialog can be
// compared with one taken after it.
juce::StringArray stripTabs (const vx::MainComponent& m)
{
    juce::StringArray tabs;
    for (auto* s : m.strips)
        tabs.add (s->tab);
    return tabs;
}
} // namespace

TEST_F (ReadOnlyView, RackFoldOpensTheEqOnlyAndChangesTabsOnlyWithThreeStrips)
{
    // Two and eight lie on either side of the three-strip limit: with 2 the tabs must stay as they
    // were, with 8 the second and third change.
    for (const int channels : { 2, 8 })
    {
        SCOPED_TRACE (channels);
        auto& m = start();
        m.engine.numChannels = channels;
        m.rebuildStrips();
        // The opposite of the expected folds in all four places, so a flag the view leaves alone
        // fails the comparison.
        vx::ChannelStrip::rackOpen = { false, true, true, true };
        const auto before = stripTabs (m);

        EXPECT_EQ (m.makeDialog ("rackfold"), nullptr) << "the console itself is captured";
        EXPECT_EQ (vx::ChannelStrip::rackOpen, (std::array<bool, 4> { true, false, false, false }));
        EXPECT_EQ (m.engine.channel (1).params.whole (vx::ch::numInserts), 6);
        // With two channels this one is beyond the live count and has no strip, yet its sends are
        // still set: only the tabs depend on the number of strips.
        EXPECT_EQ (m.engine.channel (2).params.whole (vx::ch::numSends), 6);
        auto expected = before;
        if (channels >= 3)
        {
            expected.set (1, "ins");
            expected.set (2, "fx");
        }
        EXPECT_EQ (stripTabs (m), expected);
        main.reset();
    }
}

TEST_F (ReadOnlyView, SettingsViewsShowTheirTabAndUnknownNamesTheFirst)
{
    auto& m = start();
    // "Plugins" differs from "plugins" only in its capital and gets tab 0, so names are matched by
    // case.
    for (const auto& [name, tab] : { std::pair { "detect", 1 }, std::pair { "apps", 2 }, std::pair { "plugins", 3 },
                                     std::pair { "no-such-view", 0 }, std::pair { "Plugins", 0 } })
    {
        SCOPED_TRACE (name);
        const auto made = m.makeDialog (name);
        // The cast gives null both for no component and for one of another type. The pointer is
        // borrowed from made, which must stay in scope.
        auto* settings = dynamic_cast<vx::SetupWindow*> (made.get());
        ASSERT_NE (settings, nullptr);
        EXPECT_EQ (settings->getCurrentTabIndex(), tab);
        EXPECT_FALSE (settings->isOnDesktop()) << "rendered offscreen, never in a window";
    }
}

TEST_F (ReadOnlyView, RemoteViewShowsThePinOfTheRunOrAFreshOne)
{
    // One valid PIN, one too short and with letters, and one of digits only but too long, so
    // length and content are each put to the test.
    for (const char* setting : { "483920", "12ab", "1234567" })
    {
        SCOPED_TRACE (setting);
        home.set ("VX_SCREENSHOT_REMOTE_PIN", juce::String (setting));
        auto& m = start();
        const auto panel = m.makeDialog ("remote");
        ASSERT_NE (panel, nullptr);
        ASSERT_TRUE (m.webRemote.isRunning());
        EXPECT_EQ (m.webRemote.port, 18787);
        const auto pin = vx::Prefs::get().remotePin;
        EXPECT_EQ (m.webRemote.pin, pin) << "the panel shows the PIN the server takes";
        if (juce::String (setting) == "483920")
            EXPECT_EQ (pin, "483920");
        else
            EXPECT_TRUE (pin.length() == 6 && pin.containsOnly ("0123456789") && pin != setting) << pin;
        // The server listens on the loopback address only.
        juce::StreamingSocket loopback, outside;
        EXPECT_TRUE (loopback.connect ("127.0.0.1", 18787, 2000));
        const auto address = vx::WebRemote::localAddress();
        // Without a network the address may be empty or a loopback one, where a refused connection
        // would prove nothing or not happen.
        if (address.isNotEmpty() && ! address.startsWith ("127."))
        {
            EXPECT_FALSE (outside.connect (address, 18787, 1000)) << address;
        }
        // Every round uses port 18787, so this console and its server must be gone before the next
        // one listens.
        main.reset();
    }
    EXPECT_FALSE (home.prefsFile().exists()) << "the view saves no preference";
}

TEST_F (ReadOnlyView, InsertViewPutsTheDenoiserAndHallOnTheFirstChannel)
{
    auto& m = start();
    EXPECT_EQ (m.makeDialog ("insmenu"), nullptr);
    EXPECT_EQ (m.engine.channel (0).inserts[0].type.load(), 16);
    EXPECT_EQ (m.engine.channel (0).inserts[1].type.load(), 31);
}

TEST_F (ReadOnlyView, EffectViewsPutTheirTypeOnTheFourthSlotOfTheFirstChannel)
{
    auto& m = start();
    const std::pair<const char*, int> cases[] = { { "effect", 30 }, { "effect2", 13 }, { "effect4", 51 }, { "effect5", 52 },
                                                  { "effect6", 53 }, { "effect7", 11 }, { "effect8", 36 }, { "effect9", 39 },
                                                  { "effect3", 20 }, { "effectx", 20 } };
    // All names run on one console, so a view has to replace the type the one before left in the
    // slot: effect2 must turn 30 into 13.
    for (const auto& [name, type] : cases)
    {
        SCOPED_TRACE (name);
        const auto editor = m.makeDialog (name);
        EXPECT_NE (dynamic_cast<vx::EffectEditor*> (editor.get()), nullptr);
        const auto& slot = m.engine.channel (0).inserts[3];
        EXPECT_EQ (slot.type.load(), type);
        if (type == 13)
        {
            EXPECT_EQ (slot.sc.load(), 2) << "the sidechain compressor listens to the third channel";
        }
    }
}

TEST_F (ReadOnlyView, PadEditViewFillsAnEmptyThirdPadWithTheDrumLoopAndKeepsASound)
{
    for (const bool empty : { true, false })
    {
        SCOPED_TRACE (empty);
        auto& m = start();
        auto& pad = m.engine.pads[2];
        if (empty)
        {
            // Buffer, length and name are all cleared, so nothing of the first run's sound is left
            // to mark the pad as filled.
            pad.sample.setSize (0, 0);
            pad.length = 0;
            pad.name = {};
        }
        const int lengthBefore = pad.length.load();
        const auto nameBefore = pad.name;
        // Without a sound here the second round would test the filling again instead of the
        // keeping.
        ASSERT_TRUE (empty || lengthBefore > 0) << "the first run's pads hold sounds";

        const auto editor = m.makeDialog ("padedit");
        EXPECT_NE (dynamic_cast<vx::PadEditor*> (editor.get()), nullptr);
        if (empty)
        {
            EXPECT_EQ (pad.name, "DRUM LOOP");
            EXPECT_EQ (pad.length.load(), 96000);
            ASSERT_EQ (pad.sample.getNumChannels(), 2);
            ASSERT_EQ (pad.sample.getNumSamples(), 96000);
            // Sample n of a burst: 0.8 e^(-(n mod 24000) / 6000) sin (0.02 n) (0.6 + 0.4 sin (0.0007 n)).
            for (const int n : { 100, 24100, 60000 })
            {
                // The remainder is taken in integers before the division by 6000.0. Both sines
                // take the whole n, so only the envelope restarts with a burst.
                const double x = 0.8 * std::exp (-(n % 24000) / 6000.0) * std::sin (0.02 * n) * (0.6 + 0.4 * std::sin (0.0007 * n));
                EXPECT_NEAR (pad.sample.getSample (0, n), x, 1.0e-6) << n;
                EXPECT_EQ (pad.sample.getSample (1, n), pad.sample.getSample (0, n));
            }
        }
        else
        {
            EXPECT_EQ (pad.length.load(), lengthBefore);
            EXPECT_EQ (pad.name, nameBefore);
        }
        // Expected in both rounds: a pad that keeps its sound still gets the view's range and play
        // settings.
        EXPECT_FLOAT_EQ (pad.start.load(), 0.12f);
        EXPECT_FLOAT_EQ (pad.end.load(), 0.8f);
        EXPECT_EQ (pad.choke.load(), 1);
        EXPECT_EQ (pad.note.load(), 36);
        EXPECT_TRUE (pad.velocity.load());
        EXPECT_EQ (pad.mode.load(), 1);
        main.reset();
    }
}
