// Channel presets through the strips' preset bar: stepping through the factory and user
// presets, copy and paste between strips, reset, loading and saving user presets.
#include "app/AppFixture.h"
#include "engine/Presets.h"
#include "support/MessagePump.h"
#include "ui/Palette.h"
#include "ui/Text.h"

using namespace vx;
using vxtest::AppTest;

namespace
{
// The status colour tells outcomes apart in these tests: green for a loaded preset, accent for a
// refused paste.
juce::Colour statusColour (MainComponent& m) { return m.lblStatus.findColour (juce::Label::textColourId); }

int numFactory() { return (int) factoryChannelPresets().size(); }
// The table holds raw UTF-8 bytes, which a juce::String built directly from a char pointer would
// not decode.
juce::String factoryName (int i) { return juce::String::fromUTF8 (factoryChannelPresets()[(size_t) i].name); }

// User presets of those names, each a copy of channel 8 with its fader at -1, -2, ... dB.
void userPresets (MainComponent& m, const juce::StringArray& names)
{
    // The last channel serves as the source, so the strips under test keep their settings. Its
    // fader is left at the last preset's value.
    auto& source = m.engine.channel (7);
    for (int i = 0; i < names.size(); ++i)
    {
        // A different level per preset shows later which one was loaded: index 0 gets -1 dB, index
        // 1 gets -2 dB.
        source.params.setClamped (ch::fader, -1.0f - (float) i);
        auto* o = new juce::DynamicObject();
        o->setProperty ("name", names[i]);
        o->setProperty ("params", m.session.stripToVar (source, 0, true));
        // Adds to what is there; a caller that wants only its own names clears the list first.
        m.session.channelPresets.add (juce::var (o));
    }
    m.refreshPresetCombos();
}

// A button's click arrives as a message.
void click (juce::Button& b)
{
    b.triggerClick();
    vxtest::pumpFor (10);
}

// Saves by way of the real button and dialog, and returns once the dialog is gone, so the caller
// can check the result at once. An ASSERT that fails here leaves only this helper, not the test.
void saveThroughDialog (MainComponent& m, ChannelStrip& strip, const juce::String& name)
{
    click (strip.saveButton);
    ASSERT_NE (m.alertWindow, nullptr);
    m.alertWindow->getTextEditor ("name")->setText (name);
    m.alertWindow->exitModalState (1);
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));
}
} // namespace

// Factory and user presets form one ring: factory 0 to f - 1, then the users from f on. With two
// users, next from f - 1 gives U1 and next from U2 at f + 1 wraps to 0. The current place is found
// by the preset's name; with an empty or unknown name, next starts at the first entry and prev at
// the last.
TEST_F (AppTest, PrevAndNextStepThroughFactoryThenUserPresetsAndWrap)
{
    auto& m = start();
    auto& s = *m.strips[0];
    auto& c = s.channel();
    const int f = numFactory();
    const juce::String last = factoryName (f - 1);

    struct Case { juce::StringArray user; juce::String from; const char* action; juce::String to; };
    const Case cases[] = {
        { {}, "", "next", factoryName (0) },
        { {}, "", "prev", last },
        { { "U1", "U2" }, "nothing like it", "next", factoryName (0) },
        { { "U1", "U2" }, "", "prev", "U2" },
        { { "U1", "U2" }, last, "next", "U1" },
        { { "U1", "U2" }, "U2", "next", factoryName (0) },
        { { "U1", "U2" }, factoryName (0), "prev", "U2" },
        { { "U1", "U2" }, "U2", "prev", "U1" },
        // A name both factory and user counts at the factory position.
        { { factoryName (3), "U2" }, factoryName (3), "next", factoryName (4) },
    };
    for (const auto& k : cases)
    {
        // userPresets appends, so the list of the case before has to go first.
        m.session.channelPresets.clear();
        userPresets (m, k.user);
        c.preset = k.from;
        s.onPresetAction (s, k.action, 0);
        EXPECT_EQ (c.preset, k.to) << k.action << " from \"" << k.from << "\" with " << k.user.size() << " user presets";
        // Only the start is compared, because a factory preset's message goes on with its
        // description.
        EXPECT_TRUE (m.lblStatus.getText().startsWith ("Preset \"" + k.to + "\" dimuat ke " + c.name)) << m.lblStatus.getText();
        EXPECT_EQ (statusColour (m), Col::green);
    }

    // A user preset applies its settings but keeps the channel's name.
    m.session.channelPresets.clear();
    userPresets (m, { "U1", "U2" });
    c.name = "LEAD";
    c.preset = "U1";
    // This step goes through the button, where the cases above called the strip's callback
    // directly.
    click (s.nextButton);
    EXPECT_EQ (c.preset, "U2");
    EXPECT_EQ (c.name, "LEAD");
    // U2 was stored second, with its fader at -2 dB.
    EXPECT_FLOAT_EQ (c.params.get (ch::fader), -2.0f);
    EXPECT_EQ (m.lblStatus.getText(), "Preset \"U2\" dimuat ke LEAD");
    EXPECT_TRUE (m.dirty);

    // A factory preset names its description after the channel.
    m.presetAction (s, "factory", 1);
    EXPECT_EQ (m.lblStatus.getText(), "Preset \"" + factoryName (1) + "\" dimuat ke LEAD  -  "
                                          + T (factoryChannelPresets()[1].description));

    // Indices outside the lists apply nothing and say nothing.
    m.setStatus ("before", Col::cyan);
    // With two user presets, 2 is one past the end and -1 lies before the start; f is one past the
    // last factory index.
    for (const auto& [action, index] : { std::pair { "load", 2 }, { "load", -1 }, { "factory", f } })
        m.presetAction (s, action, index);
    EXPECT_EQ (c.preset, factoryName (1));
    EXPECT_EQ (m.lblStatus.getText(), "before");
}

TEST_F (AppTest, PasteKeepsTheNameAndInputAndAnEmptyClipboardIsRefused)
{
    auto& m = start();
    auto& one = m.strips[0]->channel();
    auto& two = m.strips[1]->channel();
    // A value off the default, so a refused paste that still changed the fader would be noticed.
    two.params.setClamped (ch::fader, -9.0f);
    click (m.strips[1]->pasteButton);
    EXPECT_EQ (m.lblStatus.getText(), "Clipboard kosong - klik C di strip lain dulu.");
    EXPECT_EQ (statusColour (m), Col::accent);
    EXPECT_FLOAT_EQ (two.params.get (ch::fader), -9.0f);
    EXPECT_FALSE (m.dirty);

    one.params.setClamped (ch::fader, -4.0f);
    // Both input settings differ between the two channels (5 and stereo against 2 and mono), so a
    // paste that carried them over would show.
    one.params.setClamped (ch::inputCh, 5.0f);
    one.params.setClamped (ch::inputStereo, 1.0f);
    one.color = "#ff4fa3";
    two.params.setClamped (ch::inputCh, 2.0f);
    two.params.setClamped (ch::inputStereo, 0.0f);
    // A copy, not a reference: the comparison below needs the name as it was before the paste.
    const auto name = two.name;

    click (m.strips[0]->copyButton);
    EXPECT_EQ (m.lblStatus.getText(), "Setting " + one.name + " disalin.");
    click (m.strips[1]->pasteButton);
    EXPECT_FLOAT_EQ (two.params.get (ch::fader), -4.0f);
    EXPECT_EQ (two.color, "#ff4fa3");
    EXPECT_EQ (two.name, name);
    EXPECT_FLOAT_EQ (two.params.get (ch::inputCh), 2.0f);
    EXPECT_FLOAT_EQ (two.params.get (ch::inputStereo), 0.0f);
    EXPECT_EQ (m.lblStatus.getText(), "Setting ditempel ke " + name);
    EXPECT_TRUE (m.dirty);

    // One clipboard for all strips: a bus's settings go onto an input channel alike.
    auto& reverb = m.busStrips[2]->channel();
    reverb.params.setClamped (ch::fader, -15.0f);
    // This copy replaces the one taken from the first strip, so the paste brings -15 dB and no
    // longer -4 dB.
    m.presetAction (*m.busStrips[2], "copy", 0);
    m.presetAction (*m.strips[1], "paste", 0);
    EXPECT_FLOAT_EQ (two.params.get (ch::fader), -15.0f);
    EXPECT_EQ (two.name, name);
    EXPECT_FLOAT_EQ (two.params.get (ch::inputCh), 2.0f);
}

TEST_F (AppTest, ResetRestoresDefaultsWithABusWithoutFilterAndSends)
{
    auto& m = start();
    // One pass with a bus strip and one with an input strip, since their defaults differ.
    for (auto* strip : { m.busStrips[2], m.strips[0] })
    {
        auto& c = strip->channel();
        const bool bus = strip->isBusStrip();
        c.params.setClamped (ch::fader, 3.0f);
        // Set to the opposite of the expected default, on for the bus and off for the input, so
        // the reset has to change it in both passes.
        c.params.setClamped (ch::hpf, bus ? 1.0f : 0.0f);
        for (int k = 0; k < 8; ++k)
            c.params.setClamped (ch::sendDest (k), 6.0f);
        c.params.setClamped (ch::inputCh, bus ? 0.0f : 4.0f);
        c.color = "#3b97ff";
        c.preset = "Vocal";
        const auto name = c.name;

        click (strip->resetButton);
        EXPECT_FLOAT_EQ (c.params.get (ch::fader), chDefs[ch::fader].def) << name;
        EXPECT_EQ (c.params.on (ch::hpf), ! bus) << name;
        // An input's first four sends go to destinations 1 to 4 and the other four to 0; on a bus
        // all eight are 0. The loop above had set them to 6.
        for (int k = 0; k < 8; ++k)
            EXPECT_FLOAT_EQ (c.params.get (ch::sendDest (k)), bus || k >= 4 ? 0.0f : (float) (k + 1)) << name << k;
        EXPECT_FLOAT_EQ (c.params.get (ch::inputCh), bus ? 0.0f : 4.0f) << "the input stays";
        EXPECT_EQ (c.color, "#3b97ff");
        // The preset name goes with the settings it stood for, while colour, channel name and
        // input stay.
        EXPECT_EQ (c.preset, "");
        EXPECT_EQ (c.name, name);
        EXPECT_EQ (m.lblStatus.getText(), name + " di-reset ke default.");
    }
}

TEST_F (AppTest, SavingUnderOneNameTwiceLeavesOnePresetAtTheEnd)
{
    auto& m = start();
    m.stopTimer(); // its autosave would take the mark the save sets
    userPresets (m, { "Keep", "Vox", "Other" });
    auto& s = *m.strips[2];
    auto& c = s.channel();

    c.preset = "";
    click (s.saveButton);
    ASSERT_NE (m.alertWindow, nullptr);
    EXPECT_EQ (m.alertWindow->getName(), "Simpan preset channel");
    // Without a loaded preset, the proposal is made from the channel's name.
    EXPECT_EQ (m.alertWindow->getTextEditorContents ("name"), c.name + " preset");
    // Cancelled: nothing is stored, which the count of three below also covers.
    m.alertWindow->exitModalState (0);
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));

    c.params.setClamped (ch::fader, -6.0f);
    // The name is trimmed before it is compared, so this replaces the "Vox" already in the list
    // and moves it to the end.
    saveThroughDialog (m, s, "  Vox ");
    c.params.setClamped (ch::fader, -7.0f);
    saveThroughDialog (m, s, "Vox");
    // A blank name stores nothing, so "Vox" stays the channel's preset and the last status
    // message.
    saveThroughDialog (m, s, "   ");

    ASSERT_EQ (m.session.channelPresets.size(), 3);
    EXPECT_EQ (m.session.channelPresets[0]["name"].toString(), "Keep");
    EXPECT_EQ (m.session.channelPresets[1]["name"].toString(), "Other");
    EXPECT_EQ (m.session.channelPresets[2]["name"].toString(), "Vox");
    // -7 comes from the second save; -6 would mean that the first was kept.
    EXPECT_FLOAT_EQ ((float) m.session.channelPresets[2]["params"]["fader"], -7.0f);
    EXPECT_EQ (c.preset, "Vox");
    EXPECT_EQ (m.lblStatus.getText(), "Preset \"Vox\" disimpan.");
    EXPECT_TRUE (m.dirty);
    // Every strip lists it, the bus strips included.
    for (auto* strip : { m.strips[0], m.busStrips[5] })
        EXPECT_EQ (strip->presetCombo.getItemText (strip->presetCombo.indexOfItemId (3)), "Vox");

    // The dialog of a channel with a preset proposes that name.
    click (s.saveButton);
    EXPECT_EQ (m.alertWindow->getTextEditorContents ("name"), "Vox");
    m.alertWindow->exitModalState (0);
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.alertWindow == nullptr; }));
}

// User ids start at 1 and must stop at 999, because 1000 is the first factory preset. Of the 1003
// presets made here, the last four stay out of the combo.
TEST_F (AppTest, ThePresetComboListsUserPresetsBelowTheFactoryIds)
{
    auto& m = start();
    juce::StringArray names;
    for (int i = 0; i < 1003; ++i)
        names.add ("P" + juce::String (i));
    userPresets (m, names);
    auto& box = m.strips[0]->presetCombo;
    int factoryAt1000 = 0, users = 0;
    for (int i = 0; i < box.getNumItems(); ++i)
    {
        factoryAt1000 += box.getItemId (i) == 1000 ? 1 : 0;
        users += box.getItemId (i) < 1000 ? 1 : 0;
    }
    // If a user preset took id 1000 as well, the id would stand for two items and looking it up
    // would be ambiguous.
    EXPECT_EQ (factoryAt1000, 1);
    EXPECT_EQ (users, 999);
    EXPECT_EQ (box.getItemText (box.indexOfItemId (1000)), factoryName (0));
}
