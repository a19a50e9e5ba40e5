// The master panel's fixed column: construction, the section layout and its header clicks,
// minimising, the loudness target and preset boxes, the embedded pads view and sync.
#include "console/MasterPanelFixture.h"

#include "engine/Presets.h"
#include "ui/Palette.h"
#include "ui/Render.h"

#include <gtest/gtest.h>

using namespace vx;
using vxtest::click;

namespace
{
// Drives one master panel against a live engine and checks both directions of their link: controls
// write parameters, and construction or sync reads them back without counting a change. The layout
// tests expect a panel 340 px wide and 1000 px high and work on the section rectangles, which move
// whenever a header is clicked, a tab is shown or the panel is resized. Clicks and notifications
// take effect synchronously, so each step can be checked on the next line. Sizes set by a test
// stand in for the owner's reaction to the layout callback.
struct MasterPanelTest : vxtest::MasterFixture
{
};

// Returns a copy of the rectangle as it is now. Index 0 is MASTER BUSS, 1 is PROCESSING and 2 is
// the fader section, so a test must ask again after a click that moves them.
juce::Rectangle<int> frame (const MasterPanel& p, int i) { return p.sectionBounds[i]; }
} // namespace

TEST_F (MasterPanelTest, FreshPanelShowsRackWithCompAllSectionsOpenAndDefaultBoxes)
{
    EXPECT_EQ (panel->tab, "rack");
    EXPECT_EQ (panel->rackModule, "comp");
    EXPECT_TRUE (panel->sectionOpen[0] && panel->sectionOpen[1] && panel->sectionOpen[2]);
    EXPECT_FALSE (panel->minimised);
    EXPECT_EQ (panel->lufsBox.getSelectedId(), 1);
    EXPECT_EQ (panel->lufsBox.getText(), "-14 Streaming");
    // JUCE uses id 0 for "nothing selected", so the placeholder text is shown until a preset is
    // picked or named.
    EXPECT_EQ (panel->presetBox.getSelectedId(), 0);
    EXPECT_EQ (panel->presetBox.getTextWhenNothingSelected(), "PRESET MASTER...");
    EXPECT_EQ (panel->presetBox.getNumItems(), (int) masterPresets().size());
    EXPECT_EQ (panel->presetBox.getTooltip(), "Preset mastering per genre (standar podcast: -16 LUFS, -1 dBTP)");
    EXPECT_EQ (panel->btnMinimise.getButtonText(), "<<");
    EXPECT_EQ (panel->btnMinimise.getTooltip(), "Minimize / expand master");

    juce::StringArray keys, texts;
    for (auto* b : panel->tabButtons)
    {
        keys.add (b->getProperties()["key"].toString());
        texts.add (b->getButtonText());
        // Exactly one button may be lit, the one whose key equals the current tab.
        EXPECT_EQ (b->getToggleState(), b->getProperties()["key"].toString() == "rack");
    }
    EXPECT_EQ (keys.joinIntoString (","), "rack,bus,vca,rec,ins,spec,duck");
    EXPECT_EQ (texts.joinIntoString (","), "RACK,BUS,VCA,REC,INS,SPEC,DUCK");
    EXPECT_NE (labelWithText ("GLUE BUSS COMP"), nullptr);
    EXPECT_EQ (panel->vuLeft->title, "LEFT");
    EXPECT_EQ (panel->vuRight->title, "RIGHT");
    EXPECT_EQ (panel->vuLeft->subtitle, "PEAK");
    EXPECT_TRUE (panel->compGrBar.gainReduction && panel->limGrBar.gainReduction);
    EXPECT_FALSE (panel->miniLeft.gainReduction || panel->miniLeft.isVisible() || panel->lblMini.isVisible());
}

TEST_F (MasterPanelTest, LoudnessTargetBoxFollowsTheParameterAndWritesItsChoice)
{
    // The choice is not simply the nearest one. -16.4 still counts as -16, but -18 lies 2 dB from
    // -16 and 4 dB from -14 and yet shows id 1, the fallback for a value that fits no entry.
    const struct
    {
        float target;
        int id;
    } cases[] = { { -16.0f, 2 }, { -23.0f, 3 }, { -18.0f, 1 }, { -14.0f, 1 }, { -16.4f, 2 } };
    for (const auto& c : cases)
    {
        engine.masterRack.setClamped (ms::lufsTarget, c.target);
        // The panel is built after the parameter is set, so the id shown comes from the
        // constructor's own read. The parameter must keep its value: -16.4 stays -16.4 although
        // the box says -16.
        MasterPanel p (engine);
        EXPECT_EQ (p.lufsBox.getSelectedId(), c.id) << c.target;
        EXPECT_FLOAT_EQ (engine.masterRack.get (ms::lufsTarget), c.target);
    }
    EXPECT_EQ (changes, 0);

    engine.masterRack.setClamped (ms::lufsTarget, -18.0f);
    MasterPanel p (engine);
    p.lufsBox.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::lufsTarget), -23.0f);
    EXPECT_EQ (changes, 1);
    // Setting the id a JUCE box already has sends no notification. At -18 the box starts on id 1,
    // so it has to go through id 3 before choosing id 1 can write -14.
    p.lufsBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::lufsTarget), -14.0f);
    // Item texts are looked up by index from 0, whereas ids start at 1, so index 1 is the entry
    // with id 2.
    EXPECT_EQ (p.lufsBox.getItemText (1), "-16 Podcast");
    EXPECT_EQ (p.lufsBox.getItemText (2), "-23 Broadcast");
}

TEST_F (MasterPanelTest, PresetBoxReportsTheChosenIndexAndShowsNamesGiven)
{
    std::vector<int> chosen;
    panel->onMasterPreset = [&] (int i) { chosen.push_back (i); };
    // The callback receives an index into the preset list, one less than the id: id 3 arrives as
    // 2. The synchronous notification makes it run before the next line.
    panel->presetBox.setSelectedId (3, juce::sendNotificationSync);
    ASSERT_EQ (chosen, std::vector<int> { 2 });

    // Without a callback a choice does nothing.
    panel->onMasterPreset = nullptr;
    panel->presetBox.setSelectedId (1, juce::sendNotificationSync);

    panel->onMasterPreset = [&] (int i) { chosen.push_back (i); };
    const juce::String second = juce::String::fromUTF8 (masterPresets()[1].name);
    panel->setPresetName (second);
    EXPECT_EQ (panel->presetBox.getSelectedId(), 2);
    // An unknown name must clear the box; keeping id 2 would go on showing the preset set just
    // before.
    panel->setPresetName ("no such preset");
    EXPECT_EQ (panel->presetBox.getSelectedId(), 0);
    EXPECT_EQ (panel->presetBox.getText(), "");
    panel->setPresetName (second.toLowerCase()); // exact names only
    EXPECT_EQ (panel->presetBox.getSelectedId(), 0);
    // The one entry is the first choice of id 3. The choice made without a callback and the three
    // names set afterwards added nothing.
    EXPECT_EQ (chosen.size(), 1u); // setPresetName never reports
}

TEST_F (MasterPanelTest, ExpandedLayoutStacksTheThreeSections)
{
    // Sections are 6 px apart: 138 + 6 puts the second at 144, and 144 + 220 + 6 puts the third at
    // 370. The third takes the remaining 630 px of 1000.
    EXPECT_EQ (frame (*panel, 0), juce::Rectangle<int> (0, 0, 340, 138));
    EXPECT_EQ (frame (*panel, 1), juce::Rectangle<int> (0, 144, 340, 220));
    EXPECT_EQ (frame (*panel, 2), juce::Rectangle<int> (0, 370, 340, 630));

    // The header controls are placed from the right edge: 340 - 6 - 24 is 310, then gaps of 4 px
    // give 310 - 4 - 58 = 248 and 248 - 4 - 56 = 188.
    EXPECT_EQ (panel->btnMinimise.getBounds(), juce::Rectangle<int> (310, 3, 24, 20));
    EXPECT_EQ (panel->dimButton->getBounds(), juce::Rectangle<int> (248, 3, 58, 20));
    EXPECT_EQ (panel->monoButton->getBounds(), juce::Rectangle<int> (188, 3, 56, 20));
    EXPECT_EQ (panel->presetBox.getBounds(), juce::Rectangle<int> (164, 147, 170, 20));
    // The meters share what margins of 9 px and a gap of 8 px leave: (340 - 18 - 8) / 2 is 157
    // each.
    EXPECT_EQ (panel->vuLeft->getBounds(), juce::Rectangle<int> (9, 30, 157, 68));
    EXPECT_EQ (panel->vuRight->getBounds(), juce::Rectangle<int> (174, 30, 157, 68));
    EXPECT_EQ (panel->btnReset.getBounds(), juce::Rectangle<int> (301, 108, 30, 22));
    EXPECT_EQ (panel->lufsBox.getBounds(), juce::Rectangle<int> (207, 108, 92, 22));
    // 196 px left for four readouts of 49.
    EXPECT_EQ (panel->lblM.getBounds(), juce::Rectangle<int> (9, 104, 49, 30));
    EXPECT_EQ (panel->lblTP.getBounds(), juce::Rectangle<int> (156, 104, 49, 30));
    // Seven tabs share 324 px at a pitch of 46, of which 2 px are the gap. The last one therefore
    // starts at 8 + 6 * 46 = 284.
    EXPECT_EQ (panel->tabButtons[0]->getBounds(), juce::Rectangle<int> (8, 172, 44, 20));
    EXPECT_EQ (panel->tabButtons[6]->getBounds(), juce::Rectangle<int> (284, 172, 44, 20));
    // The fader is centred, (340 - 80) / 2 = 130. It starts 36 px below its frame's top and ends
    // 10 px above the bottom, so its height is the frame's less 46: 630 - 46 = 584.
    EXPECT_EQ (panel->fader->getBounds(), juce::Rectangle<int> (130, 406, 80, 584));
    EXPECT_EQ (panel->compGrBar.getBounds(), juce::Rectangle<int> (104, 416, 8, 542));
    EXPECT_EQ (panel->limGrBar.getBounds(), juce::Rectangle<int> (214, 416, 8, 542));

    // Each tab's own body height.
    const struct
    {
        const char* key;
        int height;
    } tabs[] = { { "rack", 220 }, { "bus", 256 }, { "vca", 290 }, { "rec", 220 },
                 { "ins", 170 },  { "spec", 270 }, { "duck", 320 } };
    for (const auto& t : tabs)
    {
        showTab (t.key);
        EXPECT_EQ (frame (*panel, 1).getHeight(), t.height) << t.key;
        // The tab's height includes the header, and the fader section starts 6 px after it. For
        // "bus" that is 144 + 256 + 6 = 406.
        EXPECT_EQ (frame (*panel, 2).getY(), 144 + t.height + 6) << t.key;
    }
}

TEST_F (MasterPanelTest, HeaderClicksFoldSectionsExceptOverTheMasterBussSwitches)
{
    int layoutCalls = 0;
    panel->onLayoutChanged = [&] { ++layoutCalls; };

    // x 180 is the first column kept for the switches and 179, clicked further down, the last that
    // folds. The MONO button starts at 188, so a click just beside it is ignored too.
    clickPanel (340 - 160, 10); // within 160 px of the right edge
    clickPanel (339, 25);
    EXPECT_TRUE (panel->sectionOpen[0]);
    EXPECT_EQ (frame (*panel, 1).getY(), 144);

    clickPanel (340 - 161, 10);
    EXPECT_FALSE (panel->sectionOpen[0]);
    EXPECT_EQ (frame (*panel, 0).getHeight(), 26);
    // Folding leaves only the 26 px header, so 138 - 26 = 112 px come free. The lower sections
    // move up by that much and the last one grows by it.
    EXPECT_EQ (frame (*panel, 1).getY(), 144 - 112);
    EXPECT_EQ (frame (*panel, 2).getY(), 370 - 112);
    EXPECT_EQ (frame (*panel, 2).getHeight(), 630 + 112);
    EXPECT_FALSE (panel->vuLeft->isVisible() || panel->lufsBox.isVisible() || panel->btnReset.isVisible());
    // These two sit in header rows, MONO in this section's and the preset box in that of
    // PROCESSING, so folding the first section must not hide them.
    EXPECT_TRUE (panel->monoButton->isVisible() && panel->presetBox.isVisible());

    // Below a header nothing happens.
    clickPanel (20, 26);
    // y 26 is the first row after the folded header and lies in the 6 px gap before the next
    // section at 32, so neither section may react.
    EXPECT_FALSE (panel->sectionOpen[0]);
    EXPECT_TRUE (panel->sectionOpen[1]);

    // PROCESSING folds over its whole width, the fader section too.
    clickPanel (339, frame (*panel, 1).getY() + 5);
    // The 160 px exception belongs to the first header alone: x 339 folds this one although it was
    // ignored there.
    EXPECT_FALSE (panel->sectionOpen[1]);
    for (auto* b : panel->tabButtons)
        EXPECT_FALSE (b->isVisible());
    for (auto* c : panel->body)
        EXPECT_FALSE (c->isVisible());
    EXPECT_EQ (frame (*panel, 1).getHeight(), 26);
    clickPanel (5, frame (*panel, 2).getY() + 25);
    EXPECT_FALSE (panel->sectionOpen[2]);
    EXPECT_FALSE (panel->fader->isVisible() || panel->compGrBar.isVisible());
    // A closed fader section shrinks to its header instead of filling the rest of the panel.
    EXPECT_EQ (frame (*panel, 2).getHeight(), 26);
    EXPECT_EQ (layoutCalls, 0); // the panel's size does not change

    clickPanel (5, 5);
    EXPECT_TRUE (panel->sectionOpen[0]);
    EXPECT_TRUE (panel->vuLeft->isVisible());
}

TEST_F (MasterPanelTest, ClosedProcessingNamesItsTab)
{
    EXPECT_EQ (panel->sectionTitle (0), "MASTER BUSS");
    EXPECT_EQ (panel->sectionTitle (1), "PROCESSING");
    EXPECT_EQ (panel->sectionTitle (2), "STEREO MASTER FADER");
    showTab ("ins");
    clickPanel (20, frame (*panel, 1).getY() + 10);
    ASSERT_FALSE (panel->sectionOpen[1]);
    // The tab is added only while the section is closed, when its buttons are hidden and nothing
    // else would tell which one is current.
    EXPECT_EQ (panel->sectionTitle (1), "PROCESSING  -  INS");
}

TEST_F (MasterPanelTest, ShortPanelsGiveTheLowerSectionsWhatIsLeft)
{
    // Frame 2 of 46 px: the fader gets no height; one pixel more gives it one.
    panel->setSize (340, 138 + 6 + 220 + 6 + 46);
    // The fader needs 36 px above and 10 px below it, so a frame of 46 px leaves exactly nothing
    // and 47 px leaves one.
    EXPECT_EQ (frame (*panel, 2).getHeight(), 46);
    EXPECT_EQ (panel->fader->getHeight(), 0);
    panel->setSize (340, 138 + 6 + 220 + 6 + 47);
    EXPECT_EQ (panel->fader->getHeight(), 1);

    // Too short for PROCESSING's body: the frames shrink, nothing is negative.
    panel->setSize (340, 160);
    // Only 160 - 144 = 16 px remain for a section that wants 220. The next frame then starts at
    // the panel's bottom edge with no height, not at 370.
    EXPECT_EQ (frame (*panel, 1), juce::Rectangle<int> (0, 144, 340, 16));
    EXPECT_EQ (frame (*panel, 2), juce::Rectangle<int> (0, 160, 340, 0));
    panel->setSize (0, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (frame (*panel, i).isEmpty());
    for (auto* c : panel->getChildren())
        EXPECT_TRUE (c->getWidth() >= 0 && c->getHeight() >= 0);
    // Painting any of these sizes is harmless.
    for (int h : { 1, 30, 200 })
    {
        // The three heights cut the panel inside the first header, just below it, and inside
        // PROCESSING, where 200 - 144 = 56 px are left.
        panel->setSize (340, h);
        const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true);
        EXPECT_TRUE (image.isValid());
    }
}

TEST_F (MasterPanelTest, MinimiseShowsTheNarrowColumnAndIgnoresHeaderClicks)
{
    std::vector<bool> seen; // minimised and lblMini shown, as the callback finds them
    panel->onLayoutChanged = [&] {
        seen.push_back (panel->minimised);
        seen.push_back (panel->lblMini.isVisible());
    };
    click (panel->btnMinimise);
    EXPECT_TRUE (panel->minimised);
    // Two entries mean a single call, and both true means the state and visibility were already
    // switched when it came. The owner can therefore resize the panel from inside the callback.
    EXPECT_EQ (seen, (std::vector<bool> { true, true }));
    EXPECT_EQ (panel->btnMinimise.getButtonText(), ">>");

    panel->setSize (104, 1000); // what the owner does next
    juce::Array<juce::Component*> shown;
    for (auto* c : panel->getChildren())
        if (c->isVisible())
            shown.add (c);
    // The count together with the loop below proves that exactly these five children are shown;
    // either check alone would let an extra or a missing one pass.
    EXPECT_EQ (shown.size(), 5);
    for (auto* c : { (juce::Component*) &panel->btnMinimise, (juce::Component*) panel->fader.get(),
                     (juce::Component*) &panel->miniLeft, (juce::Component*) &panel->miniRight,
                     (juce::Component*) &panel->lblMini })
        EXPECT_TRUE (shown.contains (c));

    EXPECT_EQ (panel->btnMinimise.getBounds(), juce::Rectangle<int> (6, 6, 92, 20));
    EXPECT_EQ (panel->lblMini.getBounds(), juce::Rectangle<int> (4, 50, 96, 30));
    EXPECT_EQ (panel->miniLeft.getBounds(), juce::Rectangle<int> (6, 114, 6, 838));
    EXPECT_EQ (panel->miniRight.getBounds(), juce::Rectangle<int> (92, 114, 6, 838));
    // The fader is centred, (104 - 76) / 2 = 14, which leaves 2 px between it and each bar: the
    // left bar ends at 12, and the fader ends at 90 with the right bar at 92.
    EXPECT_EQ (panel->fader->getBounds(), juce::Rectangle<int> (14, 94, 76, 898));

    const auto before = panel->sectionOpen[0];
    // In the wide layout this point is in the first header, left of x 180, and would fold the
    // section.
    clickPanel (20, 10);
    EXPECT_EQ (panel->sectionOpen[0], before);

    // The minimised paint: the frame and "MASTER" in the accent colour.
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds(), true);
    // The strip from y 30 to 46 lies between the button, which ends at 26, and the label, which
    // starts at 50, so the ink found is the panel's own. A count with a colour tolerance allows
    // for smoothed glyph edges.
    const int accentInk = vxtest::countPixels (image.getClippedImage ({ 0, 30, 104, 16 }),
                                               [] (juce::Colour c) { return vxtest::near (c, Col::accent, 40); });
    EXPECT_GT (accentInk, 20);
    // y 88 is between the label's end at 80 and the fader's start at 94, so no child covers this
    // pixel.
    EXPECT_TRUE (vxtest::near (image.getPixelAt (50, 88), Col::panel, 6));

    // Narrow and short: the fader gets no width, bars no height.
    panel->setSize (20, 50);
    // The normal margins would give 20 - 28 = -8 px of width and 50 - 162 = -112 px of bar height;
    // both must stop at 0.
    EXPECT_EQ (panel->fader->getWidth(), 0);
    EXPECT_EQ (panel->miniLeft.getHeight(), 0);

    click (panel->btnMinimise);
    EXPECT_FALSE (panel->minimised);
    EXPECT_EQ (seen, (std::vector<bool> { true, true, false, false }));
    EXPECT_EQ (panel->btnMinimise.getButtonText(), "<<");
    EXPECT_FALSE (panel->lblMini.isVisible());
}

TEST_F (MasterPanelTest, ResetButtonStartsANewIntegratedMeasurement)
{
    for (int i = 0; i < 60; ++i)
        panel->loudness.add (0.01f);
    panel->loudness.truePeakMax = -3.0f;
    const float momentary = panel->loudness.momentary;
    // Without this the reset could pass on a meter that had not yet left its floor of -100.
    ASSERT_GT (panel->loudness.integrated, -100.0f);
    click (panel->btnReset);
    EXPECT_FLOAT_EQ (panel->loudness.integrated, -100.0f);
    EXPECT_FLOAT_EQ (panel->loudness.truePeakMax, -100.0f);
    EXPECT_EQ (panel->loudness.gatedBlocks(), 0);
    // Reset clears the integrated value, the peak and the gated blocks, but the momentary reading
    // must carry on unchanged.
    EXPECT_FLOAT_EQ (panel->loudness.momentary, momentary);
}

TEST_F (MasterPanelTest, PadsViewAddsOneTabAndLeavesWithIt)
{
    juce::Component pads;
    // Closed by hand so that the later check shows setPadsView opening it again.
    panel->sectionOpen[1] = false;
    panel->setPadsView (&pads);
    // Giving the same view twice must not add a second tab button.
    panel->setPadsView (&pads);
    int padButtons = 0;
    for (auto* b : panel->tabButtons)
        padButtons += b->getProperties()["key"].toString() == "pads" ? 1 : 0;
    EXPECT_EQ (padButtons, 1);
    EXPECT_EQ (panel->tabButtons.getLast()->getButtonText(), "PADS");
    EXPECT_EQ (panel->tab, "pads");
    EXPECT_TRUE (panel->sectionOpen[1]);
    EXPECT_EQ (pads.getParentComponent(), panel.get());
    EXPECT_TRUE (pads.isVisible());
    // The view is a child of the panel but not an entry in body, which holds the controls of the
    // other tabs.
    EXPECT_TRUE (panel->body.isEmpty());
    EXPECT_EQ (frame (*panel, 1).getHeight(), 350);
    // The view starts 52 px below the frame's top and ends 8 px above its bottom, with 8 px at
    // each side: 340 - 16 = 324 and 350 - 60 = 290.
    EXPECT_EQ (pads.getBounds(), juce::Rectangle<int> (8, 144 + 52, 324, 350 - 26 - 8 - 26));
    // Eight buttons share the row.
    EXPECT_EQ (panel->tabButtons[7]->getBounds(), juce::Rectangle<int> (8 + 7 * 40, 172, 38, 20));

    showTab ("bus");
    EXPECT_FALSE (pads.isVisible());
    showTab ("pads");
    EXPECT_TRUE (pads.isVisible());

    // The current tab goes away with its view, so the panel falls back to "rack" and builds that
    // body again. The view belongs to the test and is only detached.
    panel->setPadsView (nullptr);
    EXPECT_EQ (tabButton ("pads"), nullptr);
    EXPECT_EQ (panel->tabButtons.size(), 7);
    EXPECT_EQ (panel->tab, "rack");
    EXPECT_TRUE (tabButton ("rack")->getToggleState());
    EXPECT_EQ (pads.getParentComponent(), nullptr);
    EXPECT_NE (labelWithText ("GLUE BUSS COMP"), nullptr);

    // Removing the view while another tab is shown keeps that tab.
    panel->setPadsView (&pads);
    showTab ("vca");
    panel->setPadsView (nullptr);
    EXPECT_EQ (panel->tab, "vca");
}

TEST_F (MasterPanelTest, SyncReadsSwitchesFaderAndBodyControlsFromTheEngine)
{
    auto& m = engine.masterRack;
    m.setClamped (ms::mono, 1.0f);
    m.setClamped (ms::dim, 0.4f);
    m.setClamped (ms::masterFader, -12.0f);
    m.setClamped (ms::compThreshold, -30.0f);
    m.setClamped (ms::compBussEnabled, 0.0f);
    panel->sync();
    EXPECT_TRUE (panel->monoButton->getToggleState());
    // A switch counts as on only from some level above 0.4, so a small non-zero value still shows
    // as off.
    EXPECT_FALSE (panel->dimButton->getToggleState());
    EXPECT_NEAR (panel->fader->slider.getValue(), -12.0, 1e-6);
    ASSERT_EQ (panel->knobs.size(), 5);
    EXPECT_NEAR (panel->knobs[0]->slider.getValue(), -30.0, 1e-6);
    ASSERT_EQ (panel->toggles.size(), 1);
    EXPECT_FALSE (panel->toggles[0]->getToggleState());
    // Sync must move the controls without their callbacks writing back, or reading the engine
    // would count as an edit.
    EXPECT_EQ (changes, 0);

    showTab ("vca");
    m.setClamped (ms::vcaFader (3), -7.0f);
    panel->sync();
    // The parameter for VCA 3 belongs to faders[2], as the array counts from 0.
    EXPECT_NEAR (panel->faders[2]->slider.getValue(), -7.0, 1e-6);
    EXPECT_EQ (changes, 0);
}

TEST_F (MasterPanelTest, HeaderSwitchesAndFaderWriteTheMasterParameters)
{
    click (*panel->monoButton);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::mono), 1.0f);
    click (*panel->dimButton);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::dim), 1.0f);
    EXPECT_EQ (panel->dimButton->getButtonText(), "DIM -20");
    panel->fader->slider.setValue (-6.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::masterFader), -6.0f);
    EXPECT_EQ (panel->fader->slider.getProperties()["master"], juce::var (true));
    // One change for each of the two clicks and the fader move; a higher count would mean that a
    // control wrote twice.
    EXPECT_EQ (changes, 3);
}
