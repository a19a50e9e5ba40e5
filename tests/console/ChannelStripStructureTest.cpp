// The strip's fixed controls, the list reactions, the name edit, ALL, the presses on the strip
// and sync: what each gesture writes into the engine and what it asks the owner for.
#include "console/ChannelStripFixture.h"

using namespace vx;
using vxtest::choose;

namespace
{
// Adds nothing to the shared fixture; the derived name only gives these tests a suite of their own
// to be filtered and reported under.
struct StructureTest : vxtest::StripFixture
{
};
} // namespace

TEST_F (StructureTest, BusStripsLackInputRecAndVcaAndTrimTheirInput)
{
    auto input = strip (0);
    // With a second argument the fixture makes the strip of that bus; without one it makes a
    // channel strip, so index 0 names two different strips here.
    auto bus = strip (0, 0);
    EXPECT_TRUE (input->inputCombo.isVisible());
    EXPECT_TRUE (input->recToggle->isVisible());
    EXPECT_TRUE (input->vcaButton.isVisible());
    EXPECT_EQ (input->gainKnob->nameLabel.getText(), "GAIN");
    EXPECT_FALSE (input->kindLabel.isVisible());

    EXPECT_FALSE (bus->inputCombo.isVisible());
    EXPECT_FALSE (bus->recToggle->isVisible());
    EXPECT_FALSE (bus->vcaButton.isVisible());
    EXPECT_EQ (bus->gainKnob->nameLabel.getText(), "TRIM");
    EXPECT_EQ (bus->kindLabel.getText(), "GROUP BUS");
    EXPECT_EQ (strip (0, 3)->kindLabel.getText(), "FX RETURN");
    EXPECT_EQ (bus->vu->title, "GRP A");
    EXPECT_EQ (input->vu->title, "CH 1");
    EXPECT_EQ (input->polarityToggle->getButtonText(), juce::String (juce::CharPointer_UTF8 ("\xc3\x98")));

    // The knob is bound to the bus's own gain.
    input->gainKnob->slider.setValue (6.0, juce::sendNotificationSync);
    // The two values differ in sign, so a bus knob bound to channel 0 by mistake would overwrite
    // the 6 and fail the first check as well as the second.
    bus->gainKnob->slider.setValue (-4.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine->channel (0).params.get (ch::gain), 6.0f);
    EXPECT_FLOAT_EQ (engine->bus (0).params.get (ch::gain), -4.0f);

    // "Stereo Out" on a bus writes nothing, not even the model-changed hook.
    auto& bp = engine->bus (0).params;
    // The route is switched off first because on a channel the same list id writes 1 here;
    // starting from 1, such a write would go unseen.
    bp.setClamped (ch::outMaster, 0.0f);
    changes = 0;
    choose (bus->outputCombo, 1);
    EXPECT_FLOAT_EQ (bp.get (ch::outMaster), 0.0f);
    EXPECT_EQ (changes, 0);
}

TEST_F (StructureTest, LoopbackChannelsAndEffectReturnsOpenOnTheSendTab)
{
    // The types are set before any strip is made, since each strip is checked for the tab it opens
    // on.
    engine->channel (1).type = "loopback";
    engine->channel (2).type = "mic";
    struct Case
    {
        // A bus of -1 means a channel strip, and index then picks the channel; from 0 up it names
        // the bus.
        int index, bus;
        const char* tab;
    };
    const Case cases[] = { { 0, -1, "rack" }, { 1, -1, "fx" }, { 2, -1, "rack" }, { 0, 0, "rack" },
                           { 0, 1, "rack" },  { 0, 2, "fx" },  { 0, 3, "fx" },    { 0, 4, "fx" },
                           { 0, 5, "fx" } };
    for (const auto& c : cases)
    {
        auto s = strip (c.index, c.bus);
        EXPECT_EQ (s->tab, c.tab) << c.index << " " << c.bus;
        // Checked both ways: the button whose key is the open tab must be lit and the others dark,
        // so a second lit button fails too.
        for (auto* b : s->tabButtons)
            EXPECT_EQ (b->getToggleState(), b->getProperties()["key"].toString() == c.tab);
        // The expected tab is wrapped in a juce::String because comparing it with a literal
        // directly would compare two pointers, not the text.
        EXPECT_EQ (s->allButton.isVisible(), juce::String (c.tab) == "rack");
    }
}

TEST_F (StructureTest, OutputListWritesTheRoutesAndAsksForTheDirectOutMenu)
{
    auto s = strip (0);
    auto& p = engine->channel (0).params;
    // Both groups and the direct output start in use, so that each value id 2 has to clear really
    // changes.
    p.setClamped (ch::outGrpA, 1.0f);
    p.setClamped (ch::outGrpB, 1.0f);
    p.setClamped (ch::directOut, 5.0f);

    changes = 0;
    // Id 2 takes the channel off every route, and the direct output goes to -1, its value for
    // none. Several parameters change, yet the owner hears of it once.
    choose (s->outputCombo, 2);
    EXPECT_FLOAT_EQ (p.get (ch::outMaster), 0.0f);
    EXPECT_FLOAT_EQ (p.get (ch::outGrpA), 0.0f);
    EXPECT_FLOAT_EQ (p.get (ch::outGrpB), 0.0f);
    EXPECT_FLOAT_EQ (p.get (ch::directOut), -1.0f);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (s->outputCombo.getSelectedId(), 2);
    EXPECT_EQ (s->outputCombo.findColour (juce::ComboBox::textColourId), Col::red);

    choose (s->outputCombo, 1);
    EXPECT_FLOAT_EQ (p.get (ch::outMaster), 1.0f);
    EXPECT_FLOAT_EQ (p.get (ch::directOut), -1.0f);
    choose (s->outputCombo, 3);
    EXPECT_FLOAT_EQ (p.get (ch::outMaster), 0.0f);
    EXPECT_FLOAT_EQ (p.get (ch::outGrpA), 1.0f);
    // Id 2 left the direct output at -1, where keeping and clearing look the same; a real output
    // is set so that id 4 can be seen to keep it.
    p.setClamped (ch::directOut, 2.0f);
    choose (s->outputCombo, 4);
    EXPECT_FLOAT_EQ (p.get (ch::outGrpA), 0.0f);
    EXPECT_FLOAT_EQ (p.get (ch::outGrpB), 1.0f);
    EXPECT_FLOAT_EQ (p.get (ch::directOut), 2.0f) << "ids 1, 3 and 4 keep the direct output";

    // Id 9: the list shows the routing again before the owner's menu opens; nothing is written.
    int menus = 0, selectedAtMenu = -1;
    juce::String textAtMenu;
    // The list is read inside the callback because the test wants its state at the moment the menu
    // is asked for, not after choose has returned.
    s->onOutputMenu = [&] (ChannelStrip& st) {
        ++menus;
        selectedAtMenu = st.outputCombo.getSelectedId();
        textAtMenu = st.outputCombo.getText();
    };
    changes = 0;
    choose (s->outputCombo, 9);
    EXPECT_EQ (menus, 1);
    // Selected id 0 is JUCE's value for no selected item: the box shows a composed text, group B
    // plus the direct output, and not one of its entries.
    EXPECT_EQ (selectedAtMenu, 0);
    EXPECT_EQ (textAtMenu, "B + OUT5");
    EXPECT_EQ (changes, 0);
    EXPECT_FLOAT_EQ (p.get (ch::outGrpB), 1.0f);
}

TEST_F (StructureTest, InputListIdsSelectSourcesAndApplications)
{
    auto s = strip (0);
    auto& p = engine->channel (0).params;
    std::vector<int> apps;
    s->onAppInput = [&] (ChannelStrip&, int k) { apps.push_back (k); };
    // The test fills the list itself, as a combo box reports no selection for an id it has no item
    // for.
    for (int id : { 1, 2, 3, 101, 117, 301, 310, 503 })
        s->inputCombo.addItem ("item " + juce::String (id), id);

    struct Case
    {
        int id;
        float inputCh, stereo;
        int hooks;
    };
    // Id 1 runs once with this flag at 1 and once, after id 101, with it at 0; both times it must
    // stay as it was.
    p.setClamped (ch::inputStereo, 1.0f);
    // The cases run in order on one strip, each from the state the last one left. Ids from 101
    // give a mono input, id minus 100, so 117 writes 17 and stereo 0. Ids from 301 give a stereo
    // one, so 310 writes 10 and stereo 1. Ids 1 to 3 write their negative.
    const Case cases[] = { { 1, -1, 1, 1 },  { 2, -2, 1, 1 },  { 101, 1, 0, 1 }, { 1, -1, 0, 1 },
                           { 3, -3, 1, 1 },  { 117, 17, 0, 1 }, { 301, 1, 1, 1 }, { 310, 10, 1, 1 } };
    for (const auto& c : cases)
    {
        changes = 0;
        choose (s->inputCombo, c.id);
        EXPECT_FLOAT_EQ (p.get (ch::inputCh), c.inputCh) << c.id;
        EXPECT_FLOAT_EQ (p.get (ch::inputStereo), c.stereo) << c.id;
        EXPECT_EQ (changes, c.hooks) << c.id;
    }

    changes = 0;
    // The application's index is the id less 500, so 503 reports 3. The input channel must still
    // be the 10 written by the last case above.
    choose (s->inputCombo, 503);
    EXPECT_EQ (apps, std::vector<int> { 3 });
    EXPECT_FLOAT_EQ (p.get (ch::inputCh), 10.0f) << "an application writes nothing here";
    EXPECT_EQ (changes, 0);
}

TEST_F (StructureTest, NameIsStoredInUpperCaseAndTheHeaderKeepsTheNumber)
{
    auto s = strip (2);
    changes = 0;
    // The synchronous notification runs the label's listeners before setText returns, so the
    // checks can follow at once. Writing the upper-case text back must not count as a second edit.
    s->nameLabel.setText ("vox lead", juce::sendNotificationSync);
    EXPECT_EQ (engine->channel (2).name, "VOX LEAD");
    EXPECT_EQ (s->nameLabel.getText(), "VOX LEAD");
    EXPECT_EQ (changes, 1);
    EXPECT_TRUE (s->nameLabel.isEditableOnDoubleClick());
    EXPECT_FALSE (s->nameLabel.isEditableOnSingleClick());
}

TEST_F (StructureTest, PresetBarSendsItsActions)
{
    auto s = strip (0);
    std::vector<std::pair<juce::String, int>> actions;
    s->onPresetAction = [&] (ChannelStrip&, const juce::String& a, int i) { actions.emplace_back (a, i); };
    // The names are supplied before refreshPresets, so that the list already holds the user
    // presets when an entry is chosen.
    s->getUserPresetNames = [] { return juce::StringArray { "Mine", "Other" }; };
    s->refreshPresets();

    // The casts give the braced list one element type, which the loop needs to deduce it.
    for (auto* b : { (juce::Button*) &s->prevButton, (juce::Button*) &s->nextButton, (juce::Button*) &s->copyButton,
                     (juce::Button*) &s->pasteButton, (juce::Button*) &s->saveButton, (juce::Button*) &s->resetButton })
        vxtest::click (*b);
    choose (s->presetCombo, 2);
    choose (s->presetCombo, 1003);
    // The order matters as well as the content. A user preset reports its id less 1, so 2 becomes
    // load 1; a factory preset reports its id less 1000, so 1003 becomes factory 3.
    const std::vector<std::pair<juce::String, int>> expected = { { "prev", 0 }, { "next", 0 },  { "copy", 0 },
                                                                 { "paste", 0 }, { "save", 0 }, { "reset", 0 },
                                                                 { "load", 1 },  { "factory", 3 } };
    EXPECT_EQ (actions, expected);
}

TEST_F (StructureTest, AllOpensEveryModuleThenClosesEvery)
{
    auto s = strip (0);
    sharedLayouts = 0;
    // At least one module has to be closed at this point: with all four open, the click would
    // close them, as the second one does.
    vxtest::click (s->allButton);
    EXPECT_EQ (ChannelStrip::rackOpen, (std::array<bool, 4> { true, true, true, true }));
    vxtest::click (s->allButton);
    EXPECT_EQ (ChannelStrip::rackOpen, (std::array<bool, 4> { false, false, false, false }));
    EXPECT_EQ (sharedLayouts, 2);
}

TEST_F (StructureTest, PressesOnTheIconSpotLatencyAndPeakLabels)
{
    auto s = strip (0);
    int latencyMenus = 0;
    s->onLatencyMenu = [&] (ChannelStrip&) { ++latencyMenus; };

    // Outside the spot (one pixel below, one right of it) nothing opens.
    const auto before = juce::Desktop::getInstance().getNumComponents();
    // The third point, (70, 1), tests the top edge, which the line above does not name.
    for (auto at : { juce::Point<float> (80, 20), juce::Point<float> (89, 10), juce::Point<float> (70, 1) })
    {
        vxtest::MouseDriver (*s).down (at);
        // The messages are run before counting, so that a box opened asynchronously would be
        // noticed.
        vxtest::pumpMessages();
        EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before) << at.toString();
    }

    // Inside it the icon picker opens in a call-out box.
    vxtest::MouseDriver (*s).down ({ 71, 19 });
    vxtest::pumpMessages();
    EXPECT_GT (juce::Desktop::getInstance().getNumComponents(), before);
    // Counting down keeps the index valid even if a dismissed box leaves the desktop during the
    // loop.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* box = dynamic_cast<juce::CallOutBox*> (juce::Desktop::getInstance().getComponent (i)))
            box->dismiss();
    // A dismissed call-out box is deleted later from the message loop, so the count only falls
    // back once messages have run.
    vxtest::pumpMessages();
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), before);

    // The labels' presses reach the strip through a real window.
    vxtest::OnScreen window (*s);
    vxtest::PeerMouse mouse (*s);
    mouse.click (mouse.centreOf (s->latencyLabel));
    EXPECT_EQ (latencyMenus, 1);

    // The held peak is moved off its floor first, so that the reset to -120, shown as "-inf", is a
    // visible change.
    s->peakHoldDb = -3.0f;
    s->peakLabel.setText ("-3.0", juce::dontSendNotification);
    mouse.click (mouse.centreOf (s->peakLabel));
    EXPECT_EQ (s->peakLabel.getText(), "-inf");
    EXPECT_FLOAT_EQ (s->peakHoldDb, -120.0f);
}

TEST_F (StructureTest, SyncReadsEveryControlBackFromTheEngine)
{
    auto s = strip (0);
    auto& c = engine->channel (0);
    auto& p = c.params;
    // These values go straight into the engine, past the strip, so its controls can only show them
    // after sync.
    c.name = "GUITAR";
    p.setClamped (ch::gain, 12.0f);
    p.setClamped (ch::mute, 1.0f);
    p.setClamped (ch::recEnable, 1.0f);
    p.setClamped (ch::fader, -12.0f);
    p.setClamped (ch::pan, -30.0f);
    p.setClamped (ch::panMode, 2.0f);
    p.setClamped (ch::compThreshold, -33.0f);
    p.setClamped (ch::compEnabled, 1.0f);
    p.setClamped (ch::vca, 2.0f);
    changes = 0;
    s->sync();

    EXPECT_EQ (s->nameLabel.getText(), "GUITAR");
    EXPECT_DOUBLE_EQ (s->gainKnob->slider.getValue(), 12.0);
    EXPECT_TRUE (s->muteToggle->getToggleState());
    EXPECT_TRUE (s->recToggle->getToggleState());
    EXPECT_FALSE (s->soloToggle->getToggleState());
    EXPECT_NEAR (s->fader->slider.getValue(), -12.0, 1e-6);
    EXPECT_DOUBLE_EQ (s->pan->slider.getValue(), -30.0);
    EXPECT_EQ (s->pan->valueLabel.getText(), "L30");
    // List ids start at 1 because 0 means no selection, so pan mode 2 is shown as id 3; choosing
    // id 1 further down writes mode 0.
    EXPECT_EQ (s->panModeCombo.getSelectedId(), 3);
    EXPECT_EQ (s->vcaButton.getButtonText(), "VCA2");
    EXPECT_EQ (s->vcaButton.findColour (juce::TextButton::textColourOffId), Col::cyan);
    // Index 0 is the compressor's first knob and switch on the rack tab, the tab on which channel
    // 0 opens.
    EXPECT_DOUBLE_EQ (s->consoleKnobs[0]->slider.getValue(), -33.0);
    EXPECT_TRUE (s->tabToggles[0]->getToggleState());
    EXPECT_EQ (changes, 0) << "a resync is no edit";

    // A name being typed survives a resync; finishing it stores it.
    s->nameLabel.showEditor();
    // A fatal check, because the next line dereferences the editor.
    ASSERT_NE (s->nameLabel.getCurrentTextEditor(), nullptr);
    s->nameLabel.getCurrentTextEditor()->setText ("bass", false);
    s->sync();
    ASSERT_TRUE (s->nameLabel.isBeingEdited());
    // Passing false keeps the typed text; true would throw it away and nothing would be stored.
    s->nameLabel.hideEditor (false);
    EXPECT_EQ (c.name, "BASS");

    // Pan mode from the list is clamped and reported.
    changes = 0;
    choose (s->panModeCombo, 1);
    EXPECT_FLOAT_EQ (p.get (ch::panMode), 0.0f);
    EXPECT_EQ (changes, 1);
}
