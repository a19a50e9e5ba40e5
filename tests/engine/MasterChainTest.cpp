// Master chain and ducker, observed at the program output.
#include "EngineFixtures.h"

using namespace vx;
using namespace vxtest;

namespace
{
// Feeds known signals block by block into a console and compares the program output, and the gain
// readings the engine publishes, with values worked out by hand. The fixture puts the master on
// air and most tests share its console, while play() strings the left output of successive blocks
// into one signal. Ramps, envelopes and delays carry over from block to block, so tests run blocks
// to settle before they measure. Expected sample positions and block counts assume 256-sample
// blocks at 48 kHz.
constexpr int N = 256;

// A console on air whose program carries channel 0 (mono, device input 0) or a stereo pair.
struct Master : ::testing::Test
{
    Master() : con (N, 1) { con.e.masterRack.setClamped (ms::onAir, 1.0f); }
    MixerEngine& e() { return con.e; }
    auto& m() { return con.e.masterRack; }

    // Runs blocks with input 0 given per block; returns program left over all of them.
    std::vector<float> play (const std::vector<std::vector<float>>& blocks)
    {
        // Position i in the result is sample i of this call, but the console is not reset between
        // calls, so earlier audio can still shape the first samples.
        std::vector<float> out;
        for (const auto& b : blocks)
        {
            con.setInput (0, b);
            con.block();
            out.insert (out.end(), con.outs (0).begin(), con.outs (0).end());
        }
        return out;
    }
    // GoogleTest builds a new fixture for each test, so no console state passes from one test to
    // another.
    Console con;
};

std::vector<std::vector<float>> constantBlocks (float value, int count)
{
    return std::vector<std::vector<float>> ((size_t) count, std::vector<float> (N, value));
}
} // namespace

TEST (MasterLimiter, LookAheadIsOnePointFiveMilliseconds)
{
    // 0.0015 x 48000 = 72, and 44100 gives 66.15, expected as 66. At 4000 Hz the product is only
    // 6, yet 8 is expected, so a very low rate gets more than 1.5 ms.
    const std::pair<double, int> rates[] = { { 48000.0, 72 }, { 44100.0, 66 }, { 96000.0, 144 }, { 4000.0, 8 } };
    for (const auto& [rate, expected] : rates)
    {
        MixerEngine e;
        e.prepare (rate, 128);
        EXPECT_EQ (e.limiterLookahead(), expected) << rate;
    }
}

TEST_F (Master, LimiterDelaysByItsLookAheadUnlessLive)
{
    struct Case { bool limiter, live; int delay; };
    // Only limiter and live mode together remove the delay; switching the limiter off alone keeps
    // the 72 samples, so the program does not shift in time.
    const Case cases[] = { { false, false, 72 }, { true, false, 72 }, { true, true, 0 }, { false, true, 72 } };
    for (const auto& k : cases)
    {
        // A console per case keeps the delay line and ramps of one case out of the next.
        Console c (N, 1);
        c.e.masterRack.setClamped (ms::onAir, 1.0f);
        c.e.masterRack.setClamped (ms::limiterEnabled, k.limiter ? 1.0f : 0.0f);
        c.e.masterRack.setClamped (ms::liveMode, k.live ? 1.0f : 0.0f);
        c.block(); // the fader and ON AIR ramps settle on silence
        // A single non-zero sample marks time zero, so the index of the first audible output
        // sample is the delay itself. At 72 it still falls inside this 256-sample block.
        c.device.in[0][0] = 0.5f;
        c.block();
        SCOPED_TRACE (testing::Message() << "limiter " << k.limiter << " live " << k.live);
        const auto& o = c.outs (0);
        const auto at = std::find_if (o.begin(), o.end(), [] (float v) { return std::abs (v) > 1e-6f; }) - o.begin();
        EXPECT_EQ (at, k.delay);
        EXPECT_NEAR (o[(size_t) k.delay], 0.5f, 1e-6);
    }
}

TEST_F (Master, LeavingLiveModeDoesNotReplayOldAudio)
{
    m().setClamped (ms::liveMode, 0.0f);
    // Loads the look-ahead with a level that is easy to tell from the 0.1 played later.
    play (constantBlocks (0.9f, 4));
    m().setClamped (ms::liveMode, 1.0f);
    play (constantBlocks (0.1f, 4));
    m().setClamped (ms::liveMode, 0.0f);
    // One block is enough: stale 0.9 samples would come out within the first 72.
    const auto out = play (constantBlocks (0.1f, 1));
    for (float v : out)
        ASSERT_NEAR (v, 0.1f, 1e-6);
}

TEST_F (Master, LookAheadPeakNeverPassesTheCeilingAndIsMetEarly)
{
    m().setClamped (ms::liveMode, 0.0f);
    m().setClamped (ms::limiterCeiling, -0.8f);
    const float ceiling = std::pow (10.0f, -0.8f / 20.0f);
    auto blocks = constantBlocks (0.1f, 4);
    // The peak is sample 100 of the third block, 2 x 256 + 100 = 612 in the joined output, and
    // leaves the limiter at 612 + 72 = 684.
    const int peakAt = 2 * N + 100;
    blocks[2][100] = 2.0f * ceiling; // 6 dB over
    const auto out = play (blocks);
    for (float v : out)
        ASSERT_LE (std::abs (v), ceiling + 1e-6f);
    const size_t delayedPeak = (size_t) (peakAt + 72);
    EXPECT_NEAR (out[delayedPeak], ceiling, 0.05f);
    EXPECT_LT (out[delayedPeak - 10], 0.1f * 0.9f); // the gain was already coming down
    // Read after the fourth block, while the peak left during the third, so the reading must still
    // show the reduction by then.
    EXPECT_LT (e().masterLimiterGr.load(), -3.0f);
}

TEST_F (Master, CompressorFollowsItsSixDecibelKnee)
{
    m().setClamped (ms::compBussEnabled, 1.0f);
    m().setClamped (ms::compThreshold, -40.0f);
    m().setClamped (ms::compMakeup, 0.0f);
    struct Case { float ratio, inDb, grDb; };
    // With the threshold at -40 the knee runs from -43 to -37 dB. At -37 the input is 6 dB past
    // its lower edge, so ratio 2 gives -0.5 x 36 / 12 = -1.5 dB, the same as the straight line's
    // -0.5 x 3.
    const Case cases[] = {
        { 2.0f, -37.0f, -0.5f * 36.0f / 12.0f }, // inside the knee
        { 2.0f, -20.0f, -0.5f * 20.0f },         // above it
        { 1.0f, -20.0f, 0.0f },                  // ratio 1: never
        { 4.0f, -50.0f, 0.0f },                  // below the knee
    };
    for (const auto& k : cases)
    {
        m().setClamped (ms::compRatio, k.ratio);
        // 60 blocks last 0.32 s. The cases share one envelope, so this must also cover the fall
        // from -20 to -50 dB in the last case.
        const auto out = play (constantBlocks (std::pow (10.0f, k.inDb / 20.0f), 60));
        SCOPED_TRACE (testing::Message() << "ratio " << k.ratio << " at " << k.inDb);
        EXPECT_NEAR (e().masterCompGr.load(), k.grDb, 0.02f);
        EXPECT_NEAR (toDb (out.back()), k.inDb + k.grDb, 0.02f);
    }
}

TEST_F (Master, ImagerKeepsTheBassMonoAndWidensAbove)
{
    m().setClamped (ms::imagerEnabled, 1.0f);
    m().setClamped (ms::stereoWidth, 200.0f);
    m().setClamped (ms::bassMonoFreq, 110.0f);
    m().setClamped (ms::limiterCeiling, 0.0f);
    auto& c = e().channel (0);
    c.params.setClamped (ch::inputStereo, 1.0f);
    for (float hz : { 15.0f, 5000.0f })
    {
        std::vector<float> l, r;
        for (int b = 0; b < 100; ++b) // pure side signal: left = -right
        {
            // The sample offset b * N keeps the sine's phase continuous across blocks; a jump at
            // each edge would add other frequencies to the 15 Hz test.
            con.setInput (0, sine (N, 0.1f, hz, 48000.0, (long) b * N));
            con.setInput (1, con.device.in[0]);
            for (auto& v : con.device.in[1]) v = -v;
            con.block();
            // The first 90 blocks, 0.48 s, let the filters settle and are not measured.
            if (b >= 90)
            {
                l.insert (l.end(), con.outs (0).begin(), con.outs (0).end());
                r.insert (r.end(), con.outs (1).begin(), con.outs (1).end());
            }
        }
        std::vector<float> diff (l.size());
        for (size_t i = 0; i < l.size(); ++i)
            diff[i] = (l[i] - r[i]) * 0.5f;
        // The side (l - r) / 2 of an inverted pair is the left signal itself, so its RMS is the
        // sine's, 0.0707. A width of 200 % should double it.
        const float sideIn = 0.1f / std::sqrt (2.0f);
        SCOPED_TRACE (hz);
        if (hz < 100.0f)
            EXPECT_LT (rms (diff), 0.01f * sideIn);
        else
            EXPECT_NEAR (rms (diff) / sideIn, 2.0f, 0.05f);
    }
}

TEST_F (Master, FaderDimAndMonoAtTheEnd)
{
    con.fill (0, 0.4f);
    con.block();
    con.block();
    m().setClamped (ms::dim, 1.0f);
    con.block();
    // The gain falls from 1 to 0.1 in N equal steps and the first sample has already taken one:
    // 0.4 x 0.99648 = 0.3986.
    EXPECT_NEAR (con.out (0, 0), 0.4f * (1.0f - 0.9f / N), 1e-5); // -20 dB ramps in over the block
    EXPECT_NEAR (con.out (0, N - 1), 0.04f, 1e-6);

    // Mono sums the sides: an out-of-phase pair cancels, an in-phase one stays.
    e().channel (0).params.setClamped (ch::inputStereo, 1.0f);
    m().setClamped (ms::dim, 0.0f);
    m().setClamped (ms::mono, 1.0f);
    const auto s = sine (N, 0.4f, 1000.0f);
    auto negated = s;
    for (auto& v : negated) v = -v;
    con.setInput (0, s);
    con.setInput (1, negated);
    con.block();
    con.block();
    EXPECT_LT (rms (con.outs (0)), 1e-6f);
    EXPECT_EQ (con.outs (0), con.outs (1));
    con.setInput (1, s);
    con.block();
    EXPECT_NEAR (rms (con.outs (1)), 0.4f / std::sqrt (2.0f), 0.005f); // 10.7 cycles in the block
}

TEST_F (Master, DuckerLowersTargetsWhileTheKeyIsLoudAndLetsGoWhenTheKeyGoesAway)
{
    m().setClamped (ms::duckEnabled, 1.0f);
    m().setClamped (ms::duckAmount, 12.0f);
    m().setClamped (ms::duckThreshold, -40.0f);
    auto& voice = e().channel (0);
    auto& music = e().channel (1);
    neutralStrip (e(), music);
    music.params.setClamped (ch::inputCh, 1.0f);
    voice.params.setClamped (ch::duckKey, 1.0f);
    // The key is kept out of the program, so the output shows the ducked music alone.
    voice.params.setClamped (ch::outMaster, 0.0f);
    music.params.setClamped (ch::duckTarget, 1.0f);
    con.fill (0, 0.5f);
    con.fill (1, 0.5f);
    // About 1.07 s for the gain to settle; the key at 0.5 is -6 dB, far above the -40 dB
    // threshold.
    for (int b = 0; b < 200; ++b)
        con.block();
    EXPECT_NEAR (e().duckGainDb.load(), -12.0f, 0.01f);
    EXPECT_NEAR (con.out (0, N - 1), 0.5f * std::pow (10.0f, -12.0f / 20.0f), 1e-3);

    // The voice channel loses its input: the key is silence, the music comes back.
    voice.params.setClamped (ch::inputCh, -1.0f);
    for (int b = 0; b < 2000; ++b)
        con.block();
    EXPECT_GT (e().duckGainDb.load(), -0.01f);
    EXPECT_NEAR (con.out (0, N - 1), 0.5f, 1e-3);
}

TEST_F (Master, NonFiniteInsertOutputIsDroppedAndTheChainRecovers)
{
    m().setClamped (ms::liveMode, 0.0f);
    m().setClamped (ms::eqEnabled, 1.0f);
    m().setClamped (ms::compBussEnabled, 1.0f);
    bool poison = false;
    // The flag is captured by reference, so the test can spoil one left sample in a single chosen
    // block.
    auto& bad = putEffect (e().masterInserts[0], 13, [&poison] (float* l, float*, int n, auto...) {
        if (poison)
            l[n / 2] = std::numeric_limits<float>::quiet_NaN();
    });
    float memory = 0.0f; // the second insert keeps a state that a NaN would spoil for good
    auto& after = putEffect (e().masterInserts[1], 13, [&memory] (float* l, float* r, int n, auto...) {
        for (int i = 0; i < n; ++i)
        {
            // A NaN in memory would feed back into every later sample; only onReset can clear it.
            memory = 0.5f * memory + 0.5f * l[i];
            l[i] = memory;
            r[i] = memory;
        }
    });
    after.onReset = [&memory] { memory = 0.0f; };

    con.fill (0, 0.2f);
    for (int b = 0; b < 4; ++b)
        con.block();
    const float settled = con.out (0, N - 1);
    poison = true;
    con.block();
    poison = false;
    // One bad block counts once, yet both inserts are reset, including the one after the source.
    EXPECT_EQ (e().nanResetCount.load(), 1);
    EXPECT_EQ (bad.resets, 1);
    EXPECT_EQ (after.resets, 1);
    for (int b = 0; b < 4; ++b)
    {
        con.block();
        for (float v : con.outs (0))
            ASSERT_TRUE (std::isfinite (v));
    }
    EXPECT_NEAR (con.out (0, N - 1), settled, 1e-3);
    // Checked directly, since a recursive envelope that took in a NaN would keep it.
    EXPECT_TRUE (std::isfinite (e().masterCompEnvDb));
}
