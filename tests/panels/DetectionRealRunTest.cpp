// The detection tab in the settings window on screen: the simulated devices with a card-file
// tree of the same names, "Gunakan" clicked through the window system's peer; then a JACK
// client of the test's own, named like a sound card, on a private JACK server.
#include "console/ChannelStripFixture.h"
#include "panels/DetectionFixture.h"
#include "session/PluginHost.h"
#include "support/JackCard.h"
#include "support/JackServer.h"
#include "ui/Palette.h"
#include "ui/Render.h"

using namespace vx;
using vxtest::device;

namespace
{
struct DetectionRealRun : vxtest::DetectionFixture
{
    PluginHost host;
    std::unique_ptr<SetupWindow> window;

    DetectionRealRun() { context.pluginHost = &host; }
    ~DetectionRealRun() override
    {
        if (window != nullptr)
            window->removeFromDesktop();
        window.reset();
    }
    DetectionPanel& show()
    {
        window = std::make_unique<SetupWindow> (context, 1);
        window->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        window->setVisible (true);
        vxtest::pumpMessages();
        auto* panel = dynamic_cast<DetectionPanel*> (window->getTabContentComponent (1));
        EXPECT_NE (panel, nullptr);
        return *panel;
    }
    void clickUse (DetectionPanel::CardView& view)
    {
        vxtest::PeerMouse mouse (*window);
        mouse.click (mouse.centreOf (view.useButton));
        vxtest::pumpUntil ([&] { return ! statuses.empty(); }, 3000);
    }
};

} // namespace

TEST_F (DetectionRealRun, TheTabShowsThreeCardsWithTheirFactsAndUseOpensTheInterface)
{
    vxtest::AsoundTree tree (home.root.getChildFile ("asound"));
    vxtest::addScarlett (tree);
    useWorld ("[" + device ("Built-in Audio, Analog", 2, 2) + ", " + device ("Scarlett 2i2 USB, USB Audio", 4, 2) + ", "
              + device ("Velmo Vorid Out", 2, 2) + ", " + device ("Velmo Vorid Zorad", 2, 2) + "]");
    ASSERT_EQ (useDevice (devices, SimulatedDeviceType::kTypeName, "Built-in Audio, Analog", "Built-in Audio, Analog", 512), "");

    auto& panel = show();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return ! panel.facts.empty(); }));
    vxtest::pumpFor (50);
    const auto views = cardViews (panel);
    ASSERT_EQ (views.size(), 3u);
    EXPECT_EQ (views[0]->card.info->id, "scarlett-2i2");
    EXPECT_EQ (views[1]->card.info->id, "velmo-virtual");
    EXPECT_EQ (views[2]->card.info->id, "builtin-main");
    EXPECT_TRUE (hints (panel).empty());
    EXPECT_TRUE (views[0]->connectionLine().contains ("4 in / 2 out  -  berjalan 44.1 kHz")) << views[0]->connectionLine();
    EXPECT_TRUE (views[0]->isShowing());

    // Each card's rows carry ink where the texts are drawn, and the buttons sit at the right.
    const auto shot = window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f);
    vxtest::savePng (shot, "detection-cards.png");
    for (auto* v : views)
    {
        const auto box = window->getLocalArea (v, v->getLocalBounds());
        EXPECT_TRUE (vxtest::near (vxtest::pixel (shot, (float) box.getX() + 1.0f, (float) box.getCentreY()), Col::green, 40));
        EXPECT_EQ (v->driverButton.getRight(), v->getWidth() - 12);
        EXPECT_EQ (v->useButton.getRight(), v->driverButton.getX() - 8);
    }

    clickUse (*views[0]);
    ASSERT_FALSE (statuses.empty());
    EXPECT_EQ (statuses.back().text, "Focusrite Scarlett 2i2 dipakai (48 kHz / 128 smp).");
    const auto setup = devices.getAudioDeviceSetup();
    EXPECT_EQ (setup.inputDeviceName, "Scarlett 2i2 USB, USB Audio");
    EXPECT_EQ (setup.outputDeviceName, "Scarlett 2i2 USB, USB Audio");
    EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 128);
    EXPECT_EQ (engine.channel (1).params.whole (ch::inputCh), 1);

    // "Scan ulang" by a click builds the cards again.
    // (A new view may take the old one's memory: it is told apart by a mark, not its address.)
    cardViews (panel)[0]->getProperties().set ("before", true);
    vxtest::PeerMouse mouse (*window);
    mouse.click (mouse.centreOf (panel.rescanButton));
    EXPECT_TRUE (cardViews (panel)[0]->getProperties()["before"].isVoid());
    EXPECT_EQ (cardViews (panel).size(), 3u);
    vxtest::pumpFor (100);
}

TEST_F (DetectionRealRun, OnAJackServerAClientNamedLikeTheInterfaceGetsItsCardAndUseOpensIt)
{
    vxtest::JackServer server (2, 2);
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not installed";
    devices.initialise (0, 0, nullptr, false);
    // A loaded machine may take longer than one wait for the server's ports.
    juce::AudioIODeviceType* jackType = nullptr;
    for (int attempt = 0; attempt < 3 && jackType == nullptr; ++attempt)
        jackType = vxtest::readyJackType (devices);
    ASSERT_NE (jackType, nullptr);
    vxtest::JackCard card ("Scarlett 2i2 USB");
    ASSERT_NE (card.client, nullptr);

    auto& panel = show();
    vxtest::pumpFor (100);
    DetectionPanel::CardView* jack = nullptr;
    for (auto* v : cardViews (panel))
        if (v->card.typeName == "JACK" && v->card.info->id == "scarlett-2i2")
            jack = v;
    ASSERT_NE (jack, nullptr);
    EXPECT_EQ (jack->card.inputs, juce::StringArray ({ "Scarlett 2i2 USB" }));
    EXPECT_EQ (jack->card.outputs, juce::StringArray ({ "Scarlett 2i2 USB" }));
    vxtest::savePng (window->createComponentSnapshot (window->getLocalBounds(), true, 1.0f), "detection-jack.png");

    clickUse (*jack);
    ASSERT_FALSE (statuses.empty());
    EXPECT_EQ (statuses.back().colour, Col::green) << statuses.back().text;
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (devices.getAudioDeviceSetup().inputDeviceName, "Scarlett 2i2 USB");
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE (devices.getCurrentAudioDevice()->isOpen());
    devices.closeAudioDevice();
}
