// Stage A of the channel strip.
#include "EngineFixtures.h"

using namespace vx;
using namespace vxtest;

namespace
{
// Sets both the block length and the length of the gain ramp, so the expected ramp values below
// are written in terms of it.
constexpr int N = 512;

// GoogleTest builds a new fixture for every TEST_F, so filters, envelopes and delay lines start
// fresh in each test. Table tests that need the same fresh start for each row build their own
// engine inside the loop.
struct InputStage : ::testing::Test
{
    InputStage()
    {
        e.prepare (48000.0, N);
        neutralStrip (e, c());
    }
    MixerEngine::Channel& c() { return e.channel (0); }
    MixerEngine e;
};
} // namespace

TEST_F (InputStage, GainRampsOverOneBlockAndPolarityInverts)
{
    const std::vector<float> ones (N, 1.0f);
    // Lets the gain settle at 1 first, so that the ramp of the next block has a known start.
    runStageA (e, c(), ones);
    c().params.setClamped (ch::gain, 6.0f);
    runStageA (e, c(), ones);
    const float g = std::pow (10.0f, 6.0f / 20.0f);
    // The ramp has already moved one step at the first sample: 1 + 0.9953 / 512 = 1.0019. It lands
    // on the full gain at the last one.
    EXPECT_NEAR (leftOut (c(), N)[0], 1.0f + (g - 1.0f) / N, 1e-5);
    EXPECT_NEAR (leftOut (c(), N)[N - 1], 1.9953f, 1e-4);

    c().params.setClamped (ch::gain, 0.0f);
    c().params.setClamped (ch::polarity, 1.0f);
    const std::vector<float> half (N, 0.5f);
    // The gain runs from +1.9953 to -1 within this block, so the first sample is still positive,
    // about 0.99. Switching the sign at once would make it negative and click.
    runStageA (e, c(), half); // ramps through zero
    EXPECT_GT (leftOut (c(), N)[0], 0.0f);
    // The ramp is over, so the whole second block must sit at exactly -1 times the input.
    runStageA (e, c(), half);
    for (float v : leftOut (c(), N))
        ASSERT_FLOAT_EQ (v, -0.5f);
}

TEST_F (InputStage, DefaultDriveColoursInputChannelsButNotBuses)
{
    e.masterRack.setClamped (ms::warmVintageAnalogDrive, 45.0f);
    const std::vector<float> x (N, 0.5f);
    runStageA (e, c(), x);

    // norm is the slope of tanh (2.2x + 0.18) at x = 0 and tb its value there. Subtracting one and
    // dividing by the other leaves small signals at unity gain without an offset. For 0.5 the
    // shaped value is 0.3185, and mixed in at w it gives about 0.4735.
    const double tb = std::tanh (0.18), norm = (1.0 - tb * tb) * 2.2, w = 0.14625;
    const double expected = 0.5 * (1.0 - w) + w * (std::tanh (2.2 * 0.5 + 0.18) - tb) / norm;
    EXPECT_NEAR (leftOut (c(), N)[N - 1], expected, 1e-5);
    EXPECT_GT (std::abs (expected - 0.5), 0.01); // the curve is really there

    auto& bus = e.bus (0);
    runStageA (e, bus, x, x);
    EXPECT_FLOAT_EQ (leftOut (bus, N)[N - 1], 0.5f);
    EXPECT_FLOAT_EQ (rightOut (bus, N)[N - 1], 0.5f);
}

TEST_F (InputStage, MonoSourceStaysMonoUnlessAStereoInsertRan)
{
    // Width scales the side signal around the mid. With left 1 and right 0.5 the mid is 0.75 and
    // the side 0.25, so 200 % gives 1.25 and 0.25, and 0 % gives 0.75 on both. The flag stays true
    // in that last row: it tells that a stereo insert ran, not that the two sides differ.
    struct Case { int type; float width; float left, right; bool stereo; };
    // The slot's effect halves the right channel: a real stereo difference.
    const Case cases[] = {
        { 0, 200.0f, 1.0f, 1.0f, false },    // no slot: width is skipped
        { 13, 200.0f, 0.75f, 0.75f, false }, // compressor: averaged back to mono
        { 45, 100.0f, 1.0f, 0.5f, true },    // chorus makes it stereo
        { 45, 200.0f, 1.25f, 0.25f, true },  // ... and width applies
        { 45, 0.0f, 0.75f, 0.75f, true },
    };
    for (const auto& k : cases)
    {
        MixerEngine eng;
        eng.prepare (48000.0, N);
        auto& ch0 = eng.channel (0);
        neutralStrip (eng, ch0);
        ch0.params.setClamped (ch::width, k.width);
        if (k.type != 0)
            putEffect (ch0.inserts[2], k.type, [] (float*, float* r, int n, auto...) {
                for (int i = 0; i < n; ++i) r[i] *= 0.5f;
            });
        runStageA (eng, ch0, std::vector<float> (N, 1.0f));
        SCOPED_TRACE (testing::Message() << "type " << k.type << " width " << k.width);
        EXPECT_FLOAT_EQ (leftOut (ch0, N)[N - 1], k.left);
        EXPECT_FLOAT_EQ (rightOut (ch0, N)[N - 1], k.right);
        EXPECT_EQ (ch0.stereo.load(), k.stereo);
    }
}

TEST_F (InputStage, NonFiniteSampleAnywhereClearsTheBlockAndTheStateRecovers)
{
    // Every kind of state the bad sample can reach: filters, EQ, dynamics, built-in and
    // object inserts.
    auto& p = c().params;
    p.setClamped (ch::hpf, 1.0f);
    p.setClamped (ch::eqEnabled, 1.0f);
    p.setClamped (ch::eqMid, 6.0f);
    p.setClamped (ch::compEnabled, 1.0f);
    p.setClamped (ch::gateEnabled, 1.0f);
    p.setClamped (ch::deessEnabled, 1.0f);
    e.setInsertType (c().inserts[0], 3, true); // exciter: a filter inside
    e.setInsertType (c().inserts[1], 4, true); // doubler: delay lines
    float memory = 0.0f; // a state that a NaN poisons for good unless reset
    // The effect is a one-pole filter with unity gain at DC. Half of the old state goes into each
    // new one, so a single NaN or infinity never decays. The lambda holds memory by reference, so
    // memory has to outlive the runs.
    auto& fx = putEffect (c().inserts[2], 13, [&memory] (float* l, float* r, int n, auto...) {
        for (int i = 0; i < n; ++i)
        {
            memory = 0.5f * memory + l[i];
            l[i] = r[i] = memory * 0.5f;
        }
    });
    // Only this hook can clear memory, which lives outside the engine. Without it the state would
    // stay NaN in every later block.
    fx.onReset = [&memory] { memory = 0.0f; };

    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() };
    // First, middle and last sample: a check that looked at only part of the block would miss one
    // of them.
    const int positions[] = { 0, N / 2, N - 1 };
    int expectedResets = 0;
    for (float value : bad)
        for (int pos : positions)
        {
            auto x = sine (N, 0.3f, 1000.0f);
            // A clean block first, so that filters and envelopes hold live state when the bad
            // sample arrives.
            runStageA (e, c(), x);
            x[(size_t) pos] = value;
            runStageA (e, c(), x);
            // The engine is shared by all rounds, so the count adds up: 2 values times 3 positions
            // make 6 resets, one for each bad block.
            ++expectedResets;
            SCOPED_TRACE (testing::Message() << "bad sample at " << pos);
            EXPECT_EQ (e.nanResetCount.load(), expectedResets);
            // The good samples ahead of the bad one must go as well: with the bad sample at 511,
            // the 511 before it are also zero.
            for (float v : leftOut (c(), N))
                ASSERT_EQ (v, 0.0f);

            runStageA (e, c(), sine (N, 0.3f, 1000.0f));
            const auto out = leftOut (c(), N);
            for (float v : out)
                ASSERT_TRUE (std::isfinite (v));
            // Silence would pass the finite check too, hence a floor on the level. The input
            // itself has an RMS of about 0.21.
            EXPECT_GT (rms (out), 0.01f); // sound again at once
        }
    EXPECT_EQ (fx.resets, expectedResets);
    // Envelopes feed back into themselves, so they are read directly rather than judged by the
    // output alone.
    EXPECT_TRUE (std::isfinite (c().compEnvDb));
    EXPECT_TRUE (std::isfinite (c().gateEnv));
}

TEST_F (InputStage, DelayCompensationFillsUpToTheLongestChain)
{
    // The expected delay is target minus own latency, held between 0 and 16382: 1024 - 256 = 768,
    // 20000 is cut to 16382, and 1024 - 2000 becomes 0. Bypass forces 0.
    struct Case { int ownLatency, target; bool bypass; int expected; };
    const Case cases[] = {
        { 256, 1024, false, 768 },
        { 256, 1024, true, 0 },
        { 0, 20000, false, 16382 },
        { 2000, 1024, false, 0 },
    };
    for (const auto& k : cases)
    {
        MixerEngine eng;
        eng.prepare (48000.0, N);
        auto& ch0 = eng.channel (0);
        neutralStrip (eng, ch0);
        // The slot only reports its latency and does not delay the signal, so the impulse shows
        // the compensation alone.
        putEffect (ch0.inserts[0], 13, {}, k.ownLatency);
        ch0.params.setClamped (ch::pdcBypass, k.bypass ? 1.0f : 0.0f);
        eng.pdcTarget = k.target;

        std::vector<float> impulse (N, 0.0f), out;
        impulse[0] = 1.0f;
        runStageA (eng, ch0, impulse);
        // Each round keeps the output of the previous run before it starts the next, so the block
        // with the impulse is out[0..511]. Three blocks give 1536 samples, and a delay of 768
        // shows up in the second one.
        for (int b = 0; b < 3; ++b)
        {
            const auto block = leftOut (ch0, N);
            out.insert (out.end(), block.begin(), block.end());
            runStageA (eng, ch0, std::vector<float> (N, 0.0f));
        }
        SCOPED_TRACE (testing::Message() << "latency " << k.ownLatency << " target " << k.target);
        EXPECT_EQ (ch0.pdcDelay.load(), k.expected);
        // 16382 lies beyond the collected samples, so for that row only the stored delay is
        // checked.
        if (k.expected < (int) out.size())
        {
            EXPECT_FLOAT_EQ (out[(size_t) k.expected], 1.0f);
        }
    }
    // Buses are never delayed.
    MixerEngine eng;
    eng.pdcTarget = 1024;
    runStageA (eng, eng.bus (0), std::vector<float> (N, 0.1f), std::vector<float> (N, 0.1f));
    EXPECT_EQ (eng.bus (0).pdcDelay.load(), 0);
}

TEST_F (InputStage, CompensationThatSwitchesOnDelaysRecentAudioNotOldAudio)
{
    putEffect (c().inserts[0], 13, {}, 256);
    auto blocks = [&] (float level, int count) {
        for (int b = 0; b < count; ++b)
            runStageA (e, c(), std::vector<float> (N, level));
    };
    e.pdcTarget = 1024; // delay 768
    // 40 blocks are 20480 samples, more than the longest delay of 16382, so nothing but 1.0 is
    // left within reach of the line.
    blocks (1.0f, 40);
    e.pdcTarget = 256;  // no delay for longer than the line holds
    // Own latency and target are now equal, so the delay is 0. The line must keep recording all
    // the same.
    blocks (0.25f, 40);
    e.pdcTarget = 1024; // compensation back on
    runStageA (e, c(), std::vector<float> (N, 0.25f));
    // The block is read 768 samples back, in audio that came in while the delay was 0. A line that
    // had stopped recording would give out the old 1.0 here.
    for (float v : leftOut (c(), N))
        ASSERT_FLOAT_EQ (v, 0.25f);
}

TEST_F (InputStage, SyncDelayCrossfadesOverTwentyMillisecondsAndQueuesChanges)
{
    long t = 0;
    auto rampBlock = [&] {
        std::vector<float> v (N);
        for (auto& x : v) x = (float) ++t; // each sample tells its own time
        runStageA (e, c(), v);
        return leftOut (c(), N);
    };
    // 10 ms at 48 kHz are 480 samples. The fade takes 960 samples, so the two blocks (1024
    // samples) that follow complete it.
    c().params.setClamped (ch::syncDelay, 10.0f);
    rampBlock();
    rampBlock();
    EXPECT_EQ (c().syncDelaySamples.load(), 480);
    auto out = rampBlock();
    EXPECT_FLOAT_EQ (out[N - 1], (float) (t - 480));

    c().params.setClamped (ch::syncDelay, 20.0f);
    out = rampBlock();
    EXPECT_EQ (c().syncDelaySamples.load(), 960);
    const long start = t - N + 1; // time of the block's first sample
    // Sample k of the fade mixes the old and new delay with f = (960 - k) / 960.
    for (int k : { 0, 100, 400 })
    {
        // At k = 100, f is 0.896 and the mean delay 430 + 100 = 530 samples, so the output reads
        // 1637 - 530 = 1107.
        const float f = (float) (960 - k) / 960.0f;
        EXPECT_NEAR (out[(size_t) k], f * (float) (start + k - 480) + (1.0f - f) * (float) (start + k - 960), 0.01f);
    }

    // 512 of the 960 fade samples are done, so the fade ends inside the next block. The new delay
    // is taken up only by the block after that.
    c().params.setClamped (ch::syncDelay, 30.0f); // waits for the running fade
    rampBlock();
    EXPECT_EQ (c().syncDelaySamples.load(), 960);
    out = rampBlock();
    EXPECT_EQ (c().syncDelaySamples.load(), 1440);
}

TEST_F (InputStage, GateHoldsItsStateInsideTheHysteresis)
{
    auto& p = c().params;
    p.setClamped (ch::gateEnabled, 1.0f);
    p.setClamped (ch::gateThreshold, -50.0f);
    p.setClamped (ch::gateRange, 90.0f);
    p.setClamped (ch::gateHold, 0.0f);
    p.setClamped (ch::gateRelease, 10.0f);
    // 4096 samples are about 85 ms, long enough for the 10 ms release to finish before the last
    // sample is read.
    auto level = [] (float db) { return std::vector<float> (N * 8, std::pow (10.0f, db / 20.0f)); };

    struct Step { float db; bool open; };
    // The order matters, as one gate runs through all steps. -52 dB appears twice: it lies below
    // the opening threshold yet above the closing one, so the gate stays open after -40 and closed
    // after -90.
    const Step steps[] = { { -40, true }, { -52, true }, { -90, false }, { -52, false }, { -45, true } };
    for (const auto& s : steps)
    {
        runStageA (e, c(), level (s.db));
        SCOPED_TRACE (s.db);
        EXPECT_EQ (c().gateOpen.load(), s.open);
        const float last = leftOut (c(), N * 8).back();
        if (s.open)
            EXPECT_NEAR (last, std::pow (10.0f, s.db / 20.0f), 1e-5);
        else
            EXPECT_LT (std::abs (last), 1e-6f);
    }
}

TEST_F (InputStage, CompressorSettlesOnItsSoftKneeCurve)
{
    auto& p = c().params;
    p.setClamped (ch::compEnabled, 1.0f);
    p.setClamped (ch::compThreshold, -20.0f);
    p.setClamped (ch::compRatio, 3.0f);
    p.setClamped (ch::compMakeup, 3.0f);
    const float slope = 1.0f / 3.0f - 1.0f;
    struct Case { float inDb, grDb; };
    // 10 dB over the threshold gives the full slope, -6.67 dB. Exactly on it, 4 / 8 is what a
    // quadratic knee 4 dB wide gives at its centre, so -0.33 dB. At -30 the signal is below the
    // knee.
    const Case cases[] = { { -10.0f, slope * 10.0f }, { -20.0f, slope * 4.0f / 8.0f }, { -30.0f, 0.0f } };
    for (const auto& k : cases)
    {
        const std::vector<float> x (N, std::pow (10.0f, k.inDb / 20.0f));
        // 100 blocks are about a second, enough for the envelope to leave the level of the
        // previous case.
        for (int b = 0; b < 100; ++b)
            runStageA (e, c(), x);
        SCOPED_TRACE (k.inDb);
        EXPECT_NEAR (c().compGr.load(), k.grDb, 0.01f);
        EXPECT_NEAR (toDb (leftOut (c(), N).back()), k.inDb + k.grDb + 3.0f, 0.01f);
    }
}

TEST_F (InputStage, DeEsserTurnsDownOnlyTheHighBand)
{
    auto& p = c().params;
    p.setClamped (ch::deessEnabled, 1.0f);
    p.setClamped (ch::deessThreshold, -40.0f);
    p.setClamped (ch::deessRange, 8.0f);
    // Returns the output level relative to the input sine, so 1 means untouched. The running
    // offset keeps the sine continuous; restarting it in every block would add clicks with
    // high-frequency content.
    auto settle = [&] (float hz) {
        long offset = 0;
        for (int b = 0; b < 40; ++b, offset += N)
            runStageA (e, c(), sine (N, 0.5f, hz, 48000.0, offset));
        return rms (leftOut (c(), N)) / (0.5f / std::sqrt (2.0f));
    };
    EXPECT_LT (toDb (settle (10000.0f)), -2.0f);
    EXPECT_FLOAT_EQ (c().deessGr.load(), -8.0f); // the reduction is held to its range
    // One block holds only 1.07 cycles of 100 Hz, so its RMS can be off by about 0.27 dB even
    // without any reduction. The bound leaves room for that.
    EXPECT_GT (toDb (settle (100.0f)), -0.5f);
    EXPECT_FLOAT_EQ (c().deessGr.load(), 0.0f);
}

TEST_F (InputStage, LostInputLeavesSilenceForDuckerKeyAndSidechains)
{
    runStageA (e, c(), std::vector<float> (N, 0.5f));
    e.stageB (c(), N, false, true);
    EXPECT_FLOAT_EQ (c().keyPeak, 0.5f);
    EXPECT_FLOAT_EQ (c().keyBuffer.getSample (0, 10), 0.5f);

    // A null pointer stands for a lost input. The stages are called by hand here because runStageA
    // takes its input as a vector.
    c().inL = nullptr;
    e.stageA (c(), N, e.threads[0]);
    e.stageB (c(), N, false, true);
    EXPECT_FALSE (c().hasInput.load());
    // Stage B must rewrite the key even without input. Otherwise the 0.5 of the last good block
    // would go on driving whatever listens to it.
    EXPECT_EQ (c().keyPeak, 0.0f);
    EXPECT_EQ (c().inputRms.load(), 0.0f);
    for (int i = 0; i < N; ++i)
        ASSERT_EQ (c().keyBuffer.getSample (0, i), 0.0f);
}
