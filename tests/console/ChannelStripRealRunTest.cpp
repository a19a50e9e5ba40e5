// Strips on a prepared engine whose audio callback runs: the meters show what went through,
// and five kinds of strip side by side are painted into a picture for people to look at.
#include "console/ChannelStripFixture.h"
#include "support/ImageInk.h"
#include "ui/Look.h"

#include <cmath>

using namespace vx;

namespace
{
// Calls the audio callback from the test thread, with no device, so each test decides how many
// blocks pass between two meter readings.
struct RealRunTest : vxtest::StripFixture
{
    static constexpr int kBlock = 256;
    std::vector<float> inL = std::vector<float> (kBlock), inR = std::vector<float> (kBlock);
    std::vector<float> outL = std::vector<float> (kBlock), outR = std::vector<float> (kBlock);
    // Carried from block to block: a cycle of 1 kHz has 48 samples, so a block of 256 ends a third
    // of the way into one. Restarting at 0 would put a jump at each block edge.
    double phase = 0.0;

    RealRunTest()
    {
        engine->prepare (48000.0, kBlock);
        engine->masterRack.setClamped (ms::onAir, 1.0f);
        // The eight channels are first set to input -1 and then channel 0 alone to input 0, so
        // that the sine reaches the meters by a single path.
        for (int i = 0; i < 8; ++i)
            engine->channel (i).params.setClamped (ch::inputCh, -1.0f);
        auto& c = engine->channel (0);
        c.params.setClamped (ch::inputCh, 0.0f);
        c.params.setClamped (ch::fader, 0.0f);
        c.params.setClamped (ch::gain, 0.0f);
    }

    // Blocks of a 1 kHz sine of the given peak on device input 0 through the callback.
    void runSine (float peak, int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                inL[(size_t) i] = peak * (float) std::sin (phase);
                phase += juce::MathConstants<double>::twoPi * 1000.0 / 48000.0;
            }
            const float* ins[] = { inL.data(), inR.data() };
            float* outs[] = { outL.data(), outR.data() };
            engine->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, kBlock, {});
        }
    }
};

// A clear difference from the background in these shots.
constexpr float kInk = 0.3f;
} // namespace

TEST_F (RealRunTest, MetersShowTheSineThatTheCallbackRan)
{
    auto s = strip (0);
    // 40 blocks of 256 samples are about 213 ms at 48 kHz.
    runSine (0.5f, 40);
    s->updateMeters (0.033f, 0.0f, true);

    const float peakDb = s->peakHoldDb;
    // A peak of 0.5 is about -6 dB. The bounds leave 6 dB on either side, since the strip's stages
    // may change the level a little and the exact value is not the point here.
    EXPECT_GT (peakDb, -12.0f);
    EXPECT_LT (peakDb, 0.0f);
    EXPECT_EQ (s->peakLabel.getText(), juce::String (peakDb, 1));
    EXPECT_GT (s->levelBar.value, 0.75f);
    EXPECT_GT (s->vu->needle, 0.0f);
    EXPECT_TRUE (s->latencyLabel.getText().startsWith ("LAT "));
    EXPECT_FLOAT_EQ (engine->channel (0).postFaderPeak.load(), 0.0f) << "the reading took the peak";

    // Silence: the bar falls smoothly, the hold keeps the peak until its time is up.
    std::fill (inL.begin(), inL.end(), 0.0f);
    const float bar = s->levelBar.value;
    // The callback is called directly because runSine would fill inL with the sine again. inR has
    // been silent from the start.
    for (int b = 0; b < 40; ++b)
    {
        const float* ins[] = { inL.data(), inR.data() };
        float* outs[] = { outL.data(), outR.data() };
        engine->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, kBlock, {});
    }
    // One tick of 0.033 s follows 213 ms of silence. The bar may lose less than a fifth of its
    // height in it, so it must not jump down to the new peak.
    s->updateMeters (0.033f, 0.0f, true);
    EXPECT_LT (s->levelBar.value, bar);
    EXPECT_GT (s->levelBar.value, 0.8f * bar);
    EXPECT_FLOAT_EQ (s->peakHoldDb, peakDb);
}

TEST_F (RealRunTest, FiveKindsOfStripSideBySide)
{
    ASSERT_TRUE (mono (10.0f).getTypefaceName().isNotEmpty()) << "no font: text would paint nothing";
    ChannelStrip::rackOpen = { true, true, false, false };

    auto& mic = engine->channel (0);
    mic.type = "mic";
    mic.name = "VOX HOST";
    mic.params.setClamped (ch::compEnabled, 1.0f);
    mic.params.setClamped (ch::gateEnabled, 1.0f);
    auto& loop = engine->channel (1);
    loop.type = "loopback";
    loop.name = "MUSIC";
    loop.params.setClamped (ch::sendDest (0), 1.0f);
    loop.params.setClamped (ch::sendLevel (0), 40.0f);
    // Destination 7 is the MON entry, whose box id is 8.
    loop.params.setClamped (ch::sendDest (1), 7.0f);
    loop.params.setClamped (ch::sendLevel (1), 75.0f);
    loop.params.setClamped (ch::sendPre (1), 1.0f);
    auto& keys = engine->channel (2);
    keys.name = "KEYS";
    keys.color = "#2bb673";
    keys.params.setClamped (ch::outGrpA, 1.0f);
    keys.params.setClamped (ch::directOut, 2.0f);
    // Type 30 has an editor and type 2 an amount bar, so the picture shows both forms of an insert
    // row.
    engine->setInsertType (keys.inserts[0], 30, true);
    engine->setInsertType (keys.inserts[1], 2, true);
    keys.inserts[1].amount = 65.0f;

    juce::Component row;
    row.setOpaque (true);
    const int w = 160, h = 780;
    std::vector<std::unique_ptr<ChannelStrip>> strips;
    strips.push_back (strip (0));
    strips.push_back (strip (1));
    strips.push_back (strip (2));
    strips.push_back (strip (0, 0));
    strips.push_back (strip (0, 2));
    strips[2]->tab = "ins";
    strips[2]->buildTab();
    for (size_t i = 0; i < strips.size(); ++i)
    {
        row.addAndMakeVisible (*strips[i]);
        // The strips start at x = 6, 172, 338, 504 and 670, which makes the row 836 wide with a
        // margin of 6 on each side.
        strips[i]->setBounds (6 + (int) i * (w + 6), 6, w, h);
    }
    row.setSize (6 + (int) strips.size() * (w + 6), h + 12);

    struct Background : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (Col::bg); }
    } background;
    background.setBounds (row.getLocalBounds());
    row.addAndMakeVisible (background);
    // Added last, the background would cover the strips; it has to go behind them.
    background.toBack();

    vxtest::OnScreen window (row);
    // A third of a second of the timer's ticks, so that the needles settle.
    for (int tick = 0; tick < 10; ++tick)
    {
        // Six blocks are 1536 samples or 32 ms, about the 0.033 s that each tick tells the meters
        // has passed.
        runSine (0.35f, 6);
        // Set after the tick's audio and before the meters read it, so the picture shows 6 dB of
        // reduction whatever the compressor itself made of the sine.
        engine->channel (0).compGr = -6.0f;
        for (auto& s : strips)
            s->updateMeters (0.033f, 0.0f, true);
    }

    const auto image = row.createComponentSnapshot (row.getLocalBounds(), true, 2.0f);
    ASSERT_TRUE (vxtest::savePng (image, "channel-strips.png"));

    // Facts from the picture (2 pixels per point): the names, the DSP titles and the mic
    // strip's orange header.
    for (size_t i = 0; i < strips.size(); ++i)
    {
        // Positions are in points and the snapshot has 2 pixels per point, hence the factor 2.
        const auto origin = strips[i]->getPosition() * 2;
        EXPECT_TRUE (vxtest::hasInk (image, juce::Rectangle<int> (8, 212 * 2, 40, 20) + origin, Col::panel2, kInk)) << i;
        EXPECT_TRUE (vxtest::hasInk (image, juce::Rectangle<int> (40, 0, 100, 44) + origin, strips[i]->channelColour(), kInk)) << i;
    }
    // Pixel (4, 38) of the strip is near the left edge and low in the 44-pixel header, clear of
    // the area searched for the name above, so it should show plain header colour.
    EXPECT_TRUE (vxtest::near (vxtest::pixel (image, 6 * 2 + 4, 6 * 2 + 38), Col::orange, 6));
    EXPECT_TRUE (vxtest::hasInk (image, juce::Rectangle<int> (10, 23 * 2, 120, 40) + strips[0]->getPosition() * 2, Col::panel, kInk));
}
