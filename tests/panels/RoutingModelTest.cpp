// The patch bay's model: which jacks there are, which cables the parameters give, and what
// plugging and unplugging writes.
#include "panels/RoutingView.h"
#include "prefs/TempHome.h"
#include "session/Prefs.h"
#include "ui/HookRecorder.h"
#include "ui/Palette.h"

#include <optional>

#include <gtest/gtest.h>

using namespace vx;
using Kind = RoutingView::JackKind;

namespace
{
// Drives the patch bay's view without a window, by calling find(), connect(), disconnect() and
// cables() directly and reading back the parameters they use. Units, jacks, labels and colours are
// built by rebuild() and need it again after a name, colour or preference changes. Cables follow
// the parameters at the time of the call, so a test can set a value and look for its cable
// straight away. Jacks are addressed by their index in view.jacks, which jack() looks up from
// kind, index and sub-index. The view refers to engine and devices, so both are declared before it
// and outlive it.
struct RoutingModelTest : vxtest::HookFixture
{
    vxtest::TempHome home;
    MixerEngine engine;
    juce::AudioDeviceManager devices; // no device open: two inputs and one output pair
    RoutingView view { engine, devices };
    std::vector<juce::String> calls;

    RoutingModelTest()
    {
        // The hook and the owner's callback write to one list, so a test can check their order as
        // well as their number.
        vx::onModelChanged() = [this] { calls.push_back ("hook"); };
        view.onChanged = [this] { calls.push_back ("changed"); };
        // The width is the one that counts here: rebuild() sets the height from the number of
        // units.
        view.setSize (1100, 100);
        view.rebuild();
    }
    // Prefs is shared by the whole process, so names set by one test would otherwise show up in
    // the next.
    ~RoutingModelTest() override
    {
        auto& prefs = Prefs::get();
        prefs.namesFollowHardware = true;
        prefs.inNames.clear();
        prefs.outNames.clear();
    }

    // c counts from 0, while the labels count from 1: ch (0) is CH 1.
    ParamBlock<kNumChannelParams>& ch (int c) { return engine.channel (c).params; }
    // A missing jack is reported with its three numbers, but the test goes on with the negative
    // index. To check that a jack is absent, call view.find() itself.
    int jack (Kind k, int index = 0, int sub = 0) const
    {
        const int j = view.find (k, index, sub);
        EXPECT_GE (j, 0) << "jack kind " << (int) k << " index " << index << " sub " << sub;
        return j;
    }
    // The cable between the two jacks, or null.
    std::optional<RoutingView::Cable> cable (int from, int to) const
    {
        for (const auto& c : view.cables())
            if (c.from == from && c.to == to)
                return c;
        return std::nullopt;
    }
    // Fixed cables count too, so a total for the mix input includes those of the buses.
    int cablesInto (int to) const
    {
        int n = 0;
        for (const auto& c : view.cables())
            n += c.to == to ? 1 : 0;
        return n;
    }
};
} // namespace

TEST_F (RoutingModelTest, WithoutADeviceThereAreTwoInputsAndOnePairAndCustomNamesAreCut)
{
    juce::StringArray labels;
    for (const auto& j : view.jacks)
        if (j.kind == Kind::HwIn || j.kind == Kind::HwOut)
            labels.add (j.label);
    EXPECT_EQ (labels, juce::StringArray ({ "In 1", "In 2", "Out 1-2" }));

    auto& prefs = Prefs::get();
    prefs.inNames = { "VOCAL MIC LEFT", "" };
    prefs.outNames = { "STREAM MIX BUS OUT" };
    // Labels are made in rebuild(), so changed names show after it.
    view.rebuild();
    EXPECT_EQ (view.jacks[jack (Kind::HwIn, 0)].label, "In 1") << "names follow the hardware";
    prefs.namesFollowHardware = false;
    view.rebuild();
    // Input names are cut to 10 characters, and the space at the end stays.
    EXPECT_EQ (view.jacks[jack (Kind::HwIn, 0)].label, "VOCAL MIC ");
    EXPECT_EQ (view.jacks[jack (Kind::HwIn, 1)].label, "In 2") << "an empty entry keeps the number";
    // Output pairs get 12 characters, two more than inputs.
    EXPECT_EQ (view.jacks[jack (Kind::HwOut, 0)].label, "STREAM MIX B");
}

TEST_F (RoutingModelTest, UnitsAndJacksFollowTheConsole)
{
    ASSERT_EQ (engine.numChannels.load(), 8);
    // One unit for the inputs, 8 channels, 6 buses, the master and one for the outputs: 1 + 8 + 6
    // + 1 + 1 = 17. Channel c is therefore unit c + 1 and bus b is unit b + 9.
    ASSERT_EQ (view.units.size(), 17);
    EXPECT_EQ (view.units[0].name, "HARDWARE INPUTS");
    EXPECT_EQ (view.units[1].name, "CH 1  " + engine.channel (0).name);
    EXPECT_EQ (view.units[9].name, MixerEngine::busName (0));
    EXPECT_EQ (view.units[15].name, "MASTER");
    EXPECT_EQ (view.units[16].name, "HARDWARE OUTPUTS");
    // Each unit adds 82 to a base of 56, which gives 1450 for 17 units.
    EXPECT_EQ (view.getHeight(), 56 + 82 * 17);

    // Jacks of a channel, in order, with one send jack per send row.
    juce::StringArray labels;
    for (const auto& j : view.jacks)
        if (j.unit == 1)
            labels.add (j.label);
    juce::StringArray expected { "IN L", "IN R", "MAIN", "GRP A", "GRP B", "DIRECT" };
    // The number of send rows is read from the channel, so the test does not depend on its
    // default.
    for (int k = 0; k < ch (0).whole (ch::numSends); ++k)
        expected.add ("SEND " + juce::String (k + 1));
    EXPECT_EQ (labels, expected);
    // Buses 0 and 1 are the groups; the effect returns start at bus 2.
    EXPECT_EQ (view.jacks[jack (Kind::BusIn, 1)].label, "GROUP IN");
    EXPECT_EQ (view.jacks[jack (Kind::BusIn, 3)].label, "FX IN");
    EXPECT_LT (view.find (Kind::BusSend, 2, 0), 0) << "effect returns have no send jacks";

    // A channel's own colour, else its type's.
    engine.channel (0).color = "#12ab34";
    engine.channel (1).color = {};
    engine.channel (1).type = "guest";
    view.rebuild();
    EXPECT_EQ (view.units[1].colour, juce::Colour (0xff12ab34));
    EXPECT_EQ (view.units[2].colour, Col::green);

    // Narrow views still lay units 572 wide.
    view.setSize (400, view.getHeight());
    // Resizing alone lays the units out again, without a rebuild().
    EXPECT_FLOAT_EQ (view.units[0].bounds.getWidth(), 572.0f);
}

TEST_F (RoutingModelTest, InputCablesAndWhatPluggingAndUnpluggingWrites)
{
    const int inL = jack (Kind::ChannelInL, 0), inR = jack (Kind::ChannelInR, 0);
    const int in1 = jack (Kind::HwIn, 0), in2 = jack (Kind::HwIn, 1), pads = jack (Kind::Pads);

    ch (0).setClamped (ch::inputCh, 0.0f);
    ch (0).setClamped (ch::inputStereo, 1.0f);
    EXPECT_TRUE (cable (in1, inL));
    EXPECT_TRUE (cable (in2, inR));

    // A stereo input is one start channel plus a flag. Unplugging the right side clears the flag
    // and leaves the start channel alone.
    view.disconnect (in2, inR);
    EXPECT_FLOAT_EQ (ch (0).get (ch::inputStereo), 0.0f);
    EXPECT_TRUE (cable (in1, inL)) << "the left input stays";
    EXPECT_FALSE (cable (in2, inR));

    // In 1 into IN R: the pair starting at input 1.
    ch (0).setClamped (ch::inputCh, 1.0f);
    EXPECT_TRUE (view.connect (in1, inR));
    // IN R normally takes the upper input of a pair, so its start is one below the plugged input.
    // In 1 has none below it, so the pair starts at 0 and In 2 ends up in IN R.
    EXPECT_FLOAT_EQ (ch (0).get (ch::inputCh), 0.0f);
    EXPECT_FLOAT_EQ (ch (0).get (ch::inputStereo), 1.0f);
    EXPECT_TRUE (cable (in1, inL));
    EXPECT_TRUE (cable (in2, inR));

    // Pads: two cables; unplugging the left one takes the input away, so both go.
    EXPECT_TRUE (view.connect (pads, inL));
    // Negative values are sources other than hardware: -1 is none, -2 the pads and -3 the player.
    EXPECT_FLOAT_EQ (ch (0).get (ch::inputCh), -2.0f);
    EXPECT_TRUE (cable (pads, inL));
    EXPECT_TRUE (cable (pads, inR));
    view.disconnect (pads, inL);
    EXPECT_FLOAT_EQ (ch (0).get (ch::inputCh), -1.0f);
    EXPECT_EQ (cablesInto (inL) + cablesInto (inR), 0);

    EXPECT_TRUE (view.connect (jack (Kind::Player), inR));
    // For the player it makes no difference which side is plugged: the source is set whole, with
    // no pair to work out.
    EXPECT_FLOAT_EQ (ch (0).get (ch::inputCh), -3.0f);

    // Every change runs the model-changed hook, then the owner's callback.
    ASSERT_EQ (calls.size(), 10u); // five changes
    // Even entries are the hook and odd ones the callback. The direct setClamped() calls above add
    // nothing; connect() and disconnect() do.
    for (size_t i = 0; i < calls.size(); i += 2)
    {
        EXPECT_EQ (calls[i], "hook");
        EXPECT_EQ (calls[i + 1], "changed");
    }
}

TEST_F (RoutingModelTest, SendsPatchedCarrySignalAndRefusedPairsWriteNothing)
{
    const int send2 = jack (Kind::ChannelSend, 0, 1), delayIn = jack (Kind::BusIn, 3);
    // A send at level 0 would be patched but silent, so connect() raises it to 30. A level that is
    // already set, such as the 12 below, is kept.
    ch (0).setClamped (ch::sendLevel (1), 0.0f);
    EXPECT_TRUE (view.connect (send2, delayIn));
    // Destinations are not bus indexes: 0 is none, effect return b is b - 1, so bus 3 gives 2, and
    // group b is b + 5, so bus 1 gives 6.
    EXPECT_FLOAT_EQ (ch (0).get (ch::sendDest (1)), 2.0f);
    EXPECT_FLOAT_EQ (ch (0).get (ch::sendLevel (1)), 30.0f);
    ch (0).setClamped (ch::sendLevel (1), 12.0f);
    EXPECT_TRUE (view.connect (send2, jack (Kind::BusIn, 2)));
    EXPECT_FLOAT_EQ (ch (0).get (ch::sendDest (1)), 1.0f);
    EXPECT_FLOAT_EQ (ch (0).get (ch::sendLevel (1)), 12.0f);

    // A channel's send reaches the groups (5, 6) and the monitor (7).
    EXPECT_TRUE (view.connect (send2, jack (Kind::BusIn, 1)));
    EXPECT_FLOAT_EQ (ch (0).get (ch::sendDest (1)), 6.0f);
    EXPECT_TRUE (view.connect (send2, jack (Kind::MonAux)));
    EXPECT_FLOAT_EQ (ch (0).get (ch::sendDest (1)), 7.0f);

    // Inactive: no level, or muted. Unplugging keeps the level.
    EXPECT_FALSE (cable (send2, jack (Kind::MonAux))->inactive);
    ch (0).setClamped (ch::sendMute (1), 1.0f);
    EXPECT_TRUE (cable (send2, jack (Kind::MonAux))->inactive);
    view.disconnect (send2, jack (Kind::MonAux));
    EXPECT_FLOAT_EQ (ch (0).get (ch::sendDest (1)), 0.0f);
    EXPECT_FLOAT_EQ (ch (0).get (ch::sendLevel (1)), 12.0f);

    // A group's send reaches the effect returns and the monitor, never a group.
    auto& grpA = engine.bus (0).params;
    const int gs = jack (Kind::BusSend, 0, 0);
    const float before = grpA.get (ch::sendDest (0));
    // Drops the entries of the earlier patches, so that an empty list proves the refusal ran
    // nothing.
    calls.clear();
    EXPECT_FALSE (view.connect (gs, jack (Kind::BusIn, 1)));
    EXPECT_FLOAT_EQ (grpA.get (ch::sendDest (0)), before);
    EXPECT_TRUE (calls.empty()) << "a refusal writes nothing and runs no hook";
    EXPECT_TRUE (view.connect (gs, jack (Kind::MonAux)));
    EXPECT_FLOAT_EQ (grpA.get (ch::sendDest (0)), 7.0f);
    EXPECT_TRUE (cable (gs, jack (Kind::MonAux))) << "a group sent to the monitor is drawn";

    // More refusals: an output onto an output, a main onto a group, a direct out onto the mix.
    EXPECT_FALSE (view.connect (jack (Kind::ChannelMain, 0), jack (Kind::BusIn, 0)));
    EXPECT_FALSE (view.connect (jack (Kind::ChannelDirect, 0), jack (Kind::MixIn)));
    EXPECT_FALSE (view.connect (jack (Kind::HwIn, 0), jack (Kind::HwOut, 0)));
    // GRP A leads to the first group alone, so the second group's input refuses it.
    EXPECT_FALSE (view.connect (jack (Kind::ChannelGroupA, 0), jack (Kind::BusIn, 1)));
    // An input jack cannot be the start of a cable.
    EXPECT_FALSE (view.connect (jack (Kind::BusIn, 0), jack (Kind::MixIn)));
}

TEST_F (RoutingModelTest, MasterAndBusCables)
{
    const int program = jack (Kind::Program), monitor = jack (Kind::Monitor), out12 = jack (Kind::HwOut, 0);
    auto& m = engine.masterRack;
    m.setClamped (ms::progOut, 0.0f);
    m.setClamped (ms::monOut, -1.0f);
    EXPECT_TRUE (cable (program, out12));
    EXPECT_EQ (cablesInto (out12), 1) << "monOut -1: no monitor cable";
    // The parameter keeps a pair number the device lacks. Without a device just pair 0 exists, so
    // 3 has no jack to draw to.
    m.setClamped (ms::progOut, 3.0f);
    EXPECT_FALSE (cable (program, out12)) << "a pair the device does not have: no cable";

    EXPECT_TRUE (view.connect (monitor, out12));
    EXPECT_FLOAT_EQ (m.get (ms::monOut), 0.0f);
    view.disconnect (monitor, out12);
    EXPECT_FLOAT_EQ (m.get (ms::monOut), -1.0f);
    view.disconnect (program, out12);
    EXPECT_FLOAT_EQ (m.get (ms::progOut), 3.0f) << "the program always goes somewhere";

    // Six fixed bus cables into the mix, and the channels' mains.
    int fixed = 0;
    for (const auto& c : view.cables())
        fixed += c.fixed ? 1 : 0;
    // One for each bus; they are there whatever the parameters say.
    EXPECT_EQ (fixed, 6);
    ch (2).setClamped (ch::outMaster, 1.0f);
    // Direct outs name an output pair, counted from 0, with -1 for none.
    ch (2).setClamped (ch::directOut, 0.0f);
    EXPECT_TRUE (cable (jack (Kind::ChannelMain, 2), jack (Kind::MixIn)));
    EXPECT_TRUE (cable (jack (Kind::ChannelDirect, 2), out12));
    view.disconnect (jack (Kind::ChannelDirect, 2), out12);
    EXPECT_FLOAT_EQ (ch (2).get (ch::directOut), -1.0f);
}

TEST_F (RoutingModelTest, CableColoursComeFromTheJackOrItsUnit)
{
    // Hardware and master jacks take the palette entry of their own number.
    EXPECT_EQ (view.cableColour (jack (Kind::HwIn, 1)), juce::Colour (0xfff2b230));
    for (auto k : { Kind::Pads, Kind::Player, Kind::Program, Kind::Monitor })
        EXPECT_EQ (view.cableColour (jack (k)), juce::Colour (0xffe5483b));
    // A channel's: its colour brightened.
    engine.channel (0).color = "202020";
    // The unit takes over the channel's colour here; the text may come with or without a leading
    // #.
    view.rebuild();
    const auto c = view.cableColour (jack (Kind::ChannelMain, 0));
    // Hex 20 is 32. Brightening divides the distance to 255 by 1.15: 223 / 1.15 = 193.9, and 255 -
    // 193.9 = 61.1, which the cast cuts to 61.
    EXPECT_EQ (c.getRed(), (juce::uint8) (255.0f - (255.0f - 32.0f) / 1.15f));
    // The colour text has no alpha digits, yet the cable must be opaque.
    EXPECT_EQ (c.getAlpha(), 255);
}
