// The tab builder, the rack console's controls and modules, the layout of the tab body and
// the count buttons.
#include "console/ChannelStripFixture.h"
#include "support/TestPlugin.h"

using namespace vx;

namespace
{
// Adds nothing to the fixture but a suite name. strip(), the engine and the counters changes and
// sharedLayouts, which the tests below read, come from the base.
struct RackTest : vxtest::StripFixture
{
};

// Passed through CharPointer_UTF8 because juce::String takes a plain char literal as ASCII, and
// these labels hold bytes above 127. upAll is the text with the four modules open, downAll the
// text with them closed.
const juce::String upAll = juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xb2 ALL"));
const juce::String downAll = juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xbc ALL"));

// Module bounds are kept in the coordinates of the scrolled body. Adding kTabTop gives strip
// coordinates, so the expected tops can be read against the strip's layout.
std::vector<int> moduleTops (const ChannelStrip& s)
{
    std::vector<int> tops;
    for (const auto& m : s.consoleMods)
        tops.push_back (m.bounds.getY() + ChannelStrip::kTabTop);
    return tops;
}
} // namespace

// The order is a contract for the other tests, which pick controls out of tabComps by index: 5 is
// the compressor's GAIN, 14 the EQ's FREQ, 16 to 19 the filter row, and 0, 6, 11 and 20 the IN
// switches.
TEST_F (RackTest, TwentyFourControlsInTableOrder)
{
    auto s = strip (0);
    // Labels repeat (IN four times, HPF twice), so the parameter index is what tells two rows
    // apart. toggle picks the class the control must have: ParamToggle if true, else ConsoleKnob.
    struct Row
    {
        const char* label;
        int param;
        bool toggle;
    };
    const Row rows[] = { { "IN", ch::compEnabled, true },     { "THR", ch::compThreshold, false },
                         { "RATIO", ch::compRatio, false },   { "ATK", ch::compAttack, false },
                         { "REL", ch::compRelease, false },   { "GAIN", ch::compMakeup, false },
                         { "IN", ch::gateEnabled, true },     { "THR", ch::gateThreshold, false },
                         { "RANGE", ch::gateRange, false },   { "HOLD", ch::gateHold, false },
                         { "REL", ch::gateRelease, false },   { "IN", ch::eqEnabled, true },
                         { "HF", ch::eqHigh, false },         { "MF", ch::eqMid, false },
                         { "FREQ", ch::eqMidFreq, false },    { "LF", ch::eqLow, false },
                         { "HPF", ch::hpf, true },            { "HPF", ch::hpfFreq, false },
                         { "LPF", ch::lpf, true },            { "LPF", ch::lpfFreq, false },
                         { "IN", ch::deessEnabled, true },    { "FREQ", ch::deessFreq, false },
                         { "THR", ch::deessThreshold, false }, { "RANGE", ch::deessRange, false } };
    // Asserted, not expected, since the loop below dereferences 24 entries. The two counts after
    // it must add up to the same number: 18 knobs and 6 toggles.
    ASSERT_EQ (s->tabComps.size(), 24);
    EXPECT_EQ (s->consoleKnobs.size(), 18);
    EXPECT_EQ (s->tabToggles.size(), 6);
    for (int i = 0; i < 24; ++i)
    {
        auto* c = s->tabComps[i];
        EXPECT_EQ (c->getParentComponent(), &s->rackContent) << i;
        if (rows[i].toggle)
        {
            auto* t = dynamic_cast<ParamToggle*> (c);
            ASSERT_NE (t, nullptr) << i;
            EXPECT_EQ (t->getButtonText(), rows[i].label) << i;
            // Addresses are compared, not values: the control has to hold the strip's own
            // parameter, and two parameters with equal values would pass a comparison by value.
            EXPECT_EQ (t->param, &s->param (rows[i].param)) << i;
        }
        else
        {
            auto* k = dynamic_cast<ConsoleKnob*> (c);
            ASSERT_NE (k, nullptr) << i;
            EXPECT_EQ (k->label, rows[i].label) << i;
            EXPECT_EQ (k->param, &s->param (rows[i].param)) << i;
        }
    }
    // Ranges, steps and skews of a few: the log knobs put the geometric mean at mid travel.
    auto* freq = dynamic_cast<ConsoleKnob*> (s->tabComps[14]);
    EXPECT_EQ (freq->slider.getMinimum(), 200.0);
    EXPECT_EQ (freq->slider.getMaximum(), 8000.0);
    EXPECT_EQ (freq->slider.getInterval(), 10.0);
    // sqrt (200 * 8000) is about 1264.9, whereas a linear slider would give 4100 at half travel.
    // The tolerance is one step of the slider.
    EXPECT_NEAR (freq->slider.proportionOfLengthToValue (0.5), std::sqrt (200.0 * 8000.0), 10.0);
    auto* thr = dynamic_cast<ConsoleKnob*> (s->tabComps[1]);
    EXPECT_NEAR (thr->slider.proportionOfLengthToValue (0.5), -25.0, 1e-6);
    EXPECT_EQ (dynamic_cast<ConsoleKnob*> (s->tabComps[5])->slider.getDoubleClickReturnValue(), 0.0);
}

TEST_F (RackTest, CompMakeupDoubleClickGivesNoGainNotItsDefault)
{
    // Modules are numbered differently from the controls: 0 is the EQ, 1 the compressor, 2 the
    // gate, 3 the de-esser. Only the compressor is opened here, because the mouse needs a visible
    // GAIN knob, and it is set before strip() so that the first layout sees it.
    ChannelStrip::rackOpen = { false, true, false, false };
    auto s = strip (0);
    auto* gain = dynamic_cast<ConsoleKnob*> (s->tabComps[5]);
    ASSERT_TRUE (gain->isVisible());
    s->param (ch::compMakeup) = 10.0f;
    // The line above writes the parameter directly. sync() brings the knob to 10 first, so that
    // the double click has a value to move away from.
    s->sync();

    vxtest::OnScreen window (*s);
    vxtest::PeerMouse mouse (*s);
    const auto at = mouse.centreOf (gain->slider);
    // Two clicks in a row at one point make the double click, sent through the window's peer like
    // real input and not by calling the slider.
    mouse.click (at);
    mouse.click (at);
    EXPECT_FLOAT_EQ (s->param (ch::compMakeup).load(), 0.0f);
    EXPECT_GT (changes, 0);
}

TEST_F (RackTest, ModuleHeadersClosedAndOpen)
{
    ChannelStrip::rackOpen = { false, false, false, false };
    auto s = strip (0);
    // A closed module takes 18 pixels, so the tops run 245, 263, 281, 299.
    EXPECT_EQ (moduleTops (*s), (std::vector<int> { 245, 263, 281, 299 }));
    EXPECT_EQ (s->allButton.getButtonText(), downAll);
    // A closed module keeps its IN switch in the header, at indexes 0, 6, 11 and 20. The HPF and
    // LPF switches (16 and 18) belong to the EQ's body and hide with it.
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (s->tabComps[i]->isVisible(), i == 0 || i == 6 || i == 11 || i == 20) << i;
    // Body at the viewport's height and width: nothing to scroll.
    EXPECT_EQ (s->rackContent.getBounds(), juce::Rectangle<int> (0, 0, 150, 145));
    EXPECT_TRUE (s->compGrRect.isEmpty() == false);
    // Both reduction meters sit 4 pixels below the top of their header, here 263 + 4 - 243 = 24 in
    // the body. The de-esser's starts 8 pixels further right and is 8 narrower, so both end at x =
    // 115.
    EXPECT_EQ (s->compGrRect, juce::Rectangle<int> (41, 263 + 4 - 243, 74, 6));
    EXPECT_EQ (s->deessGrRect, juce::Rectangle<int> (49, 299 + 4 - 243, 66, 6));

    ChannelStrip::rackOpen = { true, true, true, true };
    // Writing rackOpen lays nothing out by itself; the strip takes the new flags over when its tab
    // is laid out.
    s->layoutTab();
    // Open, the EQ takes 86 pixels (245 to 331) and the compressor and the gate 51 each (331 to
    // 382 to 433).
    EXPECT_EQ (moduleTops (*s), (std::vector<int> { 245, 331, 382, 433 }));
    EXPECT_EQ (s->allButton.getButtonText(), upAll);
    for (int i = 0; i < 24; ++i)
        EXPECT_TRUE (s->tabComps[i]->isVisible()) << i;
    // The filter row of the EQ, in the body's coordinates.
    EXPECT_EQ (s->tabComps[16]->getBounds(), juce::Rectangle<int> (9, 60, 26, 12));
    // The 5 taken off is the viewport's x in the strip, as 243 is its y: positions in the body are
    // strip positions less (5, 243).
    EXPECT_EQ (s->tabComps[19]->getBounds(), juce::Rectangle<int> (67 + 40 - 5, 50, 39, 33));
    // Content bottom 481 - 243 = 238: the body scrolls and leaves room for the scroll bar.
    EXPECT_EQ (s->rackContent.getBounds(), juce::Rectangle<int> (0, 0, 144, 242));
    // The viewport keeps its size whatever is open. Only the content inside it grows, to 238 + 4
    // pixels of margin, and narrows by 6.
    EXPECT_EQ (s->rackViewport.getBounds(), juce::Rectangle<int> (5, 243, 150, 145));
}

TEST_F (RackTest, OpeningAModuleInOneStripOpensItInAll)
{
    auto a = strip (0);
    auto b = strip (1);
    // Takes the place of the strips' owner: a strip that changes the shared flags reports it here,
    // and the owner lays out each strip. b opens its module only because its resized() reads the
    // same static rackOpen.
    ChannelStrip::onSharedLayout = [&] {
        ++sharedLayouts;
        a->resized();
        b->resized();
    };
    vxtest::OnScreen window (*a);
    vxtest::PeerMouse mouse (*a);
    ASSERT_EQ (a->consoleMods.size(), 4u);
    // The GATE header, left of the switch zone.
    const auto header = a->consoleMods[2].bounds;
    // The header is in body coordinates while the mouse works in those of the strip. getLocalPoint
    // converts between them and takes in the viewport's offset and scroll position.
    mouse.click (a->getLocalPoint (&a->rackContent, juce::Point<int> (header.getX() + 30, header.getY() + 7)).toFloat());
    EXPECT_TRUE (ChannelStrip::rackOpen[2]);
    EXPECT_EQ (sharedLayouts, 1);
    EXPECT_TRUE (b->consoleMods[2].open);
    EXPECT_TRUE (b->tabComps[7]->isVisible());
    // The EQ is open here from the start and the compressor closed: 245 + 86 = 331, 331 + 18 =
    // 349, and the gate, now open, puts the de-esser at 349 + 51 = 400.
    EXPECT_EQ (moduleTops (*b), (std::vector<int> { 245, 331, 349, 400 }));

    // The rightmost 30 pixels of the header belong to the module's switch.
    const auto gate = a->consoleMods[2].bounds;
    // 29 from the right edge is just inside the 30-pixel zone, so a zone narrower by a couple of
    // pixels would let this press close the module.
    mouse.click (a->getLocalPoint (&a->rackContent, juce::Point<int> (gate.getRight() - 29, gate.getY() + 12)).toFloat());
    EXPECT_TRUE (ChannelStrip::rackOpen[2]);
    // A press below the header row does nothing either.
    mouse.click (a->getLocalPoint (&a->rackContent, juce::Point<int> (gate.getX() + 30, gate.getY() + 20)).toFloat());
    EXPECT_TRUE (ChannelStrip::rackOpen[2]);
    EXPECT_EQ (sharedLayouts, 1);
}

TEST_F (RackTest, TabButtonsSwitchTheTabAndAskForTheSharedLayout)
{
    auto s = strip (0);
    vxtest::click (*s->tabButtons[1]);
    EXPECT_EQ (s->tab, "ins");
    EXPECT_TRUE (s->tabButtons[1]->getToggleState());
    EXPECT_FALSE (s->tabButtons[0]->getToggleState());
    EXPECT_FALSE (s->allButton.isVisible());
    // The header list and the meter rectangles belong to the rack tab. Left filled, they would
    // describe modules whose controls are gone.
    EXPECT_TRUE (s->consoleMods.empty());
    EXPECT_TRUE (s->compGrRect.isEmpty());
    EXPECT_EQ (s->insertRows.size(), 4);
    EXPECT_EQ (sharedLayouts, 1);
    vxtest::click (*s->tabButtons[2]);
    EXPECT_EQ (s->tab, "fx");
    EXPECT_EQ (s->sendRows.size(), 4);
    EXPECT_TRUE (s->insertRows.isEmpty());
    EXPECT_EQ (s->tabKnobs.size(), 1);
}

TEST_F (RackTest, TabBodyIsAtLeastTheViewportAndScrollsOnlyWhenNeeded)
{
    auto s = strip (0);
    s->tab = "ins";
    auto& p = engine->channel (0).params;
    // n rows end the count row at 247 + 18n + 17 - 243; the body scrolls once that + 4 > 145.
    for (int n = 0; n <= 8; ++n)
    {
        p.setClamped (ch::numInserts, (float) n);
        s->buildTab();
        // With n = 6 the bottom is 129 and 133 still fits in 145. With n = 7 it is 147, so the
        // body becomes 151 high and gives up 6 pixels of width.
        const int bottom = 247 + 18 * n + 17 - 243;
        EXPECT_EQ (s->rackContent.getHeight(), juce::jmax (145, bottom + 4)) << n;
        EXPECT_EQ (s->rackContent.getWidth(), bottom + 4 > 145 ? 144 : 150) << n;
    }
    s->tab = "fx";
    p.setClamped (ch::numSends, 2.0f);
    s->buildTab();
    EXPECT_EQ (s->rackContent.getHeight(), 145);
    EXPECT_EQ (s->rackContent.getWidth(), 150);
    p.setClamped (ch::numSends, 3.0f);
    s->buildTab();
    // Each send moves the MON knob, 44 high, down by 22. Two sends need 282 + 44 + 44 - 243 + 4 =
    // 131 and fit; three need 153 and scroll.
    EXPECT_EQ (s->rackContent.getHeight(), 282 + 66 + 44 - 243 + 4);
    EXPECT_EQ (s->rackContent.getWidth(), 144);
    p.setClamped (ch::numSends, 2.0f);
    s->buildTab();
    // The knob is centred in the 160-pixel strip: 80 less half its width of 60, less the
    // viewport's 5.
    EXPECT_EQ (vxtest::tabChild<Knob> (*s)->getBounds(), juce::Rectangle<int> (80 - 30 - 5, 282 + 44 - 243, 60, 44));
    EXPECT_EQ (vxtest::countButton (*s, 2)->getBounds(), juce::Rectangle<int> (81 - 5, 260 + 44 - 243, 71, 17));
}

TEST_F (RackTest, ATallStripGivesItsExtraHeightToTheTabBody)
{
    // At the start size's height nothing moves; 300 px more go to the tab body, and what lies
    // below it moves down by as much, the fader keeping its length.
    auto normal = strip (0, -1, 160, ChannelStrip::kDesignHeight);
    auto tall = strip (0, -1, 160, ChannelStrip::kDesignHeight + 300);
    EXPECT_EQ (normal->rackViewport.getHeight(), 145);
    EXPECT_EQ (tall->rackViewport.getHeight(), 445);
    for (auto* c : std::initializer_list<juce::Component*> { normal->pan.get(), normal->muteToggle.get(),
                                                             &normal->outputCombo, normal->fader.get(),
                                                             &normal->levelBar, &normal->peakLabel })
    {
        // The two strips are built alike, so the same child index means the same control. That
        // finds the counterpart without relying on component names.
        juce::Component* other = nullptr;
        for (auto* t : tall->getChildren())
            if (normal->getIndexOfChildComponent (c) == tall->getIndexOfChildComponent (t))
                other = t;
        ASSERT_NE (other, nullptr);
        // Moved by 300 with width and height unchanged, which is also what proves that the fader
        // keeps its length.
        EXPECT_EQ (other->getBounds(), c->getBounds().translated (0, 300)) << c->getName();
    }

    // With every module open the rack fits the tall body without scrolling.
    ChannelStrip::rackOpen = { true, true, true, true };
    tall->layoutTab();
    EXPECT_EQ (tall->rackContent.getHeight(), 445);
    EXPECT_EQ (tall->rackContent.getWidth(), tall->rackViewport.getWidth());
}

TEST_F (RackTest, CountButtonsStayWithinZeroToEight)
{
    auto s = strip (0);
    s->tab = "ins";
    auto& p = engine->channel (0).params;
    p.setClamped (ch::numInserts, 8.0f);
    s->buildTab();
    EXPECT_FALSE (vxtest::countButton (*s, 1)->isEnabled());
    EXPECT_TRUE (vxtest::countButton (*s, 2)->isEnabled());
    EXPECT_EQ (vxtest::countButton (*s, 1)->getButtonText(), "+ INSERT");
    p.setClamped (ch::numInserts, 0.0f);
    s->buildTab();
    EXPECT_TRUE (vxtest::countButton (*s, 1)->isEnabled());
    EXPECT_FALSE (vxtest::countButton (*s, 2)->isEnabled());

    // Pressed anyway, "-" at 0 does nothing; "+" counts up and rebuilds.
    changes = 0;
    // onClick is called directly because a disabled button would not pass a real click on. This
    // tests the limit inside the handler, apart from the button's enabled state.
    vxtest::countButton (*s, 2)->onClick();
    EXPECT_FLOAT_EQ (p.get (ch::numInserts), 0.0f);
    EXPECT_EQ (changes, 0);
    vxtest::click (*vxtest::countButton (*s, 1));
    EXPECT_FLOAT_EQ (p.get (ch::numInserts), 1.0f);
    EXPECT_EQ (s->insertRows.size(), 1);
    EXPECT_EQ (changes, 1);
    // Counted since the start of the test: neither buildTab() nor the "-" without effect asked for
    // a shared layout, only the "+" that changed the count.
    EXPECT_EQ (sharedLayouts, 1);
}

TEST_F (RackTest, MinusSendClearsTheLastSend)
{
    auto s = strip (0);
    auto& p = engine->channel (0).params;
    ASSERT_EQ (s->tab, "rack");
    s->tab = "fx";
    s->buildTab();
    ASSERT_EQ (p.whole (ch::numSends), 4);
    p.setClamped (ch::sendDest (3), 2.0f);
    p.setClamped (ch::sendLevel (3), 70.0f);
    p.setClamped (ch::sendPre (3), 1.0f);
    p.setClamped (ch::sendMute (3), 1.0f);
    // The third send is the witness: its level has to survive when the fourth is removed.
    p.setClamped (ch::sendLevel (2), 40.0f);

    vxtest::click (*vxtest::countButton (*s, 2));
    EXPECT_FLOAT_EQ (p.get (ch::numSends), 3.0f);
    // The four values must go back to 0 with the row. Otherwise a later "+" would bring back a
    // send with its old destination and level.
    for (int r : { ch::sendDest (3), ch::sendLevel (3), ch::sendPre (3), ch::sendMute (3) })
        EXPECT_FLOAT_EQ (p.get (r), 0.0f) << r;
    EXPECT_FLOAT_EQ (p.get (ch::sendLevel (2)), 40.0f);
    EXPECT_EQ (s->sendRows.size(), 3);

    vxtest::click (*vxtest::countButton (*s, 1));
    ASSERT_EQ (s->sendRows.size(), 4);
    // Box ids are the destination plus 1, as id 0 means no selection in a ComboBox. Id 1 is
    // therefore destination 0.
    EXPECT_EQ (s->sendRows[3]->destBox.getSelectedId(), 1) << "the send comes back with no destination";
}

TEST_F (RackTest, MinusInsertReleasesAPlugInFirstThenEmptiesTheSlot)
{
    auto s = strip (0);
    s->tab = "ins";
    auto& c = engine->channel (0);
    // Four inserts are active, so index 3 is the one that "-" removes.
    auto& slot = c.inserts[3];
    slot.plugin = std::make_unique<vxtest::TestPlugin> (2, 2);
    slot.pluginName = "TestPlugin";
    slot.type = 7;
    s->buildTab();

    std::vector<juce::String> events;
    s->onReleasePlugin = [&] (ChannelStrip&, int k) {
        // The type is noted as it stands during the callback. Reading 7 there proves that the
        // owner is asked to release the plug-in before the slot is emptied; the other order would
        // log type 0.
        events.push_back ("release " + juce::String (k) + " type " + juce::String (c.inserts[k].type.load()));
        c.inserts[k].plugin.reset();
    };
    vxtest::click (*vxtest::countButton (*s, 2));
    EXPECT_EQ (events, std::vector<juce::String> { "release 3 type 7" });
    EXPECT_EQ (slot.type.load(), 0);
    EXPECT_FLOAT_EQ (c.params.get (ch::numInserts), 3.0f);
    EXPECT_EQ (s->insertRows.size(), 3);
}
