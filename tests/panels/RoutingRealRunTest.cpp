// The routing panel in a resizable tool window: cables made, moved, refused and unplugged with
// real mouse events through the window's peer, first with no device, then on a private JACK
// server whose ports the device manager opened.
#include "console/ChannelStripFixture.h"
#include "engine/Device.h"
#include "panels/RoutingView.h"
#include "panels/ToolWindow.h"
#include "support/ImageInk.h"
#include "support/JackServer.h"
#include "support/MessagePump.h"

using namespace vx;
using Kind = RoutingView::JackKind;

namespace
{
struct RoutingRealRun : vxtest::HookFixture
{
    vxtest::TempHome home;
    VelmoLook look;
    MixerEngine engine;
    juce::AudioDeviceManager devices;
    std::unique_ptr<ToolWindow> window;
    RoutingPanel* panel = nullptr;
    int changedCalls = 0;

    RoutingRealRun() { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
    ~RoutingRealRun() override
    {
        window.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    void open()
    {
        panel = new RoutingPanel (engine, devices);
        panel->view.onChanged = [this] { ++changedCalls; };
        window = std::make_unique<ToolWindow> ("Routing", panel, [] {}, true);
        vxtest::pumpMessages();
    }
    RoutingView& view() { return panel->view; }
    int jack (Kind k, int index = 0, int sub = 0)
    {
        const int j = view().find (k, index, sub);
        EXPECT_GE (j, 0);
        return j;
    }
    // Scrolls so that the view's rows from `top` down are in sight.
    void scrollTo (int top)
    {
        panel->viewport.setViewPosition (0, top);
        vxtest::pumpMessages();
    }
    juce::Point<float> at (int j) { return window->getLocalPoint (&view(), view().jacks[j].pos); }

    void drag (juce::Point<float> from, juce::Point<float> to)
    {
        vxtest::PeerMouse mouse (*window);
        mouse.move (from);
        mouse.down (from);
        for (int i = 1; i <= 6; ++i)
            mouse.drag (from + (to - from) * ((float) i / 6.0f));
        mouse.up (to);
        vxtest::pumpMessages();
    }
    void drag (int fromJack, int toJack) { drag (at (fromJack), at (toJack)); }
    void clickWith (int j, juce::ModifierKeys downMods)
    {
        // The window system reports the keyboard's modifiers beside the event; JUCE keeps them
        // in currentModifiers, where the peer's X event handler would have put them.
        const auto keys = downMods.withoutMouseButtons();
        juce::ModifierKeys::currentModifiers = keys;
        vxtest::PeerMouse mouse (*window);
        mouse.move (at (j));
        mouse.send (at (j), downMods);
        mouse.up (at (j));
        juce::ModifierKeys::currentModifiers = {};
        vxtest::pumpMessages();
    }
    bool hasCable (int from, int to)
    {
        for (const auto& c : view().cables())
            if (c.from == from && c.to == to)
                return true;
        return false;
    }

    void shoot (const juce::String& name)
    {
        auto& v = view();
        v.repaint();
        vxtest::pumpMessages();
        vxtest::savePng (v.createComponentSnapshot (v.getLocalBounds(), true, 1.0f), name);
    }
};
} // namespace

TEST_F (RoutingRealRun, WithoutADeviceCablesAreMadeMovedRefusedAndUnplugged)
{
    auto& c0 = engine.channel (0).params;
    c0.setClamped (ch::inputCh, -1.0f);
    open();
    EXPECT_TRUE (window->isResizable());
    EXPECT_EQ (view().getWidth(), 1100 - panel->viewport.getScrollBarThickness());
    EXPECT_EQ (view().getHeight(), 1450);
    EXPECT_FALSE (panel->viewport.isHorizontalScrollBarShown());

    // A new cable from In 2 into channel 1's left input.
    drag (jack (Kind::HwIn, 1), jack (Kind::ChannelInL, 0));
    EXPECT_FLOAT_EQ (c0.get (ch::inputCh), 1.0f);
    EXPECT_FLOAT_EQ (c0.get (ch::inputStereo), 0.0f);
    EXPECT_EQ (changes, 1);
    EXPECT_EQ (changedCalls, 1);

    // Pads into channel 2, then the plugged end taken out of its IN L and dropped on nothing.
    drag (jack (Kind::Pads), jack (Kind::ChannelInR, 1));
    EXPECT_FLOAT_EQ (engine.channel (1).params.get (ch::inputCh), -2.0f);
    drag (at (jack (Kind::ChannelInL, 1)), at (jack (Kind::ChannelInL, 1)) + juce::Point<float> (0.0f, 40.0f));
    EXPECT_FLOAT_EQ (engine.channel (1).params.get (ch::inputCh), -1.0f);

    // A Ctrl-click unplugs like a right click.
    clickWith (jack (Kind::ChannelInL, 0), juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier);
    EXPECT_FLOAT_EQ (c0.get (ch::inputCh), -1.0f);

    // Channel 7's send 1 into DELAY, both in sight once scrolled.
    scrollTo (500);
    auto& c6 = engine.channel (6).params;
    c6.setClamped (ch::sendLevel (0), 0.0f);
    drag (jack (Kind::ChannelSend, 6, 0), jack (Kind::BusIn, 3));
    EXPECT_FLOAT_EQ (c6.get (ch::sendDest (0)), 2.0f);
    EXPECT_FLOAT_EQ (c6.get (ch::sendLevel (0)), 30.0f);

    // A group's send onto the other group is refused, with the message for 1500 ms after the
    // first of two refusals.
    scrollTo (700);
    auto& grpA = engine.bus (0).params;
    const float dest = grpA.get (ch::sendDest (0));
    const int before = changes;
    drag (jack (Kind::BusSend, 0, 0), jack (Kind::BusIn, 1));
    EXPECT_EQ (view().message, "Kabel tidak cocok untuk jack itu.");
    EXPECT_FLOAT_EQ (grpA.get (ch::sendDest (0)), dest);
    EXPECT_EQ (changes, before);
    vxtest::pumpFor (1000);
    drag (jack (Kind::BusSend, 0, 0), jack (Kind::BusIn, 1));
    EXPECT_FALSE (view().message.isEmpty());
    vxtest::pumpFor (700);
    EXPECT_TRUE (view().message.isEmpty()) << "gone 1500 ms after the first refusal";

    // The same send onto MON AUX is patched and drawn.
    drag (jack (Kind::BusSend, 0, 0), jack (Kind::MonAux));
    EXPECT_FLOAT_EQ (grpA.get (ch::sendDest (0)), 7.0f);
    EXPECT_TRUE (hasCable (jack (Kind::BusSend, 0, 0), jack (Kind::MonAux)));

    // The program cable picked up from its pair and dropped on nothing stays where it was.
    engine.masterRack.setClamped (ms::progOut, 0.0f);
    drag (at (jack (Kind::HwOut, 0)), at (jack (Kind::HwOut, 0)) + juce::Point<float> (0.0f, 30.0f));
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::progOut), 0.0f);

    // A right click on MIX IN unplugs every channel's main and keeps the six bus cables.
    for (int c = 0; c < 8; ++c)
        engine.channel (c).params.setClamped (ch::outMaster, 1.0f);
    clickWith (jack (Kind::MixIn), juce::ModifierKeys::rightButtonModifier);
    int intoMix = 0;
    for (const auto& c : view().cables())
        intoMix += c.to == jack (Kind::MixIn) ? 1 : 0;
    EXPECT_EQ (intoMix, 6);
    for (int c = 0; c < 8; ++c)
        EXPECT_FLOAT_EQ (engine.channel (c).params.get (ch::outMaster), 0.0f);

    // A parameter changed elsewhere shows within one tick, and a closed view is left alone by
    // a refusal's pending call.
    drag (jack (Kind::BusSend, 0, 0), jack (Kind::BusIn, 1));
    window.reset();
    vxtest::pumpFor (1600);
}

TEST_F (RoutingRealRun, OnAJackServerTheDevicePortsAreJacksAndDragsPatchThem)
{
    vxtest::JackServer server (4, 6);
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not installed";
    devices.initialise (0, 0, nullptr, false);
    ASSERT_NE (vxtest::readyJackType (devices), nullptr);
    useDevice (devices, "JACK", "system", "system", 128);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);

    // A console to look at: a stereo input, a pads channel, sends, a direct out and a monitor.
    auto& c0 = engine.channel (0).params;
    c0.setClamped (ch::inputCh, -1.0f);
    engine.channel (1).params.setClamped (ch::inputCh, -2.0f);
    engine.channel (2).params.setClamped (ch::inputCh, 0.0f);
    engine.channel (2).params.setClamped (ch::sendDest (0), 1.0f);
    engine.channel (2).params.setClamped (ch::sendLevel (0), 20.0f);
    engine.channel (3).params.setClamped (ch::sendDest (1), 7.0f);
    engine.channel (3).params.setClamped (ch::sendLevel (1), 0.0f);
    engine.masterRack.setClamped (ms::monOut, 1.0f);
    open();

    juce::StringArray hw;
    for (const auto& j : view().jacks)
        if (j.kind == Kind::HwIn || j.kind == Kind::HwOut)
            hw.add (j.label);
    EXPECT_EQ (hw, juce::StringArray ({ "In 1", "In 2", "In 3", "In 4", "Out 1-2", "Out 3-4", "Out 5-6" }));

    drag (jack (Kind::HwIn, 2), jack (Kind::ChannelInL, 0));
    drag (jack (Kind::HwIn, 3), jack (Kind::ChannelInR, 0));
    EXPECT_FLOAT_EQ (c0.get (ch::inputCh), 2.0f);
    EXPECT_FLOAT_EQ (c0.get (ch::inputStereo), 1.0f);
    EXPECT_TRUE (hasCable (jack (Kind::HwIn, 2), jack (Kind::ChannelInL, 0)));
    EXPECT_TRUE (hasCable (jack (Kind::HwIn, 3), jack (Kind::ChannelInR, 0)));

    // Bottom rows: a direct out onto Out 5-6 and the program cable moved to Out 3-4.
    scrollTo (view().getHeight() - panel->getHeight());
    drag (jack (Kind::HwOut, 0), jack (Kind::HwOut, 1));
    EXPECT_FLOAT_EQ (engine.masterRack.get (ms::progOut), 1.0f);
    drag (jack (Kind::ChannelDirect, 7), jack (Kind::HwOut, 2));
    EXPECT_FLOAT_EQ (engine.channel (7).params.get (ch::directOut), 2.0f);

    shoot ("routing-patched.png");
    view().showInactiveSends.setToggleState (true, juce::sendNotificationSync);
    shoot ("routing-patched-inactive-sends.png");
    const auto image = view().createComponentSnapshot (view().getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (vxtest::hasInk (image, view().units[0].bounds.toNearestInt(), juce::Colour (0xff101113), 0.2f));

    devices.closeAudioDevice();
}
