// The master panel's PROCESSING tabs: what each builds from the engine, what its controls write,
// the callbacks they fire, and where they sit.
#include "console/MasterPanelFixture.h"

#include "console/InsertCombo.h"
#include "support/ImageInk.h"
#include "support/TestPlugin.h"
#include "support/TextSizes.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vx;
using vxtest::click;
using vxtest::pumpMessages;

namespace
{
// Drives the tabs through the controls that the panel puts in its body, then checks the engine,
// the callbacks and the rebuilt controls. Many actions rebuild the body, so the tests below fetch
// controls afresh after a tab switch or an insert choice instead of keeping old pointers. The
// inherited changes counter shows how many edits were reported, which also proves that pure view
// switches report none.
struct MasterTabsTest : vxtest::MasterFixture
{
    // Gives null unless exactly one slider carries the tag, so a missing row and a doubled one
    // both fail the caller's check.
    juce::Slider* busSlider (int b)
    {
        auto found = bodyWith<juce::Slider> ("busFader", b);
        return found.size() == 1 ? found[0] : nullptr;
    }

    // Types into a slider's own text box as the user would and commits with return.
    static void typeInto (juce::Slider& s, const juce::String& text)
    {
        // A slider keeps its text box as a child Label, so the first Label among the children is
        // the one to type into.
        for (auto* child : s.getChildren())
            if (auto* box = dynamic_cast<juce::Label*> (child))
            {
                // The synchronous notification makes the slider parse and apply the text before
                // this call returns, so callers can check the engine on the next line.
                box->setText (text, juce::sendNotificationSync);
                return;
            }
        ADD_FAILURE() << "no text box";
    }

    // Finds the first control of type C in a slot's row. With extra, the control must carry that
    // property too, which tells the "edit" button from the "bypass" one. Without extra, anything
    // tagged "bypass" is passed over, so a plain request for a button cannot land on it.
    template <typename C>
    C* slotControl (int slot, const char* extra = nullptr)
    {
        for (auto* c : bodyWith<C> ("slot", slot))
            if (extra == nullptr || c->getProperties().contains (extra))
                if (extra != nullptr || ! c->getProperties().contains ("bypass"))
                    return c;
        return nullptr;
    }

    // Reads the labels in the order of the panel's knob list, so the joined string checks both
    // which knobs exist and how they are ordered.
    juce::StringArray knobNames()
    {
        juce::StringArray names;
        for (auto* k : panel->knobs)
            names.add (k->nameLabel.getText());
        return names;
    }
};
} // namespace

//==============================================================================
TEST_F (MasterTabsTest, RackModulesSwitchByPostedClicksAndStayAcrossTabs)
{
    // The buttons come in the order EQ, compressor, imager, limiter; index 1 is lit because a new
    // panel starts on the compressor.
    auto modules = bodyWith<juce::TextButton> ("rackTab");
    ASSERT_EQ (modules.size(), 4u);
    EXPECT_EQ (modules[0]->getButtonText(), "EQ");
    EXPECT_EQ (modules[3]->getButtonText(), "LIMIT");
    EXPECT_TRUE (modules[1]->getToggleState());
    EXPECT_EQ (knobNames().joinIntoString (","), "THRESH,RATIO,ATTACK,RELEASE,MAKEUP");
    ASSERT_NE (panel->grLabel, nullptr);
    EXPECT_EQ (panel->grLabel->getText(), "GR 0.0 dB");
    EXPECT_EQ (panel->toggles[0]->getButtonText(), "ACTIVE");

    // COMP while COMP is shown: no rebuild.
    auto* first = panel->body[0];
    // The first body component keeps its address, which shows that choosing the current module
    // leaves the controls alone.
    click (*modules[1]);
    EXPECT_EQ (panel->body[0], first);

    // The click only posts; the module changes when the posted call runs.
    modules[2]->onClick();
    // Still the old module right after the handler returns. The switch waits for the message loop,
    // so the clicked button is not torn down from inside its own onClick.
    EXPECT_EQ (panel->rackModule, "comp");
    pumpMessages();
    EXPECT_EQ (panel->rackModule, "imager");
    EXPECT_NE (labelWithText ("M/S IMAGER"), nullptr);
    EXPECT_EQ (knobNames().joinIntoString (","), "WIDTH,BASS MONO,TUBE DRIVE");
    EXPECT_EQ (panel->knobs[2]->slider.findColour (juce::Slider::rotarySliderFillColourId), Col::orange);
    // The GR label belongs to the compressor page. Code that updates it must test for null, since
    // the other modules leave the pointer empty.
    EXPECT_EQ (panel->grLabel, nullptr);

    showTab ("bus");
    showTab ("rack");
    EXPECT_EQ (panel->rackModule, "imager");
    EXPECT_NE (labelWithText ("M/S IMAGER"), nullptr);
    // Fetched again because the earlier modules pointers belong to a body that has since been
    // rebuilt.
    EXPECT_TRUE (bodyWith<juce::TextButton> ("rackTab")[2]->getToggleState());

    click (*bodyWith<juce::TextButton> ("rackTab")[3]);
    EXPECT_NE (labelWithText ("LOOKAHEAD LIMITER"), nullptr);
    ASSERT_EQ (panel->knobs.size(), 2);
    EXPECT_EQ (panel->knobs[0]->valueLabel.getText(), juce::String (engine.masterRack.get (ms::limiterCeiling), 1) + " dB");
    click (*bodyWith<juce::TextButton> ("rackTab")[0]);
    EXPECT_EQ (knobNames().joinIntoString (","), "LOW,LO-MID,HI-MID,AIR");
    EXPECT_EQ (changes, 0); // switching modules writes nothing

    // A posted switch that arrives after the panel is gone does nothing.
    bodyWith<juce::TextButton> ("rackTab")[1]->onClick();
    // The switch is still queued when the panel dies, so the posted call has to notice that its
    // panel is gone before touching it. The fixture's destructor later resets an already empty
    // pointer, which does nothing.
    panel.reset();
    pumpMessages();
}

TEST_F (MasterTabsTest, RackKnobsAndToggleWriteTheMasterChain)
{
    auto& k = *panel->knobs[0];
    // The slider snaps to its step: -22.3 / 0.5 = -44.6, which rounds to -45, and -45 * 0.5 =
    // -22.5. The engine and the value label must both show the snapped number, not the one asked
    // for.
    k.slider.setValue (-22.3, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::compThreshold), -22.5f); // step 0.5
    EXPECT_EQ (k.valueLabel.getText(), fmt::db (-22.5f));
    const bool was = engine.masterRack.on (ms::compBussEnabled);
    click (*panel->toggles[0]);
    EXPECT_EQ (engine.masterRack.on (ms::compBussEnabled), ! was);
    // One change for the knob and one for the toggle.
    EXPECT_EQ (changes, 2);
}

//==============================================================================
TEST_F (MasterTabsTest, BusSlidersFollowTheFaderLawAndRefuseNonFiniteText)
{
    showTab ("bus");
    auto* s = busSlider (2);
    ASSERT_NE (s, nullptr);
    // A reference to the engine's own value, so each check below reads what the slider really
    // wrote.
    auto& fader = engine.bus (2).params.v[ch::fader];

    typeInto (*s, "3.14");
    EXPECT_FLOAT_EQ (fader.load(), 3.1f);
    EXPECT_EQ (s->getTextFromValue (s->getValue()), "3.1 dB");
    // Rounding to 0.1 would keep -89.6; this close to the bottom the slider drops to its floor of
    // -90 instead.
    typeInto (*s, "-89.6");
    EXPECT_FLOAT_EQ (fader.load(), -90.0f);
    // The unit may be typed along with the number. -4.25 lies halfway between -4.2 and -4.3, and
    // the sign must not turn the rounding towards zero.
    typeInto (*s, "-4.25 dB");
    EXPECT_FLOAT_EQ (fader.load(), -4.3f); // halves away from zero
    // Above the top of the range, so it is held at +10 dB.
    typeInto (*s, "25");
    EXPECT_FLOAT_EQ (fader.load(), 10.0f);

    typeInto (*s, "-6");
    // Taken after the valid -6, so that the loop can show that refused text reports no change
    // either.
    const int before = changes;
    // "1e999" is made of digits but overflows to infinity when parsed, so checking for the words
    // nan and inf would not be enough. After each refusal both the engine and the slider must
    // still hold -6.
    for (const char* bad : { "nan", "NaN", "inf", "-inf", "1e999" })
    {
        typeInto (*s, bad);
        EXPECT_FLOAT_EQ (fader.load(), -6.0f) << bad;
        EXPECT_DOUBLE_EQ (s->getValue(), -6.0) << bad;
    }
    EXPECT_EQ (changes, before);

    // Positions go through the law both ways.
    EXPECT_DOUBLE_EQ (s->proportionOfLengthToValue (0.002), -90.0);
    EXPECT_DOUBLE_EQ (s->proportionOfLengthToValue (0.78), 0.0);
    EXPECT_NEAR (s->valueToProportionOfLength (-20.0), 0.38, 1e-9);
    s->setValue (s->proportionOfLengthToValue (0.002), juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (fader.load(), -90.0f);
    EXPECT_EQ (s->getTextFromValue (s->getValue()), "-90.0 dB");

    vxtest::MouseDriver mouse (*s);
    // The fader stands at -90 here, so reading 0 afterwards shows that the double click restored
    // the default.
    mouse.doubleClick ({ 20.0f, 10.0f });
    EXPECT_FLOAT_EQ (fader.load(), 0.0f);

    // Values come from the engine when the tab is built.
    engine.bus (4).params.setClamped (ch::fader, -12.0f);
    showTab ("bus");
    EXPECT_DOUBLE_EQ (busSlider (4)->getValue(), -12.0);
}

TEST_F (MasterTabsTest, BusRowsNameTheSixBusesWithMutesMetersAndTheStripButton)
{
    int toggled = 0;
    panel->onToggleBusStrips = [&] { ++toggled; };
    showTab ("bus");
    const char* names[] = { "GRP A", "GRP B", "REVERB", "DELAY", "HARMONY", "CHORUS" };
    for (int b = 0; b < 6; ++b)
    {
        auto rows = bodyWith<juce::Label> ("busRow", b);
        ASSERT_EQ (rows.size(), 1u);
        EXPECT_EQ (rows[0]->getText(), names[b]);
        // The two group buses have one colour and the four effect buses another.
        EXPECT_EQ (rows[0]->findColour (juce::Label::textColourId), juce::Colour (b < 2 ? 0xffc9a227 : 0xffa58cff));
        // The tagged meter in the body and the entry in tabMeters must be the same object, with
        // the bus number as index, because code that feeds the meters goes by that index.
        EXPECT_EQ (bodyWith<BarMeter> ("busMeter", b)[0], panel->tabMeters[b]);
        EXPECT_TRUE (panel->tabMeters[b]->horizontal);
    }
    EXPECT_EQ (panel->tabMeters.size(), 6);

    auto* mute = bodyWith<ParamToggle> ("busMute", 3)[0];
    click (*mute);
    EXPECT_TRUE (engine.bus (3).params.on (ch::mute));

    auto* strip = bodyWith<juce::TextButton> ("showBus")[0];
    EXPECT_EQ (strip->getButtonText(), "STRIP BUS");
    click (*strip);
    EXPECT_EQ (toggled, 1);
    // With no callback set, the click must do nothing, and the count stays at 1.
    panel->onToggleBusStrips = nullptr;
    click (*bodyWith<juce::TextButton> ("showBus")[0]);
    EXPECT_EQ (toggled, 1);
}

//==============================================================================
TEST_F (MasterTabsTest, VcaGroupsListTheirMembersByRoundedAssignment)
{
    showTab ("vca");
    for (int v = 0; v < 4; ++v)
        EXPECT_EQ (bodyWith<juce::Label> ("vcaMembers", v)[0]->getText(), "-");

    // The assignment is rounded and counts from 1, with 0 for no group, while the row tag counts
    // from 0. So 2.4 and 1.6 both become VCA 2, which is row 1 and lists CH3 and CH6; 4.0 becomes
    // VCA 4, row 3.
    engine.channel (2).params.setClamped (ch::vca, 2.4f);
    engine.channel (5).params.setClamped (ch::vca, 1.6f);
    engine.channel (6).params.setClamped (ch::vca, 4.0f);
    showTab ("vca");
    EXPECT_EQ (bodyWith<juce::Label> ("vcaMembers", 0)[0]->getText(), "-");
    EXPECT_EQ (bodyWith<juce::Label> ("vcaMembers", 1)[0]->getText(), "CH3 CH6");
    EXPECT_EQ (bodyWith<juce::Label> ("vcaMembers", 3)[0]->getText(), "CH7");

    // A channel beyond the live ones does not count.
    engine.channel (20).params.setClamped (ch::vca, 3.0f);
    showTab ("vca");
    EXPECT_EQ (bodyWith<juce::Label> ("vcaMembers", 2)[0]->getText(), "-");

    ASSERT_EQ (panel->faders.size(), 4);
    panel->faders[1]->slider.setValue (-5.0, juce::sendNotificationSync);
    // Fader index 1 writes the parameter of VCA 2; the mute of row 3 below likewise writes VCA 4.
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::vcaFader (2)), -5.0f);
    // Labels and mutes share the "vca" tag, so the component type decides which of them is found.
    auto mutes = bodyWith<ParamToggle> ("vca", 3);
    ASSERT_EQ (mutes.size(), 1u);
    click (*mutes[0]);
    EXPECT_TRUE (engine.masterRack.on (ms::vcaMute (4)));
    EXPECT_EQ (bodyWith<juce::Label> ("vca", 0)[0]->getText(), "VCA 1");
    EXPECT_FALSE (panel->faders[0]->slider.getProperties()["master"]);
}

//==============================================================================
TEST_F (MasterTabsTest, RecordButtonShowsTheRecorderAndRebuildsAfterItsCallback)
{
    int records = 0;
    // Only whether the pointer is null matters here. It really points at an int, so nothing may
    // use it as a writer, and the test clears it as soon as the STOP button has been checked.
    panel->onRecord = [&] {
        ++records;
        engine.recorderWriter.store (reinterpret_cast<RecorderWriter*> (&records)); // stands for a running take
    };
    showTab ("rec");
    auto* rec = buttonWithText ("REKAM WAV");
    ASSERT_NE (rec, nullptr);
    EXPECT_EQ (rec->findColour (juce::TextButton::buttonColourId), juce::Colour (0xff1c0d0c));
    EXPECT_EQ (rec->findColour (juce::TextButton::textColourOffId), juce::Colour (0xffff6b5f));
    ASSERT_NE (panel->recStatusLabel, nullptr);
    EXPECT_EQ (panel->tabMeters.size(), 2);

    click (*rec);
    EXPECT_EQ (records, 1);
    // Finding STOP proves the order: the rebuild reads the writer after the callback has set it.
    // Built before the callback, the button would still say REKAM WAV.
    auto* stop = buttonWithText ("STOP");
    ASSERT_NE (stop, nullptr);
    EXPECT_EQ (stop->findColour (juce::TextButton::buttonColourId), Col::red);
    EXPECT_EQ (stop->findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    engine.recorderWriter.store (nullptr);

    // Without a callback the button only rebuilds.
    panel->onRecord = nullptr;
    click (*stop);
    EXPECT_NE (buttonWithText ("REKAM WAV"), nullptr);

    auto* box = bodyOf<juce::ComboBox>()[0];
    // Item ids start at 1 because a ComboBox keeps 0 for no selection, so id 1 stands for source 0
    // and id 2 writes 1.0.
    EXPECT_EQ (box->getSelectedId(), 1);
    box->setSelectedId (2, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::recSource), 1.0f);
    auto multi = bodyWith<ParamToggle> ("multi");
    ASSERT_EQ (multi.size(), 1u);
    click (*multi[0]);
    EXPECT_TRUE (engine.masterRack.on (ms::multitrack));
    // The source and the multitrack toggle count; the two clicks on the record button do not.
    EXPECT_EQ (changes, 2);
}

//==============================================================================
TEST_F (MasterTabsTest, InsertSlotsReleasePluginsSetTypesAndOpenEditors)
{
    std::vector<juce::String> calls;
    // Notes the slot's type at the moment of the call. Seeing 7 there shows that the panel asks
    // for the release before it overwrites the type. Removing the plug-in is left to this
    // callback, as the owner's part.
    panel->onReleasePlugin = [&] (int k) {
        calls.push_back ("release " + juce::String (k) + " type " + juce::String (engine.masterInserts[k].type.load()));
        engine.removePlugin (engine.masterInserts[k]);
    };
    panel->onEditEffect = [&] (int k) {
        // Called after the rebuild: the new row already shows the editor button.
        calls.push_back ("effect " + juce::String (k) + (slotControl<juce::TextButton> (k, "edit") != nullptr ? " built" : ""));
    };
    panel->onEditPlugin = [&] (int k) { calls.push_back ("plugin " + juce::String (k)); };
    panel->onChoosePlugin = [&] (int k) { calls.push_back ("choose " + juce::String (k)); };

    auto& slot0 = engine.masterInserts[0];
    // The fields are set directly, so the slot holds a plug-in without any callback having run.
    // Type 7 marks a plug-in slot, and its name is what the box shows.
    slot0.plugin = std::make_unique<vxtest::TestPlugin> (2, 2);
    slot0.pluginName = "TestPlugin";
    slot0.type = 7;
    showTab ("ins");
    EXPECT_NE (labelWithText ("MASTER INSERTS (setelah imager, sebelum limiter)"), nullptr);
    EXPECT_EQ (slotControl<juce::ComboBox> (0)->getText(), "TestPlugin");
    click (*slotControl<juce::TextButton> (0, "edit"));
    EXPECT_EQ (calls.back(), "plugin 0");

    // "Empty" on the plug-in slot: released first, then type 0; the rebuilt bar is disabled.
    slotControl<juce::ComboBox> (0)->setSelectedId (1, juce::sendNotificationAsync);
    pumpMessages();
    EXPECT_EQ (calls.back(), "release 0 type 7");
    EXPECT_EQ (slot0.type.load(), 0);
    EXPECT_EQ (slot0.plugin, nullptr);
    auto* bar = slotControl<juce::Slider> (0);
    // Checked for null first because the row was rebuilt; an empty slot keeps its amount bar but
    // disables it.
    ASSERT_NE (bar, nullptr);
    EXPECT_FALSE (bar->isEnabled());
    EXPECT_EQ (slotControl<juce::ComboBox> (0)->getSelectedId(), 1);

    // A catalogue effect in slot 2: the editor callback comes after the rebuild.
    slotControl<juce::ComboBox> (1)->setSelectedId (17, juce::sendNotificationAsync);
    pumpMessages();
    EXPECT_EQ (calls.back(), "effect 1 built");
    EXPECT_EQ (engine.masterInserts[1].type.load(), 16);
    EXPECT_NE (engine.masterInserts[1].effect, nullptr);
    EXPECT_EQ (slotControl<juce::ComboBox> (1)->getSelectedId(), 17);
    calls.clear();
    // The edit button goes by the slot's type: here it calls onEditEffect, while the plug-in slot
    // above reached onEditPlugin.
    click (*slotControl<juce::TextButton> (1, "edit"));
    EXPECT_EQ (calls, std::vector<juce::String> { "effect 1 built" });

    // The plug-in item only asks the owner.
    const auto n = calls.size();
    // This id is a command, not a type plus 1. The slot must keep type 16, since the user may
    // still pick nothing.
    slotControl<juce::ComboBox> (1)->setSelectedId (kInsertChoosePluginId, juce::sendNotificationAsync);
    pumpMessages();
    EXPECT_EQ (calls.size(), n + 1);
    EXPECT_EQ (calls.back(), "choose 1");
    EXPECT_EQ (engine.masterInserts[1].type.load(), 16);

    // A built-in type: its amount bar writes the slot.
    slotControl<juce::ComboBox> (0)->setSelectedId (3, juce::sendNotificationAsync);
    pumpMessages();
    EXPECT_EQ (slot0.type.load(), 2);
    ASSERT_TRUE (slotControl<juce::Slider> (0)->isEnabled());
    slotControl<juce::Slider> (0)->setValue (73.4, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (slot0.amount.load(), 73.0f);
    EXPECT_EQ (calls.size(), n + 1); // built-in types open no editor
}

TEST_F (MasterTabsTest, BypassFlipsTheSlotAndShowsOnlyForATypedSlot)
{
    showTab ("ins");
    auto& slot0 = engine.masterInserts[0];
    ASSERT_TRUE (slot0.on.load());
    ASSERT_EQ (slot0.type.load(), 0);
    // The button is lit only when the slot is switched on and also has a type. Slot 0 is on but
    // empty, so it stays dark, although its clicks still flip the on flag.
    EXPECT_FALSE (slotControl<juce::TextButton> (0, "bypass")->getToggleState());
    click (*slotControl<juce::TextButton> (0, "bypass"));
    EXPECT_FALSE (slot0.on.load());
    click (*slotControl<juce::TextButton> (0, "bypass"));
    EXPECT_TRUE (slot0.on.load());
    EXPECT_FALSE (slotControl<juce::TextButton> (0, "bypass")->getToggleState()); // type 0

    engine.setInsertType (engine.masterInserts[1], 1, true);
    showTab ("ins");
    EXPECT_TRUE (slotControl<juce::TextButton> (1, "bypass")->getToggleState());
    // The two clicks count; setting the type directly on the engine does not.
    EXPECT_EQ (changes, 2);

    // A plug-in slot without a plug-in: no item to show, still the editor button.
    engine.masterInserts[1].type = 7;
    showTab ("ins");
    EXPECT_EQ (slotControl<juce::ComboBox> (1)->getSelectedId(), 0);
    EXPECT_NE (slotControl<juce::TextButton> (1, "edit"), nullptr);
}

//==============================================================================
TEST_F (MasterTabsTest, SpectrumSourceIsKeptByThePanelAndLentToTheEngineWhileShown)
{
    engine.channel (2).name = "Vocal";
    showTab ("spec");
    ASSERT_NE (panel->spectrum, nullptr);
    // The display is a child of the panel itself and not part of body, so searches through body do
    // not find it.
    EXPECT_EQ (panel->spectrum->getParentComponent(), panel.get());
    auto* box = bodyOf<juce::ComboBox>()[0];
    EXPECT_EQ (box->getNumItems(), 1 + engine.numChannels.load());
    // Entry 0 is the master, so entry 3 is the channel with index 2.
    EXPECT_EQ (box->getItemText (3), "CH 3  Vocal");
    EXPECT_EQ (box->getSelectedId(), 1);
    // Ids are the source plus 2, because the master is source -1 and ids start at 1. Id 5 is
    // therefore source 3, the fourth channel.
    box->setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (panel->spectrumSel, 3);
    EXPECT_EQ (engine.spectrumSource.load(), 3);

    showTab ("duck");
    EXPECT_EQ (panel->spectrum, nullptr);
    // Leaving the tab sets the engine back to -1, while the panel's own selection stays at 3 and
    // is applied again on return.
    EXPECT_EQ (engine.spectrumSource.load(), -1);
    showTab ("spec");
    EXPECT_EQ (bodyOf<juce::ComboBox>()[0]->getSelectedId(), 5);
    EXPECT_EQ (engine.spectrumSource.load(), 3);
    EXPECT_EQ (changes, 0);
}

//==============================================================================
TEST_F (MasterTabsTest, AutoDuckRolesFollowChannelTypes)
{
    const char* types[] = { "mic", "guest", "loopback", "line" };
    for (int i = 0; i < 4; ++i)
    {
        engine.channel (i).type = types[i];
        // Starts from the wrong roles: the line channel has both flags and the others have none.
        // AUTO must therefore clear flags as well as set them.
        engine.channel (i).params.setClamped (ch::duckKey, i == 3 ? 1.0f : 0.0f);
        engine.channel (i).params.setClamped (ch::duckTarget, i == 3 ? 1.0f : 0.0f);
    }
    showTab ("duck");
    auto* autoButton = bodyWith<juce::TextButton> ("auto")[0];
    EXPECT_EQ (autoButton->getButtonText(), T ("AUTO: mic/tamu = KEY, musik = TARGET"));
    click (*autoButton);
    const bool key[] = { true, true, false, false }, target[] = { false, false, true, false };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (engine.channel (i).params.on (ch::duckKey), key[i]) << types[i];
        EXPECT_EQ (engine.channel (i).params.on (ch::duckTarget), target[i]) << types[i];
        // The rebuilt rows show the new roles.
        EXPECT_EQ (bodyWith<ParamToggle> ("duckKey", i)[0]->getToggleState(), key[i]);
        EXPECT_EQ (bodyWith<ParamToggle> ("duckTarget", i)[0]->getToggleState(), target[i]);
    }
    // Five flags flip on these four channels, two keys set, one target set and two cleared, yet
    // the button reports a single change.
    EXPECT_EQ (changes, 1);
    ASSERT_NE (panel->duckGrLabel, nullptr);
    EXPECT_EQ (panel->duckGrLabel->getText(), "DUCK GR 0.0 dB");
    EXPECT_EQ (knobNames().joinIntoString (","), "THRESH,AMOUNT,ATTACK,RELEASE");
}

TEST_F (MasterTabsTest, DuckRowsRunOnBelowTheSectionForEveryChannel)
{
    engine.channel (0).name = "Presenter microphone";
    // addChannel returns a negative number once the engine is full, which ends the loop at 32
    // channels.
    while (engine.addChannel() >= 0)
    {
    }
    ASSERT_EQ (engine.numChannels.load(), 32);
    showTab ("duck");
    const int y1 = panel->sectionBounds[1].getY();
    // The rows live inside the scrolled list, so their own bounds are relative to its content.
    // This converts them to panel coordinates.
    auto inPanel = [this] (juce::Component* c) { return panel->getLocalArea (c->getParentComponent(), c->getBounds()); };
    for (int i = 0; i < 32; ++i)
    {
        auto rows = bodyWith<juce::Label> ("duckRow", i);
        ASSERT_EQ (rows.size(), 1u);
        // Rows are 16 high and 18 apart. Across, the label ends at 158, KEY runs from 164 to 224
        // and TARGET from 228 to 298, so nothing touches.
        EXPECT_EQ (inPanel (rows[0]), juce::Rectangle<int> (8, y1 + 200 + 18 * i, 150, 16));
        EXPECT_EQ (inPanel (bodyWith<ParamToggle> ("duckKey", i)[0]), juce::Rectangle<int> (164, y1 + 200 + 18 * i, 60, 16));
        EXPECT_EQ (inPanel (bodyWith<ParamToggle> ("duckTarget", i)[0]),
                   juce::Rectangle<int> (228, y1 + 200 + 18 * i, 70, 16));
    }
    // They scroll inside the section instead of running over the fader section.
    auto lists = bodyOf<juce::Viewport>();
    ASSERT_EQ (lists.size(), 1u);
    // Row 5 ends 106 below the top of the list and fits in its 112; row 6 starts at 108 and is cut
    // off.
    EXPECT_EQ (lists[0]->getBounds(), juce::Rectangle<int> (8, y1 + 200, 324, 112));
    EXPECT_LE (lists[0]->getBottom(), panel->sectionBounds[1].getBottom());
    // 32 rows of 18 without the last gap of 2 make 574.
    EXPECT_EQ (lists[0]->getViewedComponent()->getHeight(), 18 * 32 - 2);
    EXPECT_TRUE (lists[0]->getVerticalScrollBar().isVisible());
    // 360 is below the furthest scroll of 574 - 112 = 462, so the position is not limited and row
    // 20 lands exactly at the top of the list.
    lists[0]->setViewPosition (0, 18 * 20);
    EXPECT_EQ (inPanel (bodyWith<juce::Label> ("duckRow", 20)[0]).getY(), y1 + 200);
    click (*bodyWith<ParamToggle> ("duckTarget", 31)[0]);
    EXPECT_TRUE (engine.channel (31).params.on (ch::duckTarget));
    // The name is cut to ten characters, and the tenth is the space after "Presenter".
    EXPECT_EQ (bodyWith<juce::Label> ("duckRow", 0)[0]->getText(), "CH1 Presenter ");
    EXPECT_EQ (bodyWith<juce::Label> ("duckRow", 31)[0]->getText(), "CH32 CH 32");
}

//==============================================================================
// Every tab at the console's size: controls inside the PROCESSING frame, none on another, and
// every label's text fits its box.
TEST_F (MasterTabsTest, EveryTabFitsItsFrameWithoutOverlapsOrClippedLabels)
{
    juce::Component pads;
    panel->setPadsView (&pads);
    for (const char* key : { "rack", "bus", "vca", "rec", "ins", "spec", "duck", "pads" })
    {
        showTab (key);
        const auto f = panel->sectionBounds[1];
        juce::Array<juce::Component*> parts;
        for (auto* c : panel->body)
            parts.add (c);
        // The spectrum and the pads view are not in body, so they are added by hand to be checked
        // against the other parts.
        if (panel->spectrum != nullptr)
            parts.add (panel->spectrum.get());
        if (juce::String (key) == "pads")
            parts.add (&pads);
        auto inPanel = [this] (juce::Component* c) {
            return panel->getLocalArea (c->getParentComponent(), c->getBounds());
        };
        for (auto* c : parts)
        {
            const auto r = inPanel (c);
            EXPECT_TRUE (c->isVisible()) << key;
            EXPECT_FALSE (r.isEmpty()) << key;
            // Duck rows past the sixth lie below the visible part of their list.
            int row = -1;
            for (const char* tag : { "duckRow", "duckKey", "duckTarget" })
                if (c->getProperties().contains (tag))
                    row = (int) c->getProperties()[tag];
            if (row < 6)
            {
                EXPECT_TRUE (f.contains (r)) << key << " " << r.toString() << " outside " << f.toString();
            }
            else
            {
                auto* list = c->findParentComponentOfClass<juce::Viewport>();
                ASSERT_NE (list, nullptr);
                // Row 6 overlaps the last few pixels of the list, so the test asks only that it is
                // not wholly inside.
                EXPECT_FALSE (inPanel (list).contains (r)) << key << " row " << row;
            }
            auto* l = dynamic_cast<juce::Label*> (c);
            // Labels that allow more squeezing than 0.7 are left out, because they are meant to
            // shrink their text.
            if (l != nullptr && l->getMinimumHorizontalScale() >= 0.7f && l->getText().isNotEmpty())
            {
                // All of its text unsqueezed, on the lines its box holds (a note wraps).
                juce::GlyphArrangement drawn;
                // As many whole lines as the box height holds, but at least one for a box lower
                // than its font.
                const int lines = juce::jmax (1, (int) ((float) r.getHeight() / l->getFont().getHeight()));
                drawn.addFittedText (l->getFont(), l->getText(), 0.0f, 0.0f, (float) r.getWidth(), (float) r.getHeight(),
                                     l->getJustificationType(), lines, 1.0f);
                int ink = 0;
                for (int i = 0; i < drawn.getNumGlyphs(); ++i)
                    ink += drawn.getGlyph (i).isWhitespace() ? 0 : 1;
                // Laid out at full width, text that does not fit comes back shortened. Spaces are
                // left out on both sides, since wrapping may drop them.
                EXPECT_EQ (ink, l->getText().removeCharacters (" ").length()) << key << " \"" << l->getText() << "\"";
            }
            for (auto* other : parts)
            {
                // A list naturally overlaps the rows inside it, so pairs of ancestor and
                // descendant are skipped in both directions.
                if (other != c && ! other->isParentOf (c) && ! c->isParentOf (other))
                {
                    EXPECT_FALSE (r.intersects (inPanel (other)))
                        << key << " " << r.toString() << " and " << inPanel (other).toString();
                }
            }
        }
    }
}

TEST_F (MasterTabsTest, TheRecordNoteWrapsAtFullWidthInsteadOfBeingSqueezed)
{
    showTab ("rec");
    juce::Label* note = nullptr;
    for (auto* l : bodyOf<juce::Label>())
        if (l->getText().startsWith ("WAV 24-bit"))
            note = l;
    ASSERT_NE (note, nullptr);
    EXPECT_EQ (note->getMinimumHorizontalScale(), 1.0f) << "no squeeze";
    EXPECT_GE (note->getFont().getHeight(), 8.0f);
    // 4.5 to 1 is the usual accessibility minimum for small text.
    EXPECT_GE (vxtest::contrastRatio (note->findColour (juce::Label::textColourId), Col::panel), 4.5);

    // As drawn: every character, on the lines the box holds.
    const auto area = note->getBorderSize().subtractedFrom (note->getLocalBounds());
    juce::GlyphArrangement drawn;
    drawn.addFittedText (note->getFont(), note->getText(), 0.0f, 0.0f, (float) area.getWidth(), (float) area.getHeight(),
                         note->getJustificationType(), juce::jmax (1, (int) (area.getHeight() / note->getFont().getHeight())),
                         note->getMinimumHorizontalScale());
    int ink = 0;
    for (int i = 0; i < drawn.getNumGlyphs(); ++i)
        ink += drawn.getGlyph (i).isWhitespace() ? 0 : 1;
    EXPECT_EQ (ink, note->getText().removeCharacters (" ").length());
}

TEST_F (MasterTabsTest, EveryTabAndTheMinimisedColumnDrawTextAtEightPixelsOrMore)
{
    const auto check = [this] (const juce::String& state)
    {
        const auto glyphs = vxtest::glyphsOf (*panel);
        // Guards the loop below: if no text were captured, it would find no small glyph and pass.
        EXPECT_GT (glyphs.size(), 20u) << state;
        int small = 0;
        // 7.99 leaves room for rounding in a height of 8. Each small glyph is counted, but only
        // the first three are reported per state, so one bad font does not flood the log.
        for (const auto& g : glyphs)
            if (g.height < 7.99f && ++small <= 3)
                ADD_FAILURE() << state << ": a glyph " << g.height << " px high at " << g.at.toString();
    };
    for (const char* tab : { "rack", "bus", "vca", "rec", "ins", "spec", "duck" })
    {
        showTab (tab);
        check (tab);
    }
    // The compressor page is missing here because it is the starting module and the loop above has
    // already drawn it.
    for (const char* module : { "eq", "imager", "limiter" })
    {
        panel->rackModule = module;
        showTab ("rack");
        // The module was set directly and not through its button, so the page is built explicitly
        // before it is measured.
        panel->build();
        check (juce::String ("rack ") + module);
    }
    // Setting the flag alone changes nothing on screen; the layout and the visibility of the parts
    // have to be brought up to date before the text is measured.
    panel->minimised = true;
    panel->resized();
    panel->layoutVisibility();
    check ("minimised");
}
