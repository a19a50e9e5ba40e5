// The diagnostics panel: its counter text, the incident log, the load bars and the switches.
#include "console/ChannelStripFixture.h"
#include "engine/Device.h"
#include "panels/DiagPanel.h"
#include "panels/ToolWindow.h"
#include "support/JackServer.h"
#include "support/MessagePump.h"

#include <thread>

using namespace vx;

namespace
{
// The panel runs on a real engine prepared at 48 kHz with 128-sample blocks. No audio device is
// needed: block() calls the engine's callback directly on the test thread, and the tests call the
// panel's timerCallback() themselves.
struct DiagPanelTest : vxtest::HookFixture
{
    // Declared first, so it is destroyed last, after the engine and the look.
    vxtest::TempHome home;
    VelmoLook look;
    std::unique_ptr<MixerEngine> engine = std::make_unique<MixerEngine>();
    juce::AudioDeviceManager devices;

    DiagPanelTest()
    {
        // JUCE keeps only a pointer to this object, so the destructor clears the default before
        // the member is destroyed.
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        engine->prepare (48000.0, 128);
    }
    ~DiagPanelTest() override
    {
        // One test switches multi-core on; it is turned off here while the engine still exists.
        engine->setMultiCore (false);
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }
    void block()
    {
        // Input and output share the same two silent buffers, so the callback works in place.
        std::vector<float> l (128), r (128);
        const float* ins[] = { l.data(), r.data() };
        float* outs[] = { l.data(), r.data() };
        engine->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 128, {});
    }
    // The length of one block in microseconds, 128 / 48000 s = about 2666.7. It must follow the
    // rate and block size given to prepare().
    double budgetMicros() const { return 128 * 1000000.0 / 48000.0; }
};
} // namespace

TEST_F (DiagPanelTest, CounterTextIncidentsAndReset)
{
    DiagPanel p (*engine, devices);
    EXPECT_EQ (p.getWidth(), 640);
    EXPECT_EQ (p.getHeight(), 560);
    EXPECT_TRUE (p.info.getText().startsWith ("Overrun 0   Late 0   Skipped 0   NaN reset 0   Drop 0")) << "no device: the counters first";
    EXPECT_TRUE (p.log.getText().startsWith ("Belum ada kejadian."));
    EXPECT_EQ (p.log.getBounds(), juce::Rectangle<int> (12, 400, 616, 150));
    EXPECT_EQ (p.barArea, juce::Rectangle<int> (12, 144, 616, 248));

    // A late block of the real callback: the next one starts long after the first.
    block();
    // 20 ms is far beyond the 2.67 ms block, so the second callback counts as late even on a fast
    // machine.
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    block();
    // Called directly because no message loop runs here; this tick moves the queued events into
    // the log lines and refreshes the counters.
    p.timerCallback();
    ASSERT_FALSE (p.lines.isEmpty());
    // Each log line has a ten-character prefix, which is skipped so that only the event text is
    // compared.
    EXPECT_TRUE (p.lines[p.lines.size() - 1].substring (10).startsWith ("LATE     callback datang setelah ")) << p.lines.joinIntoString ("\n");
    EXPECT_TRUE (p.info.getText().contains ("Late 1"));

    // A recorder block lost, from channel 2's multitrack file, and from the master's.
    engine->channel (1).name = "GUEST";
    DiagEvent drop;
    drop.kind = DiagKind::RecordDrop;
    // The unit is a zero-based channel index, so 1 finds the channel just named GUEST; -1 stands
    // for the master.
    drop.worstUnit = 1;
    engine->diagFifo.push (drop);
    drop.worstUnit = -1;
    engine->diagFifo.push (drop);
    // The log lines come from the queue but the Drop figure comes from this counter, so the test
    // has to set both.
    engine->recordDropCount.store (2);
    p.timerCallback();
    const int n = p.lines.size();
    EXPECT_EQ (p.lines[n - 2].substring (10), "DROP     rekaman: blok hilang (GUEST)");
    EXPECT_EQ (p.lines[n - 1].substring (10), "DROP     rekaman: blok hilang (master)");
    EXPECT_TRUE (p.info.getText().contains ("Drop 2"));

    // The other kinds, and a slowest unit named by its bus.
    DiagEvent over;
    over.kind = DiagKind::Overrun;
    over.callbackMs = 3.5f;
    over.blockMs = 2.67f;
    // Numbers this far above the channel indices name buses: 102 gives REVERB.
    over.worstUnit = 102;
    over.worstMs = 1.25f;
    EXPECT_EQ (p.incidentLine (over, {}).substring (10), "OVERRUN  blok 3.50 ms dari 2.67 ms  | terlambat: REVERB 1.25 ms");
    // Kind 9 takes the NaN label and leaves out the block times, although they are still set in
    // the event. Unit 77 matches no name and prints as a question mark.
    over.kind = 9;
    over.worstUnit = 77;
    EXPECT_EQ (p.incidentLine (over, {}).substring (10), "NaN      | terlambat: ? 1.25 ms");

    // RESET: five counts and the worst load to zero, the no-events text back.
    engine->overrunCount.store (3);
    engine->peakLoad.store (80.4f);
    p.timerCallback();
    EXPECT_TRUE (p.info.getText().contains (", terburuk 80%")) << "the worst load is kept in per cent";
    p.reset.onClick();
    // The handler clears the log and rewrites both texts itself, with no timer tick in between.
    EXPECT_TRUE (p.lines.isEmpty());
    EXPECT_TRUE (p.info.getText().contains ("Overrun 0   Late 0   Skipped 0   NaN reset 0   Drop 0"));
    EXPECT_TRUE (p.info.getText().contains (", terburuk 0%"));
    EXPECT_TRUE (p.log.getText().startsWith ("Belum ada kejadian."));

    // The 201st line pushes the oldest out.
    for (int i = 0; i < 201; ++i)
    {
        DiagEvent e;
        e.kind = DiagKind::Overrun;
        e.callbackMs = (float) i;
        engine->diagFifo.push (e);
    }
    p.timerCallback();
    ASSERT_EQ (p.lines.size(), 200);
    EXPECT_TRUE (p.lines[0].contains ("blok 1.00 ms"));
    EXPECT_TRUE (p.lines[199].contains ("blok 200.00 ms"));
}

TEST_F (DiagPanelTest, LoadBarsShowEachUnitsShareOfTheBlock)
{
    DiagPanel p (*engine, devices);
    const float shares[] = { 0.6f, 0.3f, 0.1f };
    for (int c = 0; c < 3; ++c)
        engine->channel (c).dspMicros.store ((float) (shares[c] * budgetMicros()));
    auto image = p.createComponentSnapshot (p.getLocalBounds(), true, 1.0f);
    vxtest::savePng (image, "diag-panel.png");

    // Eight channels and six buses: 14 rows of 16 px; the bar runs from 130 to 90 px before the end.
    const int barX = 12 + 130, barW = 616 - 130 - 90;
    const juce::Colour expected[] = { Col::red, Col::amber, Col::green };
    for (int c = 0; c < 3; ++c)
    {
        // The middle of the channel's 16 px row, for example 144 + 16 + 8 = 168 for the second
        // channel.
        const int y = 144 + 16 * c + 8;
        EXPECT_EQ (image.getPixelAt (barX + 2, y), expected[c]) << c;
        // Sampling 2 px either side of the expected end tolerates rounding. With a 396 px bar, a
        // share of 0.6 ends at 237, so 235 is coloured and 239 is background.
        EXPECT_EQ (image.getPixelAt (barX + (int) (shares[c] * barW) - 2, y), expected[c]) << c;
        EXPECT_EQ (image.getPixelAt (barX + (int) (shares[c] * barW) + 2, y), Col::panel3) << c;
    }
    EXPECT_EQ (image.getPixelAt (barX + 2, 144 + 16 * 13 + 8), Col::panel3) << "the last bus has its row";

    // 32 channels: 38 units at the 10 px minimum; 24 fit, the rest are not drawn.
    while (engine->addChannel() >= 0) {}
    ASSERT_EQ (engine->numChannels.load(), 32);
    image = p.createComponentSnapshot (p.getLocalBounds(), true, 1.0f);
    // Sharing the 248 px area among 38 units would give about 6.5 px each, hence the minimum
    // height. Row index 23 ends at 240 px; another row would need 250.
    EXPECT_EQ (image.getPixelAt (barX + 2, 144 + 10 * 23 + 5), Col::panel3) << "unit 24 is drawn";
    EXPECT_EQ (image.getPixelAt (barX + 2, 144 + 10 * 24 + 5), Col::panel) << "unit 25 is not";
}

TEST_F (DiagPanelTest, SwitchesStartTheHelpersAndStoreTheirParameters)
{
    // Both parameters are set before the panel is built, because its switches take their first
    // state from the rack. One starts off and the other on, so the clicks cover both directions.
    engine->masterRack.setClamped (ms::multiCore, 0.0f);
    engine->masterRack.setClamped (ms::liveMode, 1.0f);
    auto* p = new DiagPanel (*engine, devices);
    ToolWindow window ("Diagnostics", p, [] {}, true);
    vxtest::pumpMessages();
    EXPECT_FALSE (p->multiCore.getToggleState());
    EXPECT_TRUE (p->liveMode.getToggleState());

    vxtest::PeerMouse mouse (window);
    mouse.click (mouse.centreOf (p->multiCore));
    EXPECT_FLOAT_EQ (engine->masterRack.get (ms::multiCore), 1.0f);
    EXPECT_GT (engine->jobPool.numWorkers(), 0);
    mouse.click (mouse.centreOf (p->liveMode));
    EXPECT_FLOAT_EQ (engine->masterRack.get (ms::liveMode), 0.0f);
    // One change per click; the direct rack writes above are not counted.
    EXPECT_EQ (changes, 2);
    p->timerCallback();
    EXPECT_TRUE (p->info.getText().contains ("helper multi-core: " + juce::String (engine->jobPool.numWorkers())));
}

TEST_F (DiagPanelTest, OnAJackServerTheTextNamesTheDevice)
{
    vxtest::JackServer server;
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not installed";
    devices.initialise (0, 0, nullptr, false);
    ASSERT_NE (vxtest::readyJackType (devices), nullptr);
    // An empty string means the device opened; otherwise the result is the error text.
    ASSERT_EQ (useDevice (devices, "JACK", "system", "system", 128), "");
    devices.addAudioCallback (engine.get());
    auto* p = new DiagPanel (*engine, devices);
    ToolWindow window ("Diagnostics", p, [] {}, true);
    vxtest::pumpFor (300);
    p->timerCallback();
    // With a device open, its line comes ahead of the counters; 128 / 48000 s gives the 2.67 ms.
    EXPECT_TRUE (p->info.getText().startsWith ("JACK  |  system  |  48.0 kHz, 128 smp (2.67 ms)\n")) << p->info.getText();
    p->repaint();
    vxtest::pumpMessages();
    vxtest::savePng (p->createComponentSnapshot (p->getLocalBounds(), true, 1.0f), "diag-panel-jack.png");
    devices.removeAudioCallback (engine.get());
    // The device manager belongs to the fixture and outlives the local server, so the device is
    // closed while the server is still running.
    devices.closeAudioDevice();
}
