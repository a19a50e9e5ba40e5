// The built-in sounds: table, determinism, the generator they depend on and the shape of the
// recipes where a mistake would be audible.
#include "session/SoundLib.h"

#include <gtest/gtest.h>

#include <cmath>

using vx::SoundLib;

namespace
{
// Multiplies a table row's seconds by 48000 and drops the fraction, so 1.9 s gives 91200. An
// unknown name gives -1, which no buffer's sample count can equal, so a comparison with it fails.
int samplesOf (const juce::String& name)
{
    for (const auto& d : SoundLib::builtIns())
        if (d.name == name)
            return (int) (48000.0 * d.seconds);
    return -1;
}

// Compares bit patterns, not values: 0.0f and -0.0f count as different here. The shapes are
// compared first, because memcmp reads a's length from both buffers.
bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}

double rmsOf (const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += (double) b.getSample (ch, i) * b.getSample (ch, i);
    // The max turns an empty range into 0 instead of 0 / 0.
    return std::sqrt (sum / std::max (1, to - from));
}
// The amplitude of the frequency f in the left channel over [from, from + n).
double amplitudeAt (const juce::AudioBuffer<float>& b, int from, int n, double f)
{
    // Correlates the window with a cosine and a sine, so the phase of the tone does not matter.
    // The factor 2 / n makes a steady sine of amplitude 0.5 come out near 0.5; a window without a
    // whole number of cycles leaks a little into other frequencies.
    double re = 0.0, im = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double w = 2.0 * juce::MathConstants<double>::pi * f * i / 48000.0;
        re += b.getSample (0, from + i) * std::cos (w);
        im += b.getSample (0, from + i) * std::sin (w);
    }
    return 2.0 * std::sqrt (re * re + im * im) / n;
}
} // namespace

TEST (BuiltInTable, TwentyThreeRowsInLibraryOrderWithTheirLengths)
{
    const auto& t = SoundLib::builtIns();
    ASSERT_EQ (t.size(), 23);
    EXPECT_EQ (t[0].name, "Applause");
    EXPECT_EQ (t[7].name, "Sad Trombone");
    EXPECT_EQ (t[22].name, "Hi-Hat");
    EXPECT_EQ (t[22].icon, "hihat");
    for (const auto& d : t)
        EXPECT_EQ (d.label, d.name);

    // Literal counts, since samplesOf reads the same table that is under test: 0.35 s, 1.9 s and
    // 1.8 s at 48000 Hz.
    EXPECT_EQ (samplesOf ("Hi-Hat"), 16800);
    EXPECT_EQ (samplesOf ("Air Horn"), 91200);
    EXPECT_EQ (samplesOf ("Correct"), 86400);
}

// The sounds are the same on every machine only while JUCE's string hash and generator keep
// their documented arithmetic: h = 31 h + code point in 32 bits, a 48-bit linear congruence.
TEST (BuiltInSeed, StringHashAndGeneratorFollowTheirFormulas)
{
    for (const auto& name : { juce::String ("Applause"), juce::String ("Cash Register"),
                              juce::String (juce::CharPointer_UTF8 ("Gr\xc3\xbc\xc3\x9f \xe2\x98\x85 Kl\xc3\xa4pp")) })
    {
        juce::uint32 h = 0;
        for (auto p = name.getCharPointer(); ! p.isEmpty();)
            h = 31u * h + (juce::uint32) p.getAndAdvance();
        EXPECT_EQ ((juce::uint32) name.hashCode(), h) << name;

        juce::Random r ((juce::int64) name.hashCode());
        // Sign-extends the hash as the generator's seed does: 0x80000000 becomes
        // 0xffffffff80000000, and bits 32 to 47 of that still count in the 48-bit state.
        juce::uint64 state = (juce::uint64) (juce::int64) (juce::int32) h;
        for (int i = 0; i < 100; ++i)
        {
            state = (state * 25214903917ull + 11u) & 0xffffffffffffull;
            const auto u = (juce::uint32) (state >> 16);
            // Alternating the two draws also proves that each takes exactly one step of the state.
            // A u near 2^32 rounds up to 1.0f as a float, and the min keeps that result below 1.
            if (i % 2 == 0)
                EXPECT_EQ (r.nextDouble(), u / 4294967296.0);
            else
                EXPECT_EQ (r.nextFloat(), std::min ((float) u / 4294967296.0f, 0.99999988f));
        }
    }
}

class EveryBuiltIn : public ::testing::TestWithParam<int>
{
};

TEST_P (EveryBuiltIn, HasItsLengthPeaksAtPoint89AndRepeatsExactly)
{
    const auto& d = SoundLib::builtIns()[GetParam()];
    const auto a = SoundLib::synth (d.name);
    ASSERT_EQ (a.getNumChannels(), 2);
    EXPECT_EQ (a.getNumSamples(), samplesOf (d.name));
    EXPECT_NEAR (a.getMagnitude (0, a.getNumSamples()), 0.89f, 1e-6f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            ASSERT_TRUE (std::isfinite (a.getSample (ch, i))) << d.name;
    // Both channels carry the sound.
    EXPECT_GT (rmsOf (a, 0, 0, a.getNumSamples()), 0.005) << d.name;
    EXPECT_GT (rmsOf (a, 1, 0, a.getNumSamples()), 0.005) << d.name;
    // The second argument must not change a single sample: at 44100.0 the length still counts
    // 48000 samples per second.
    EXPECT_TRUE (sameSamples (a, SoundLib::synth (d.name, 44100.0))) << d.name;
}

// The range excludes 23 and does not follow the table's size, so a new row is covered once this
// bound is raised.
INSTANTIATE_TEST_SUITE_P (Sounds, EveryBuiltIn, ::testing::Range (0, 23),
                          [] (const auto& info) {
                              // GoogleTest refuses a hyphen or space in a parameter name, so
                              // "Hi-Hat" becomes "HiHat". The names left after this must still
                              // differ from each other.
                              return SoundLib::builtIns()[info.param].name.retainCharacters ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz").toStdString();
                          });

TEST (BuiltInSynth, NamesMatchExactlyElseHalfASecondOfSilence)
{
    for (const char* name : { "kick", "KICK", "Kick ", "", "Unknown" })
    {
        const auto s = SoundLib::synth (name);
        EXPECT_EQ (s.getNumChannels(), 2);
        EXPECT_EQ (s.getNumSamples(), 24000) << name;
        EXPECT_EQ (s.getMagnitude (0, s.getNumSamples()), 0.0f) << name;
    }
}

TEST (BuiltInSynth, AirHornIsSilentBetweenItsBlastsAndFadesAtTheEnd)
{
    const auto s = SoundLib::synth ("Air Horn");
    // Wants exact zeros. The + 1 leaves out the edge sample, where rounding may still let the
    // blast in: 0.22 to 0.3 checks samples 10561 to 14399.
    auto silentBetween = [&] (double from, double to) {
        for (int i = (int) std::ceil (from * 48000.0) + 1; i < (int) (to * 48000.0); ++i)
            if (s.getSample (0, i) != 0.0f || s.getSample (1, i) != 0.0f)
                return false;
        return true;
    };
    EXPECT_TRUE (silentBetween (0.22, 0.3));
    EXPECT_TRUE (silentBetween (0.52, 0.6));
    EXPECT_TRUE (silentBetween (1.75, 1.9));
    // An entirely silent buffer would pass the three checks above, but not this one.
    EXPECT_GT (rmsOf (s, 0, (int) (0.65 * 48000), (int) (1.7 * 48000)), 0.05);
}

TEST (BuiltInSynth, GongsLeftIsItsRightOver097)
{
    const auto s = SoundLib::synth ("Gong");
    for (int i = 0; i < s.getNumSamples(); i += 97)
        EXPECT_NEAR (s.getSample (1, i), 0.97f * s.getSample (0, i), 1e-6f);
}

TEST (BuiltInSynth, DingIsTheSecondBellOfCorrectMovedToTheStart)
{
    // Correct: an 880 Hz bell, then a 1318.5 Hz bell 0.14 s later; Ding: the 1318.5 Hz bell at 0.
    const auto correct = SoundLib::synth ("Correct");
    const auto ding = SoundLib::synth ("Ding");
    // 0.14 s at 48000 Hz, so the first window of Correct ends right where its second bell starts.
    // The next window may still hold the first bell's tail, hence a plain level there and no
    // ratio.
    constexpr int w = 6720;
    EXPECT_GT (amplitudeAt (correct, 0, w, 880.0), 20.0 * amplitudeAt (correct, 0, w, 1318.5));
    EXPECT_GT (amplitudeAt (correct, w, w, 1318.5), 0.1);
    EXPECT_GT (amplitudeAt (ding, 0, w, 1318.5), 20.0 * amplitudeAt (ding, 0, w, 880.0));
}

TEST (BuiltInSynth, CricketsAndApplauseDrawTheirTimingFromTheNameAlone)
{
    // A sound's randomness is seeded by its name only: two calls in between other sounds match.
    const auto a = SoundLib::synth ("Crickets");
    // The result is dropped on purpose: a generator shared between sounds would have moved on by
    // the next call.
    SoundLib::synth ("Applause");
    EXPECT_TRUE (sameSamples (a, SoundLib::synth ("Crickets")));
    // Chirp groups: the first at 50 ms, silence before it.
    EXPECT_EQ (a.getMagnitude (0, 0, 2400), 0.0f);
    // The 30 ms from sample 2400, which is 50 ms in.
    EXPECT_GT (a.getMagnitude (0, 2400, 1440), 0.1f);
}
