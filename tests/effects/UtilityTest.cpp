// Behaviour of the analysis and utility inserts: tempo, VU, spectrum feed, utility, output
// router, test tone and lip-sync delay.
#include "SignalKit.h"
#include "effects/FxUtility.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

using namespace vxtest;

namespace
{
// Catalogue ids of the effects under test. The enum is unscoped so that its values convert to the
// int id that FxRig and the loop in the last test take.
enum { kSampleDelay = 35, kTestTone = 42, kUtility = 43, kRouter = 44, kTempo = 50, kVu = 51, kSpectrum = 52 };

// Each click is 64 samples of alternating sign, fading from 0.8 towards zero. At 120 BPM and 48
// kHz one starts every 24000 samples. The bound n - 64 keeps the last click inside the buffer. A
// bpm of 0 would make the period infinite and leave a single click, so the caller passes silence
// instead.
std::vector<float> clicks (double bpm, double rate, int n)
{
    std::vector<float> v ((size_t) n, 0.0f);
    const double period = 60.0 / bpm * rate;
    for (double t = 0.0; t < n - 64; t += period)
        for (int k = 0; k < 64; ++k)
            v[(size_t) t + (size_t) k] = (k % 2 == 0 ? 0.8f : -0.8f) * (1.0f - k / 64.0f);
    return v;
}

// Zero crossings per second over [from, to), as a frequency estimate.
double crossingFreq (const std::vector<float>& v, double rate, int from, int to)
{
    int crossings = 0;
    // Zero counts as positive, so a wave that lands exactly on zero is still counted once per
    // crossing.
    for (int i = from + 1; i < to; ++i)
        if ((v[(size_t) i - 1] < 0.0f) != (v[(size_t) i] < 0.0f))
            ++crossings;
    // Two crossings make one cycle, so the window length sets the resolution: one crossing more or
    // less is 0.5 Hz over a second, but 5 Hz over 4800 samples.
    return crossings / 2.0 / ((to - from) / rate);
}
} // namespace

//==============================================================================
TEST (TempoDetect, SilenceReadsZeroAndClickTracksReadTheirTempo)
{
    struct Case
    {
        double bpm;
        float expected, tolerance;
    };
    // 120 BPM is 46.9 frames of 512 samples: the best lag is 47 frames, 119.7 BPM.
    const Case cases[] = { { 0, 0.0f, 0.0f }, { 120, 119.7f, 1.0f }, { 100, 100.0f, 1.5f }, { 150, 150.0f, 2.5f } };
    for (const auto& c : cases)
    {
        FxRig rig (kTempo);
        const int n = 48000 * 8;
        auto l = c.bpm > 0 ? clicks (c.bpm, 48000.0, n) : std::vector<float> ((size_t) n, 0.0f);
        auto r = l;
        const auto in = l;
        rig.run (l, r, 480);
        EXPECT_NEAR (rig.readout(), c.expected, c.tolerance) << c.bpm << " BPM";
        EXPECT_EQ (l, in); // the audio is not touched
    }
}

TEST (TempoDetect, NoEstimateBeforeThreeSecondsOfSignal)
{
    FxRig rig (kTempo);
    // Exactly three seconds of a click track that does get a reading in the eight-second test
    // above, so the zero comes from the length and not from the signal.
    auto l = clicks (120, 48000.0, 48000 * 3), r = l;
    rig.run (l, r);
    EXPECT_EQ (rig.readout(), 0.0f);
}

//==============================================================================
TEST (VuMeter, FullScaleSineReadsZeroAndSilenceDecaysToTheFloor)
{
    FxRig rig (kVu);
    auto* vu = dynamic_cast<vx::FxVUMeter*> (rig.fx.get());
    ASSERT_NE (vu, nullptr);

    auto l = sine (1000.0, 48000.0, 96000, 1.0f), r = l;
    const auto in = l;
    rig.run (l, r);
    // The RMS of a full-scale sine is 3.01 dB below its peak. A reading of 0 means that the
    // meter's scale is set by the sine, so its peak and its VU value agree.
    EXPECT_NEAR (rig.readout(), 0.0f, 0.1f);
    EXPECT_NEAR (vu->peakDb.load(), 0.0f, 0.01f);
    EXPECT_EQ (l, in);

    // Value-initialised, so 30 seconds of silence. The needle only has to fall below -100 dB,
    // whereas the peak must stand exactly on its floor of -120.
    std::vector<float> quietL (48000 * 30), quietR (48000 * 30);
    rig.run (quietL, quietR, 4096);
    EXPECT_LT (rig.readout(), -100.0f);
    EXPECT_EQ (vu->peakDb.load(), -120.0f);

    // Out-of-phase channels cancel in the VU's mono sum, but not in the peak.
    FxRig anti (kVu);
    auto* vu2 = dynamic_cast<vx::FxVUMeter*> (anti.fx.get());
    auto al = sine (1000.0, 48000.0, 48000, 0.5f), ar = al;
    for (auto& x : ar)
        x = -x;
    anti.run (al, ar);
    EXPECT_LT (anti.readout(), -100.0f);
    // The peak is taken per channel: 0.5 is -6.02 dB, although the sum of the two channels is
    // zero.
    EXPECT_NEAR (vu2->peakDb.load(), -6.02f, 0.05f);
}

//==============================================================================
TEST (Spectrum, RingHoldsTheLast4096MonoSamplesInOrder)
{
    FxRig rig (kSpectrum);
    auto* sp = dynamic_cast<vx::FxSpectrum*> (rig.fx.get());
    ASSERT_NE (sp, nullptr);
    const int n = 5000;
    std::vector<float> l ((size_t) n), r ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // The mono mean of i and i + 2 is i + 1, so each stored value tells which sample it came
        // from. Integers of this size are exact in float, which allows exact comparison.
        l[(size_t) i] = (float) i;
        r[(size_t) i] = (float) i + 2.0f;
    }
    const auto in = l;
    rig.run (l, r, 333);
    EXPECT_EQ (l, in);
    const int w = sp->writeIndex.load();
    // writeIndex is the slot written next: 5000 % 4096 = 904. The newest sample is therefore in
    // slot 903, and adding 4095 below steps back by one without going negative.
    EXPECT_EQ (w, n % 4096);
    EXPECT_EQ (sp->ring[(w + 4095) % 4096].load(), (float) (n - 1) + 1.0f); // newest: (L + R) / 2
    // The display's copy: the latest 4096, oldest first.
    std::vector<float> latest (4096);
    sp->latest (latest.data());
    // The oldest sample still held is number 904, with the value 905. The copy therefore has to
    // start at the write index and wrap around the ring.
    for (int k = 0; k < 4096; ++k)
        ASSERT_EQ (latest[(size_t) k], (float) (n - 4096 + k) + 1.0f) << k;
}

//==============================================================================
TEST (Utility, GainPolaritySwapAndMonoInTheirOrder)
{
    struct Case
    {
        float gain, mono, swap, invL, invR;
        float outL, outR;
    };
    // Input L 0.5, R 0.25; polarity applies to the input channels, before the swap.
    const Case cases[] = {
        { 0, 0, 0, 0, 0, 0.5f, 0.25f },     { 0, 0, 1, 1, 0, 0.25f, -0.5f },     { 0, 0, 0, 0, 1, 0.5f, -0.25f },
        { 0, 1, 0, 0, 0, 0.375f, 0.375f },  { 6.0206f, 0, 0, 0, 0, 1.0f, 0.5f }, { 0, 1, 1, 1, 0, -0.125f, -0.125f },
        { -24, 0, 1, 0, 0, 0.25f * 0.0630957f, 0.5f * 0.0630957f },
    };
    // With L inverted and swapped, L becomes -0.5 and the swap gives 0.25 and -0.5. Adding mono
    // gives (-0.5 + 0.25) / 2 = -0.125 on both sides. The gain of 6.0206 dB is a factor of 2.
    for (const auto& c : cases)
    {
        FxRig rig (kUtility);
        const float p[] = { c.gain, c.mono, c.swap, c.invL, c.invR };
        // Slots 0 to 4 are gain, mono, swap, invert left and invert right. The order of the array
        // has to match the catalogue row.
        std::copy (std::begin (p), std::end (p), rig.params);
        std::vector<float> l (64, 0.5f), r (64, 0.25f);
        rig.run (l, r);
        EXPECT_NEAR (l[63], c.outL, 1e-5f) << c.gain << c.mono << c.swap << c.invL << c.invR;
        EXPECT_NEAR (r[63], c.outR, 1e-5f) << c.gain << c.mono << c.swap << c.invL << c.invR;
    }
}

//==============================================================================
TEST (OutputRouter, WritesItsPairAndMutesWhenAsked)
{
    struct Case
    {
        int busChannels;
        float output, after;
        bool written;
    };
    // Output k writes bus channels 2k and 2k + 1, so output 7 needs channels 14 and 15. A bus of
    // 16 is just enough; with 15 nothing is written, not even the left half of the pair. Outputs
    // -3 and 11 are clamped to 0 and 7.
    const Case cases[] = { { 32, 7, 0, true }, { 32, 7, 1, true }, { 15, 7, 0, false }, { 15, 7, 1, false },
                           { 16, 7, 0, true }, { 32, 0, 0, true },  { 32, -3, 0, true }, { 32, 11, 0, true } };
    for (const auto& c : cases)
    {
        FxRig rig (kRouter);
        juce::AudioBuffer<float> bus (c.busChannels, 8192);
        // clear also sets the buffer's cleared flag, which the check of hasBeenCleared further
        // down relies on.
        bus.clear();
        rig.ctx.router = &bus;
        rig.params[0] = c.output;
        rig.params[1] = -6.0206f; // LEVEL: half
        rig.params[2] = c.after;
        const int k = std::clamp ((int) c.output, 0, 7);

        std::vector<float> l (100, 0.8f), r (100, -0.4f);
        rig.fx->process (l.data(), r.data(), 100, rig.params, nullptr, nullptr, rig.ctx);

        const std::string what = "channels " + std::to_string (c.busChannels) + ", output " + std::to_string (c.output);
        for (int ch = 0; ch < c.busChannels; ++ch)
        {
            const float want = c.written && ch == 2 * k ? 0.4f : c.written && ch == 2 * k + 1 ? -0.2f : 0.0f;
            EXPECT_NEAR (bus.getSample (ch, 99), want, 1e-5f) << what << ", bus channel " << ch;
            EXPECT_EQ (bus.getSample (ch, 100), 0.0f) << what; // nothing past the block
        }
        // A router that cannot write must not even add zeros, because taking a write pointer would
        // already drop the flag.
        EXPECT_EQ (bus.hasBeenCleared(), ! c.written) << what;
        // Muting does not depend on the write: with 15 channels and after at 1 the channel still
        // goes silent.
        EXPECT_EQ (l[50], c.after >= 0.5f ? 0.0f : 0.8f) << what;
        EXPECT_EQ (r[50], c.after >= 0.5f ? 0.0f : -0.4f) << what;
    }
}

TEST (OutputRouter, SecondRouterAddsAndNullBusOnlyPasses)
{
    juce::AudioBuffer<float> bus (32, 8192);
    bus.clear();
    FxRig a (kRouter), b (kRouter);
    a.ctx.router = b.ctx.router = &bus;
    a.params[0] = b.params[0] = 2; // OUT 5-6
    std::vector<float> l (64, 0.25f), r (64, 0.5f);
    a.fx->process (l.data(), r.data(), 64, a.params, nullptr, nullptr, a.ctx);
    // The second router gets the same l and r, which works because the first one passes them on
    // unchanged. The bus then holds 0.25 + 0.25 on channel 4 and 0.5 + 0.5 on channel 5.
    b.fx->process (l.data(), r.data(), 64, b.params, nullptr, nullptr, b.ctx);
    EXPECT_FLOAT_EQ (bus.getSample (4, 10), 0.5f);
    EXPECT_FLOAT_EQ (bus.getSample (5, 10), 1.0f);

    FxRig none (kRouter);
    none.params[2] = 1; // Mute
    none.fx->process (l.data(), r.data(), 64, none.params, nullptr, nullptr, none.ctx);
    EXPECT_EQ (l[0], 0.0f);
    EXPECT_EQ (r[63], 0.0f);
}

//==============================================================================
TEST (TestTone, SinesReplaceTheInputAtTheirLevel)
{
    struct Case
    {
        float signal;
        double freq;
        float levelDb;
    };
    const Case cases[] = { { 0, 1000, -18 }, { 1, 440, 0 }, { 2, 100, -60 } };
    for (const auto& c : cases)
    {
        FxRig rig (kTestTone);
        rig.params[0] = c.signal;
        rig.params[1] = c.levelDb;
        // The two inputs are unlike and not zero, so equal outputs show that the tone replaces
        // them and is not added to them.
        std::vector<float> l (48000, 0.3f), r (48000, -0.7f);
        rig.run (l, r);
        EXPECT_EQ (l, r);
        const float peak = *std::max_element (l.begin(), l.end());
        // The tolerance is 0.3 % of the level, since the samples may miss the exact crest. At -60
        // dB that is 0.001 within 0.000003.
        EXPECT_NEAR (peak, std::pow (10.0f, c.levelDb / 20.0f), 3e-3f * std::pow (10.0f, c.levelDb / 20.0f));
        EXPECT_NEAR (crossingFreq (l, 48000.0, 0, 48000), c.freq, 1.0);
    }
}

TEST (TestTone, NoiseStaysInRangeAndPinkIsDarkerThanWhite)
{
    // Mean square of the first difference over the mean square: 2 for white noise.
    auto roughness = [] (const std::vector<float>& v)
    {
        double d = 0.0, e = 0.0;
        for (size_t i = 1; i < v.size(); ++i)
        {
            d += (double) (v[i] - v[i - 1]) * (v[i] - v[i - 1]);
            e += (double) v[i] * v[i];
        }
        // For independent samples the mean square of a difference is twice the mean square of one,
        // hence 2. Pink noise has neighbours that resemble each other, which pulls the ratio down.
        return d / e;
    };
    FxRig white (kTestTone), pink (kTestTone);
    white.params[0] = 4;
    white.params[1] = 0;
    pink.params[0] = 3;
    pink.params[1] = 0;
    std::vector<float> wl (48000), wr (48000), pl (48000), pr (48000);
    white.run (wl, wr);
    pink.run (pl, pr);
    for (float x : wl)
        ASSERT_LE (std::abs (x), 0.7f);
    // Uniform noise between -0.7 and 0.7 has an RMS of 0.7 / sqrt(3), about 0.404.
    EXPECT_NEAR (rms (wl, 0, 48000), 0.7 / std::sqrt (3.0), 0.01);
    EXPECT_NEAR (roughness (wl), 2.0, 0.1);
    EXPECT_LT (roughness (pl), 0.5);
    // Roughness is a ratio and says nothing about level, so the loudness of the pink noise is
    // checked separately.
    EXPECT_GT (rms (pl, 0, 48000), 0.02);
}

TEST (TestTone, SweepRisesFrom20HzAndStartsAgainAfterTenSeconds)
{
    FxRig rig (kTestTone);
    rig.params[0] = 5;
    rig.params[1] = 0;
    const int n = 48000 * 11;
    std::vector<float> l ((size_t) n), r ((size_t) n);
    rig.run (l, r, 4096);
    // 20 Hz x 1000^(t / 10 s): about 632 Hz at 5 s.
    EXPECT_NEAR (crossingFreq (l, 48000.0, 5 * 48000 - 2400, 5 * 48000 + 2400), 632.0, 15.0);
    // From 0.1 to 0.3 s into the second sweep, where the formula gives about 23 Hz in the middle.
    // Only some nine crossings fall into the window and each counts for 2.5 Hz, hence the wide
    // tolerance.
    EXPECT_NEAR (crossingFreq (l, 48000.0, 10 * 48000 + 4800, 10 * 48000 + 14400), 26.0, 6.0);
    // Just before the restart the sweep is near 20 x 1000^0.99, about 18.7 kHz.
    EXPECT_GT (crossingFreq (l, 48000.0, 10 * 48000 - 4800, 10 * 48000 - 2400), 10000.0);
}

//==============================================================================
TEST (SampleDelay, DelaysByMillisecondsPlusSamples)
{
    struct Case
    {
        double rate;
        float ms, samples;
        int expected;
    };
    // At 48 kHz, 10 ms is 480 samples, plus 20 gives 500. Fractions are rounded: 1 ms at 44.1 kHz
    // is 44.1 and becomes 44, while half a sample becomes 1.
    const Case cases[] = { { 48000, 10, 20, 500 },   { 48000, 0, 0, 0 },     { 48000, 500, 1000, 25000 },
                           { 44100, 0, 7, 7 },       { 44100, 1, 0, 44 },    { 48000, 0, 0.5f, 1 },
                           { 96000, 500, 1000, 49000 } };
    for (const auto& c : cases)
    {
        FxRig rig (kSampleDelay, c.rate);
        rig.params[0] = c.ms;
        rig.params[1] = c.samples;
        // Has to be longer than the largest delay plus the later impulse, 49000 + 200.
        const int n = 60000;
        std::vector<float> l ((size_t) n, 0.0f), r ((size_t) n, 0.0f);
        // Impulses at different places and of opposite sign would show swapped or mixed channels.
        l[100] = 1.0f;
        r[200] = -1.0f;
        rig.run (l, r, 1000);
        EXPECT_EQ (rig.readout(), (float) c.expected) << c.ms << " ms + " << c.samples;
        // Exactly 1.0: a whole-sample delay copies the impulse and must not spread it over its
        // neighbours.
        EXPECT_EQ (l[(size_t) (100 + c.expected)], 1.0f) << c.ms << " ms + " << c.samples;
        EXPECT_EQ (r[(size_t) (200 + c.expected)], -1.0f) << c.ms << " ms + " << c.samples;
    }
}

TEST (SampleDelay, ChangingTheDelayUsesTheSignalAlreadyInTheLine)
{
    FxRig rig (kSampleDelay);
    std::vector<float> l (4000), r (4000);
    for (int i = 0; i < 4000; ++i)
        l[(size_t) i] = r[(size_t) i] = (float) i;
    // Even at delay 0 the samples have to be written to the line, or the next block would find
    // nothing to read back.
    rig.fx->process (l.data(), r.data(), 2000, rig.params, nullptr, nullptr, rig.ctx); // DELAY 0
    EXPECT_EQ (l[1999], 1999.0f);
    rig.params[1] = 100;
    rig.fx->process (l.data() + 2000, r.data() + 2000, 1000, rig.params, nullptr, nullptr, rig.ctx);
    // Sample 2000 less 100 is 1900, without a fade or a gap. Going back to 0 below jumps forward
    // just as directly, to 3000.
    EXPECT_EQ (l[2000], 1900.0f); // at once, from the line
    rig.params[1] = 0;
    rig.fx->process (l.data() + 3000, r.data() + 3000, 1000, rig.params, nullptr, nullptr, rig.ctx);
    EXPECT_EQ (l[3000], 3000.0f);
    EXPECT_EQ (rig.readout(), 0.0f);
}

//==============================================================================
TEST (UtilityEffects, ProcessAllocatesNothing)
{
    juce::AudioBuffer<float> bus (32, 8192);
    for (int id : { kSampleDelay, kTestTone, kUtility, kRouter, kTempo, kVu, kSpectrum })
    {
        FxRig rig (id);
        rig.ctx.router = &bus;
        rig.params[1] = 20; // a delay for 35, a level for the rest
        auto l = clicks (120, 48000.0, 8192), r = l;
        // The probe starts after the rig and the buffers have been built, so only process is
        // measured.
        vxtest::AllocProbe probe;
        // 40 x 8192 samples are 6.8 s, past the three seconds the tempo detector waits before it
        // estimates.
        for (int k = 0; k < 40; ++k) // long enough for a tempo estimate
            rig.fx->process (l.data(), r.data(), 8192, rig.params, l.data(), r.data(), rig.ctx);
        EXPECT_EQ (probe.count(), 0) << "id " << id;
    }
}
