// The player panel in a real tool window: clicks through the window system's peer arm the
// retrospective buffer and save a take of the tone the engine's callback ran; then, on a private
// JACK server, PLAY runs the take in real time through the master.
#include "console/ChannelStripFixture.h"
#include "engine/Device.h"
#include "panels/PlayerFixture.h"
#include "panels/ToolWindow.h"
#include "support/ImageInk.h"
#include "support/JackServer.h"
#include "ui/Palette.h"

#include <cmath>

using namespace vx;

namespace
{
struct PlayerRealRun : vxtest::PlayerFixture
{
    std::unique_ptr<ToolWindow> window;
    double phase = 0.0;

    PlayerPanel& openWindow()
    {
        panel = nullptr;
        auto* p = new PlayerPanel (*engine);
        window = std::make_unique<ToolWindow> ("Player & Retrospective Record", p, [] {}, false);
        vxtest::pumpMessages();
        return *p;
    }
    ~PlayerRealRun() override
    {
        window.reset();
    }
    PlayerPanel& shown() { return *dynamic_cast<PlayerPanel*> (window->getContentComponent()); }

    // A click in the middle of a control, through the peer of the window's content.
    void click (juce::Component& c)
    {
        vxtest::PeerMouse mouse (*window);
        mouse.click (mouse.centreOf (c));
    }

    // `seconds` of a 1 kHz tone of peak 0.5 on device input 0, through the callback.
    void runTone (double seconds)
    {
        std::vector<float> l (kBlock), r (kBlock), ol (kBlock), orr (kBlock);
        const int blocks = (int) (seconds * kRate / kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                l[(size_t) i] = 0.5f * (float) std::sin (phase);
                phase += juce::MathConstants<double>::twoPi * 1000.0 / kRate;
            }
            const float* ins[] = { l.data(), r.data() };
            float* outs[] = { ol.data(), orr.data() };
            engine->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, kBlock, {});
        }
    }

    void shoot (const juce::String& name)
    {
        auto& p = shown();
        vxtest::savePng (p.createComponentSnapshot (p.getLocalBounds(), true, 2.0f), name);
    }
};
} // namespace

TEST_F (PlayerRealRun, ClicksArmTheBufferAndSaveATakeOfWhatRan)
{
    engine->masterRack.setClamped (ms::onAir, 1.0f);
    for (int i = 0; i < engine->numChannels.load(); ++i)
        engine->channel (i).params.setClamped (ch::inputCh, i == 0 ? 0.0f : -1.0f);
    engine->channel (0).params.setClamped (ch::fader, 0.0f);

    auto& p = openWindow();
    EXPECT_EQ (window->getContentComponent()->getWidth(), 560);
    EXPECT_EQ (window->getContentComponent()->getHeight(), 510);

    click (p.retroButton);
    ASSERT_TRUE (engine->retro.isEnabled());
    EXPECT_TRUE (p.retroButton.getToggleState());
    runTone (20.0);

    click (p.save1Button);
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return p.retroStatus.getText().startsWith ("Tersimpan: "); }, 10000));
    ASSERT_EQ (p.rows.size(), 1);
    EXPECT_EQ (p.list.getSelectedRow(), 0);
    EXPECT_EQ (engine->playerFile, p.rows[0]);
    p.timerCallback();
    EXPECT_EQ (p.timeLabel.getText(), "0:00 / 0:19");

    // The take holds the tone: its level is the master's.
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (p.rows[0]), true));
    ASSERT_NE (reader, nullptr);
    juce::Range<float> levels[2];
    reader->readMaxLevels (reader->lengthInSamples / 2, 48000, levels, 2);
    EXPECT_GT (levels[0].getEnd(), 0.1f);

    p.repaint();
    vxtest::pumpMessages();
    shoot ("player-take.png");
    const auto image = p.createComponentSnapshot (p.getLocalBounds(), true, 1.0f);
    EXPECT_TRUE (vxtest::hasInk (image, p.list.getBounds().withHeight (22), Col::panel2, 0.3f)) << "the take's row is drawn";
}

TEST_F (PlayerRealRun, OnAJackServerPlayRunsTheTakeInRealTimeThroughTheMaster)
{
    vxtest::JackServer jack;
    if (! jack.isRunning())
        GTEST_SKIP() << "jackd is not installed";

    const auto take = writeTone (folder.getChildFile ("Retro take.wav"), 4.0, 0.5f);
    engine->masterRack.setClamped (ms::onAir, 1.0f);
    for (int i = 0; i < engine->numChannels.load(); ++i)
        engine->channel (i).params.setClamped (ch::inputCh, -1.0f);

    juce::AudioDeviceManager manager;
    manager.initialise (0, 0, nullptr, false);
    ASSERT_NE (vxtest::readyJackType (manager), nullptr);
    manager.addAudioCallback (engine.get());
    useDevice (manager, "JACK", "system", "system", 128);
    ASSERT_NE (manager.getCurrentAudioDevice(), nullptr);

    auto& p = openWindow();
    p.selectedRowsChanged (0);
    ASSERT_EQ (engine->playerFile, take);
    click (p.playButton);
    ASSERT_TRUE (engine->player.isPlaying());

    // Real time: after about 1.5 s the time line has moved one second and the master reads
    // the take's level.
    float peak = 0.0f;
    const auto start = juce::Time::getMillisecondCounterHiRes();
    vxtest::pumpUntil ([&] {
        peak = std::max (peak, engine->masterMeter[0].load());
        return juce::Time::getMillisecondCounterHiRes() - start > 1500.0;
    }, 3000);
    p.timerCallback();
    EXPECT_EQ (p.timeLabel.getText(), "0:01 / 0:04");
    EXPECT_EQ (p.playButton.getButtonText(), "PAUSE");
    EXPECT_GT (peak, 0.25f);
    EXPECT_LT (peak, 0.8f);

    click (p.playButton);
    EXPECT_FALSE (engine->player.isPlaying());
    manager.removeAudioCallback (engine.get());
    manager.closeAudioDevice();
}
