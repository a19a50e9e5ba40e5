// The insert rows (processing order, moves, type changes, on/off, amount, editors) and the
// send rows (destinations by strip kind, level, pre and mute, MIDI learn).
#include "console/ChannelStripFixture.h"
#include "effects/Effect.h"
#include "engine/EngineFixtures.h"
#include "support/MessagePump.h"
#include "support/TestPlugin.h"
#include "ui/Text.h"

#include <chrono>
#include <thread>

using namespace vx;

namespace
{
// The wired callbacks write into calls in the order they arrive, so a test can check both which
// requests a strip made and their sequence.
struct RowsTest : vxtest::StripFixture
{
    std::vector<juce::String> calls;

    // Wired before the tab is built, so that the owner's callbacks are in place by the time the
    // rows exist.
    std::unique_ptr<ChannelStrip> insertStrip (int index = 0)
    {
        auto s = strip (index);
        wire (*s);
        s->tab = "ins";
        s->buildTab();
        return s;
    }
    void wire (ChannelStrip& s)
    {
        // Makes callbacks of one shape that differ in their text. what is captured as a pointer,
        // which is fine for string literals, as they live as long as the program.
        auto note = [this] (const char* what) {
            return [this, what] (ChannelStrip&, int slot) { calls.push_back (what + juce::String (slot)); };
        };
        s.onChoosePlugin = note ("choose ");
        s.onEditPlugin = note ("plugin editor ");
        s.onEditEffect = note ("effect editor ");
        // Does the owner's part as well as noting the call: the plug-in is gone from the slot when
        // the callback returns.
        s.onReleasePlugin = [this] (ChannelStrip& st, int slot) {
            calls.push_back ("release " + juce::String (slot));
            st.channel().inserts[slot].plugin.reset();
        };
    }
    // Writes from place 0 onwards and leaves the places after the list as they were.
    void setOrder (std::initializer_list<int> entries)
    {
        int i = 0;
        for (int e : entries)
            engine->channel (0).insertOrder[i++] = e;
    }
    std::vector<int> order (int count) const
    {
        std::vector<int> o;
        for (int i = 0; i < count; ++i)
            o.push_back (engine->channel (0).insertOrder[i].load());
        return o;
    }
    // A pick from the type list arrives as the box's posted change, as a menu pick does.
    static void pick (juce::ComboBox& box, int id)
    {
        // Ids in the type box are the slot type plus 1, so id 31 asks for type 30 and id 1 for the
        // empty type. Without the pump the posted change would still be waiting when the test
        // looks.
        box.setSelectedId (id, juce::sendNotificationAsync);
        vxtest::pumpMessages();
    }
};
} // namespace

TEST_F (RowsTest, RowsFollowTheProcessingOrderAndMovesSkipTheCoreStages)
{
    engine->channel (0).params.setClamped (ch::numInserts, 2.0f);
    // Entries 0 to 3 are the core stages and 4 to 11 the eight insert slots, entry 4 being slot 1.
    // Slot 2 (entry 5) thus runs at place 2 and slot 1 at place 5, with core stages 2 and 3
    // between them.
    setOrder ({ 0, 1, 5, 2, 3, 4, 6, 7, 8, 9, 10, 11 });
    auto s = insertStrip();
    ASSERT_EQ (s->insertRows.size(), 2);
    EXPECT_EQ (s->insertRows[0]->typeBox.getItemText (0), "slot 2: empty");
    EXPECT_EQ (s->insertRows[1]->typeBox.getItemText (0), "slot 1: empty");
    EXPECT_FALSE (s->insertRows[0]->upButton.isEnabled());
    EXPECT_TRUE (s->insertRows[0]->downButton.isEnabled());
    EXPECT_TRUE (s->insertRows[1]->upButton.isEnabled());
    EXPECT_FALSE (s->insertRows[1]->downButton.isEnabled());

    changes = 0;
    vxtest::click (s->insertRows[1]->upButton);
    // Entries 4 and 5 swapped places 2 and 5. The core stages between them stayed put; a plain
    // swap with the neighbour would have changed 3 and 4 and left the rows as they were.
    EXPECT_EQ (order (12), (std::vector<int> { 0, 1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (changes, 1);
    ASSERT_EQ (s->insertRows.size(), 2);
    EXPECT_EQ (s->insertRows[0]->typeBox.getItemText (0), "slot 1: empty");

    // Moving past the ends does nothing; inactive slots are stepped over like the core stages.
    s->moveInsert (2, -1);
    s->moveInsert (5, +1);
    EXPECT_EQ (order (12), (std::vector<int> { 0, 1, 4, 2, 3, 5, 6, 7, 8, 9, 10, 11 }));
    EXPECT_EQ (changes, 1);

    engine->channel (0).params.setClamped (ch::numInserts, 1.0f);
    s->buildTab();
    ASSERT_EQ (s->insertRows.size(), 1);
    EXPECT_FALSE (s->insertRows[0]->upButton.isEnabled());
    EXPECT_FALSE (s->insertRows[0]->downButton.isEnabled());
}

// A move made while a block runs the chain must not reach that block half-way: the block
// holds its first slot open until the move is made (or a while has passed, when the move waits
// for the block), then finishes the chain.
TEST_F (RowsTest, AMoveDuringABlockReachesTheNextBlockWhole)
{
    constexpr int n = 64;
    engine->prepare (48000.0, n);
    vxtest::neutralMaster (*engine);
    auto& c = engine->channel (0);
    vxtest::neutralStrip (*engine, c);
    c.params.setClamped (ch::inputCh, 0.0f);
    c.params.setClamped (ch::numInserts, 2.0f);

    // Atomic because the effects run on the audio thread while the test thread polls and reads
    // them.
    std::atomic<int> runsFirst { 0 }, runsSecond { 0 };
    std::atomic<bool> firstRunning { false }, moved { false };
    vxtest::putEffect (c.inserts[0], 8, [&] (float*, float*, int, const float*, const float*, const float*,
                                             const FxContext&) {
        // Only the first run holds its block. Later ones just count, so the second block at the
        // end passes without waiting.
        if (runsFirst++ > 0)
            return;
        firstRunning = true;
        vxtest::holdBlockUntil (moved);
    });
    vxtest::putEffect (c.inserts[1], 8, [&] (float*, float*, int, const float*, const float*, const float*,
                                             const FxContext&) { ++runsSecond; });
    // Built before the audio thread starts, so that the move is the only change the strip makes
    // while the block runs.
    auto s = insertStrip();

    vxtest::DeviceBlock device (2, 2, n);
    std::fill (device.in[0].begin(), device.in[0].end(), 0.25f);
    std::thread audio ([&] { device.run (*engine); });
    // A limit on the wait, so that a chain that runs no insert ends in a failure and not in an
    // endless loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds (5);
    while (! firstRunning && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE (firstRunning) << "the block ran no insert";
    // Place 4 is slot 1, which is being held at this moment. If the swap reached the running
    // block, place 5 would then hold slot 1 again: it would run twice and slot 2 not at all, which
    // is what the two counts below tell apart.
    s->moveInsert (4, +1);
    // Set after moveInsert returns, so the held block goes on with the move already made, unless
    // the move had to wait for the block.
    moved = true;
    audio.join();

    EXPECT_EQ (runsFirst.load(), 1) << "a slot ran twice in one block";
    EXPECT_EQ (runsSecond.load(), 1) << "a slot was left out of a block";
    EXPECT_EQ (order (6), (std::vector<int> { 0, 1, 2, 3, 5, 4 }));

    // Run on the test thread now that the other has been joined. With the new order in force, each
    // slot must again run exactly once.
    device.run (*engine);
    EXPECT_EQ (runsFirst.load(), 2);
    EXPECT_EQ (runsSecond.load(), 2);
}

TEST_F (RowsTest, TypeBoxChangesTheSlotThroughTheEngine)
{
    auto s = insertStrip();
    auto& slot = engine->channel (0).inserts[1];

    // The plug-in entry only asks the owner.
    pick (s->insertRows[1]->typeBox, 100);
    EXPECT_EQ (calls, std::vector<juce::String> { "choose 1" });
    EXPECT_EQ (slot.type.load(), 0);

    // A catalogue effect on a slot holding a plug-in: release, type, rebuild, editor.
    slot.plugin = std::make_unique<vxtest::TestPlugin> (2, 2);
    slot.pluginName = "Gain";
    slot.type = 7;
    s->buildTab();
    // For a plug-in the box shows pluginName, which no catalogue entry supplies.
    EXPECT_EQ (s->insertRows[1]->typeBox.getText(), "Gain");
    EXPECT_TRUE (s->insertRows[1]->hasEdit);
    EXPECT_EQ (s->insertRows[1]->editButton.getTooltip(), T ("Buka editor ") + "Gain");
    vxtest::click (s->insertRows[1]->editButton);
    // Drops the entry left by the click on the edit button, so that the next comparison sees the
    // type change alone.
    calls.clear();
    changes = 0;
    // Marks this row object. A rebuild makes a new row without the mark; comparing pointers would
    // be less certain, as a new row may land at the address of the old one.
    s->insertRows[1]->getProperties().set ("before", true);
    pick (s->insertRows[1]->typeBox, 31);
    // The release has to come first, while the slot still holds the plug-in, and the editor last,
    // when the new effect is there to be edited.
    EXPECT_EQ (calls, (std::vector<juce::String> { "release 1", "effect editor 1" }));
    EXPECT_EQ (slot.type.load(), 30);
    EXPECT_NE (slot.effect, nullptr);
    EXPECT_EQ (changes, 1);
    ASSERT_EQ (s->insertRows.size(), 4);
    EXPECT_FALSE (s->insertRows[1]->getProperties().contains ("before")) << "the tab was rebuilt";
    EXPECT_TRUE (s->insertRows[1]->hasEdit);
    EXPECT_TRUE (s->insertRows[1]->editButton.isVisible());
    EXPECT_FALSE (s->insertRows[1]->amountSlider.isVisible());
    EXPECT_EQ (s->insertRows[1]->typeBox.getSelectedId(), 31);
    EXPECT_EQ (s->insertRows[1]->typeBox.getTooltip(), T (fxRow (30).description));

    // A quick type shows the amount bar; the empty type keeps it, disabled.
    calls.clear();
    // Id 3 is type 2. It has an amount bar in place of an editor, so the owner gets no call.
    pick (s->insertRows[1]->typeBox, 3);
    EXPECT_TRUE (calls.empty());
    EXPECT_EQ (slot.type.load(), 2);
    EXPECT_TRUE (s->insertRows[1]->amountSlider.isVisible());
    EXPECT_TRUE (s->insertRows[1]->amountSlider.isEnabled());
    s->insertRows[1]->amountSlider.setValue (73.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (slot.amount.load(), 73.0f);
    pick (s->insertRows[1]->typeBox, 1);
    EXPECT_EQ (slot.type.load(), 0);
    EXPECT_TRUE (s->insertRows[1]->amountSlider.isVisible());
    EXPECT_FALSE (s->insertRows[1]->amountSlider.isEnabled());
}

TEST_F (RowsTest, OnOffButtonAndEditors)
{
    auto s = insertStrip();
    auto& slot = engine->channel (0).inserts[0];
    engine->setInsertType (slot, 20, true);
    s->buildTab();
    // The toggle shows the slot's on flag, not its reverse: a lit bypassButton means that the
    // insert is working.
    EXPECT_TRUE (s->insertRows[0]->bypassButton.getToggleState());
    EXPECT_FALSE (s->insertRows[1]->bypassButton.getToggleState()) << "an empty slot shows off";

    vxtest::click (s->insertRows[0]->bypassButton);
    EXPECT_FALSE (slot.on.load());
    EXPECT_FALSE (s->insertRows[0]->bypassButton.getToggleState());
    vxtest::click (s->insertRows[0]->bypassButton);
    EXPECT_TRUE (slot.on.load());

    vxtest::click (s->insertRows[0]->editButton);
    EXPECT_EQ (calls, std::vector<juce::String> { "effect editor 0" });
    EXPECT_EQ (s->insertRows[0]->editButton.getTooltip(), T ("Buka editor ") + fxRow (20).name);
}

TEST_F (RowsTest, InsertRowGeometry)
{
    auto s = insertStrip();
    auto* row = s->insertRows[0];
    // Rows are placed in the body, so 244 in the strip becomes 1. They follow each other every 18
    // pixels, which puts the fourth at 244 + 54 - 243 = 55.
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (3, 1, 144, 17));
    EXPECT_EQ (row->upButton.getBounds(), juce::Rectangle<int> (2, 3, 9, 11));
    EXPECT_EQ (row->downButton.getBounds(), juce::Rectangle<int> (15, 3, 9, 11));
    EXPECT_EQ (row->bypassButton.getBounds(), juce::Rectangle<int> (127, 0, 17, 17));
    EXPECT_EQ (row->amountSlider.getBounds(), juce::Rectangle<int> (99, 3, 26, 11));
    // The box fills the space between the arrows and the amount bar: it ends at 97, the bar runs
    // from 99 to 125, and the on/off button takes the last 17 pixels from 127.
    EXPECT_EQ (row->typeBox.getBounds(), juce::Rectangle<int> (28, 0, 69, 17));
    EXPECT_EQ (s->insertRows[3]->getY(), 244 + 54 - 243);
    EXPECT_EQ (vxtest::countButton (*s, 1)->getBounds(), juce::Rectangle<int> (3, 247 + 72 - 243, 71, 17));
}

TEST_F (RowsTest, SendDestinationsByStripKind)
{
    // bus is -1 for a channel strip, else the index of a bus. enabled lists box ids, where 1 is no
    // destination and 8 is MON.
    struct Case
    {
        int bus;
        std::vector<int> enabled; // item ids
        const char* heading;
    };
    // Channels may send anywhere. Buses 0 and 1 lose ids 6 and 7, and the return strips (2 and 5
    // here) keep just "none" and MON.
    const Case cases[] = { { -1, { 1, 2, 3, 4, 5, 6, 7, 8 }, "SENDS  (P = pre-fader, M = mute)" },
                           { 0, { 1, 2, 3, 4, 5, 8 }, "SENDS  (P = pre-fader, M = mute)" },
                           { 1, { 1, 2, 3, 4, 5, 8 }, "SENDS  (P = pre-fader, M = mute)" },
                           { 2, { 1, 8 }, "SEND (return: MON saja)" },
                           { 5, { 1, 8 }, "SEND (return: MON saja)" } };
    for (const auto& c : cases)
    {
        auto s = strip (0, c.bus);
        s->tab = "fx";
        s->buildTab();
        ASSERT_EQ (s->sendRows.size(), 4) << c.bus;
        std::vector<int> enabled;
        auto& box = s->sendRows[0]->destBox;
        // Entries that are not allowed stay in the list, greyed out, so MON remains at index 7 for
        // each kind of strip.
        for (int i = 0; i < box.getNumItems(); ++i)
            if (box.isItemEnabled (box.getItemId (i)))
                enabled.push_back (box.getItemId (i));
        EXPECT_EQ (enabled, c.enabled) << c.bus;
        EXPECT_EQ (box.getItemText (7), "MON");
        EXPECT_EQ (vxtest::tabChild<juce::Label> (*s)->getText(), c.heading);
        EXPECT_EQ (vxtest::tabChild<Knob> (*s)->nameLabel.getText(), "MON (HP)");
        EXPECT_EQ (vxtest::tabChild<Knob> (*s)->param, &s->param (ch::monSend));
    }
}

TEST_F (RowsTest, SendRowControlsWriteTheirSend)
{
    auto s = strip (0);
    s->tab = "fx";
    auto& p = engine->channel (0).params;
    p.setClamped (ch::sendDest (2), 3.0f);
    p.setClamped (ch::sendLevel (2), 55.0f);
    p.setClamped (ch::sendPre (2), 1.0f);
    s->buildTab();
    auto* row = s->sendRows[2];
    // Destination 3 shows as id 4, and below, id 6 writes destination 5: the id is one higher in
    // both directions.
    EXPECT_EQ (row->destBox.getSelectedId(), 4);
    EXPECT_DOUBLE_EQ (row->levelSlider.getValue(), 55.0);
    EXPECT_TRUE (row->preButton.getToggleState());
    EXPECT_FALSE (row->muteButton.getToggleState());
    // Sends are 22 pixels apart, so the third starts at 258 + 44 - 243 = 59.
    EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (3, 258 + 44 - 243, 144, 20));
    EXPECT_EQ (row->destBox.getBounds(), juce::Rectangle<int> (0, 0, 62, 20));
    EXPECT_EQ (row->muteButton.getBounds(), juce::Rectangle<int> (128, 0, 16, 20));
    EXPECT_EQ (row->preButton.getBounds(), juce::Rectangle<int> (112, 0, 16, 20));
    EXPECT_EQ (row->levelSlider.getBounds(), juce::Rectangle<int> (64, 3, 44, 14));

    changes = 0;
    vxtest::choose (row->destBox, 6);
    EXPECT_FLOAT_EQ (p.get (ch::sendDest (2)), 5.0f);
    row->levelSlider.setValue (81.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (p.get (ch::sendLevel (2)), 81.0f);
    EXPECT_EQ (row->levelSlider.getTooltip(), "81%");
    vxtest::click (row->preButton);
    EXPECT_FLOAT_EQ (p.get (ch::sendPre (2)), 0.0f);
    EXPECT_FALSE (row->preButton.getToggleState());
    vxtest::click (row->muteButton);
    EXPECT_FLOAT_EQ (p.get (ch::sendMute (2)), 1.0f);
    EXPECT_TRUE (row->muteButton.getToggleState());
    // One change for each of the four edits: destination, level, pre and mute.
    EXPECT_EQ (changes, 4);
    // The same object is still in place. A rebuild would delete the slider in the middle of the
    // drag that moves it.
    EXPECT_EQ (s->sendRows[2], row) << "no rebuild for these";
}

TEST_F (RowsTest, LearnTakesTheFirstSendAndItsDragStillMovesIt)
{
    auto s = strip (0);
    s->tab = "fx";
    s->setSize (200, 760);
    s->buildTab();
    startLearn();
    auto& level = s->param (ch::sendLevel (0));
    // Starts at 0 so that the check at the end can tell a drag that went through from one that
    // learn mode swallowed.
    level = 0.0f;

    vxtest::OnScreen window (*s);
    vxtest::PeerMouse mouse (*s);
    auto& slider = s->sendRows[0]->levelSlider;
    // The press is 2 pixels from the slider's left end and at mid height, which leaves room for a
    // drag of 40 pixels to the right to raise the level.
    const auto left = mouse.centreOf (slider).withX ((float) s->getLocalPoint (&slider, juce::Point<int> (2, 0)).x);
    mouse.move (left);
    mouse.down (left);
    mouse.drag (left + juce::Point<float> (20, 0));
    mouse.drag (left + juce::Point<float> (40, 0));
    mouse.up (left + juce::Point<float> (40, 0));
    vxtest::pumpMessages();

    // One gesture of a press and two drags must make a single offer, not one per mouse event.
    ASSERT_EQ (offers.size(), 1u);
    // The offer carries the address of the live parameter with its range of 0 to 100. Its name
    // counts sends from 1, though the index is 0.
    EXPECT_EQ (offers[0], (vxtest::Offer { &level, 0.0f, 100.0f, 0, 0, "SEND 1" }));
    EXPECT_GT (level.load(), 0.0f) << "the drag went on";
}

namespace
{
// A window that notes what each of its paints covered: a child that is not opaque repaints
// its area through it.
struct PaintLog : juce::Component
{
    // The smallest rectangle around the clips painted since it was last cleared. Tests reset it
    // before each gesture.
    juce::Rectangle<int> covered;
    void paint (juce::Graphics& g) override { covered = covered.getUnion (g.getClipBounds()); }
};
} // namespace

TEST_F (RowsTest, RaisingASendFromZeroRepaintsItsLampAtOnce)
{
    auto& p = engine->channel (0).params;
    p.setClamped (ch::numSends, 1.0f);
    p.setClamped (ch::sendDest (0), 1.0f);
    p.setClamped (ch::sendLevel (0), 0.0f);
    auto s = strip (0);
    s->tab = "fx";
    s->buildTab();
    PaintLog window;
    window.setSize (s->getWidth(), s->getHeight());
    window.addAndMakeVisible (*s);
    vxtest::OnScreen shown (window);
    vxtest::PeerMouse mouse (window);
    // Lets the first paints of the new window run out. They cover the whole area and would
    // otherwise be counted as caused by the drag.
    vxtest::pumpFor (100);

    auto& bar = s->sendRows[0]->levelSlider;
    // Maps a fraction of the bar's width to a point at mid height in the window, where the mouse
    // works: 0 is the left end and 0.6 just past the middle.
    const auto at = [&] (float f) { return window.getLocalPoint (&bar, juce::Point<float> (bar.getWidth() * f, bar.getHeight() * 0.5f)); };
    window.covered = {};
    mouse.move (at (0.0f));
    mouse.down (at (0.0f));
    mouse.drag (at (0.3f));
    mouse.drag (at (0.6f));
    mouse.up (at (0.6f));
    vxtest::pumpFor (100);
    ASSERT_GT (p.get (ch::sendLevel (0)), 0.0f);
    // The lamps lie outside the slider, so the slider's own repaint does not reach them; the
    // change of level has to ask for their area too.
    EXPECT_TRUE (window.covered.contains (s->lampArea())) << window.covered.toString() << " misses the lamps";

    // Back to zero: the lamp goes out as soon.
    window.covered = {};
    // A single click at the left end sets the level to exactly 0, the value at which the lamp goes
    // dark.
    mouse.click (at (0.0f));
    vxtest::pumpFor (100);
    ASSERT_EQ (p.get (ch::sendLevel (0)), 0.0f);
    EXPECT_TRUE (window.covered.contains (s->lampArea())) << window.covered.toString();
}
