// The built-in sound table, the synthesis framework, its two building blocks and the recipes of
// the percussive sounds. The tonal and effect recipes are in SoundRecipes.cpp.
#include "session/SynthKit.h"

#include <algorithm>

namespace vx
{

using namespace synthkit;

namespace
{
// Turns a sound's name into two channels of samples: synth finds the name in a constant table,
// makes a Voice of the listed length, lets the row's recipe add into its buffer and scales the
// result to a fixed peak. Recipes layer pitched thumps, filtered noise bursts and loops of their
// own; since they add, layers may overlap. One random generator serves the whole call, so adding,
// removing or moving a draw changes every random value drawn after it.
struct Row
{
    const char* name;
    const char* icon;
    double seconds;
    void (*recipe) (Voice&);
};

// Library order; rows 1 to 8 are the sounds a first start puts on pads 1 to 8.
constexpr Row kRows[] = {
    { "Applause", "applause", 4.0, applause },
    { "Air Horn", "airhorn", 1.9, airHorn },
    { "Ba Dum Tss", "drumroll", 2.0, baDumTss },
    { "Correct", "check", 1.8, correct },
    { "Wrong", "cross", 1.0, wrong },
    { "Siren", "siren", 3.2, siren },
    { "Tada", "tada", 2.4, tada },
    { "Sad Trombone", "sad", 3.0, sadTrombone },
    { "Drum Roll", "drumroll", 3.0, drumRoll },
    { "Gong", "gong", 5.0, gong },
    { "Whoosh", "whoosh", 1.2, whoosh },
    { "Crickets", "bug", 3.0, crickets },
    { "Laser", "bolt", 0.5, laser },
    { "Boing", "spring", 1.2, boing },
    { "Countdown", "timer", 4.0, countdown },
    { "Heartbeat", "heartbeat", 3.0, heartbeat },
    { "Cash Register", "money", 1.6, cashRegister },
    { "Explosion", "bomb", 3.0, explosion },
    { "Ding", "bell", 1.8, ding },
    { "Kick", "kick", 0.6, kick },
    { "Snare", "snare", 0.5, snare },
    { "Clap", "clap", 0.6, clap },
    { "Hi-Hat", "hihat", 0.35, hiHat },
};

// Peak of a finished sound as linear gain, about 1 dB below full scale (20 * log10 (0.89) is
// roughly -1.0).
constexpr float kPeak = 0.89f;
} // namespace

const juce::Array<SoundLib::Def>& SoundLib::builtIns()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid; C++ runs the initialiser once even when first calls coincide.
    static const juce::Array<Def> table = [] {
        juce::Array<Def> t;
        for (const auto& r : kRows)
            t.add ({ r.name, r.name, r.icon, r.seconds });
        return t;
    }();
    return table;
}

// The unnamed second argument has no effect: the length comes from the table row.
juce::AudioBuffer<float> SoundLib::synth (const juce::String& name, double)
{
    const auto row = std::find_if (std::begin (kRows), std::end (kRows), [&] (const Row& r) { return name == r.name; });
    // An unknown name gives half a second of silence, as Voice clears its buffer and no recipe
    // runs.
    if (row == std::end (kRows))
        return Voice (name, 0.5).buffer;

    Voice v (name, row->seconds);
    row->recipe (v);
    // The peak is taken over both channels together, so one gain serves both and the stereo
    // balance stays. A silent buffer is left alone, which avoids dividing by zero.
    if (const float peak = v.buffer.getMagnitude (0, v.length()); peak > 0.0f)
        v.buffer.applyGain (kPeak / peak);
    // A member of a local is not moved implicitly; without std::move the samples would be copied.
    return std::move (v.buffer);
}

namespace synthkit
{

void Voice::thump (double start, double f0, double f1, double tau, float gain)
{
    // After six time constants the envelope is down to about 0.25 %, so stopping there is not
    // heard as a click. Kick's 0.72 s thump outlasts its 0.6 s buffer, and add drops the excess.
    const int n = sampleAt (tau * 6.0);
    const int from = sampleAt (start);
    double phase = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const double t = timeOf (i);
        // The phase is summed in cycles because the pitch changes: sin of frequency times time
        // would bend it wrongly. The glide ignores tau; from 150 to 48 Hz it has reached about 86
        // Hz after 33 ms.
        phase += (f1 + (f0 - f1) * std::exp (-30.0 * t)) / kRate;
        addBoth (from + i, (float) env (t, 0.001, tau) * (float) std::sin (kTwoPi * phase) * gain);
    }
}

void Voice::noiseBurst (double start, double tau, float gain, float coef, float mix)
{
    const int n = sampleAt (tau * 6.0);
    const int from = sampleAt (start);
    float lp = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // A number is drawn even for samples that add drops, so the count of draws depends on tau,
        // not on the room left.
        const float x = noise();
        const double e = env (timeOf (i), 0.0005, tau);
        lp = lp + (x - lp) * coef;
        // lp is the low part of the noise and x - lp the rest: mix 0 keeps only the low part, mix
        // 1 only the high part, as hiHat does.
        const double v = e * (lp * (1.0f - mix) + (x - lp) * mix) * gain;
        add (from + i, v, 0.95 * v);
    }
}

void kick (Voice& v)
{
    v.thump (0, 150, 48, 0.12, 0.95f);
    v.noiseBurst (0, 0.004, 0.25f, 0.5f, 0.8f);
}

void snare (Voice& v)
{
    v.thump (0, 240, 180, 0.05, 0.5f);
    v.noiseBurst (0, 0.09, 0.55f, 0.6f, 0.5f);
}

void hiHat (Voice& v) { v.noiseBurst (0, 0.035, 0.45f, 0.05f, 1.0f); }

void heartbeat (Voice& v)
{
    struct Beat { double start, f0, f1; float gain; };
    // Three pairs 0.9 s apart, about 67 beats a minute, each with a softer, lower second beat 0.22
    // s after the first.
    constexpr Beat beats[] = { { 0, 70, 45, 0.9f }, { 0.22, 65, 42, 0.7f }, { 0.9, 70, 45, 0.9f },
                               { 1.12, 65, 42, 0.7f }, { 1.8, 70, 45, 0.9f }, { 2.02, 65, 42, 0.7f } };
    for (const auto& b : beats)
        v.thump (b.start, b.f0, b.f1, 0.08, b.gain);
}

void baDumTss (Voice& v)
{
    v.thump (0, 260, 170, 0.12, 0.7f);
    v.thump (0.22, 200, 120, 0.14, 0.7f);
    v.thump (0.5, 120, 55, 0.18, 0.9f);
    v.noiseBurst (0.52, 0.35, 0.35f, 0.05f, 0.95f); // its tail runs past the buffer's end
}

void drumRoll (Voice& v)
{
    // Hits closing in from 70 ms to about 35 ms apart and getting louder.
    for (double d = 0.0; d < 2.2;)
    {
        const double p = d / 2.2;
        const float level = (float) (0.12 + 0.25 * p);
        v.noiseBurst (d, 0.03, level, 0.35f, 0.4f);
        v.thump (d, 240, 190, 0.03, 0.6f * level);
        // The gap comes from the position of the hit just played: one at 1.1 s has p = 0.5 and is
        // followed 52.5 ms later.
        d = d + 0.07 - 0.035 * p;
    }
    v.thump (2.25, 120, 60, 0.2, 0.8f);
    v.noiseBurst (2.26, 0.5, 0.35f, 0.05f, 0.95f);
}

void cashRegister (Voice& v)
{
    v.noiseBurst (0, 0.04, 0.4f, 0.15f, 0.3f);
    v.thump (0, 160, 90, 0.05, 0.5f);

    struct Bell { int from; double f1, f2; };
    // Here from is a sample index, not seconds, and the second partial lies at 2.4 times the
    // first, off the harmonic series.
    constexpr Bell bells[] = { { 5760, 2093.0, 5023.2 }, { 9600, 2637.0, 6328.8 } };
    for (const auto& b : bells)
        for (int i = 0; i < 62400; ++i)
        {
            const double t = timeOf (i);
            v.addBoth (b.from + i, env (t, 0.001, 0.35) * (std::sin (kTwoPi * b.f1 * t) + 0.5 * std::sin (kTwoPi * b.f2 * t)) * 0.25);
        }

    for (int tick = 0; tick < 18; ++tick)
    {
        // Two statements fix the order of the draws: first the start, 0.3 to 0.9 s, then the
        // pitch, 4 to 7 kHz.
        const double u1 = v.rng.nextDouble();
        const double u2 = v.rng.nextDouble();
        const int from = sampleAt (0.3 + 0.6 * u1);
        const double f = 4000.0 + 3000.0 * u2;
        for (int i = 0; i < 3840; ++i)
        {
            const double t = timeOf (i);
            v.addBoth (from + i, env (t, 0.0005, 0.02) * std::sin (kTwoPi * f * t) * 0.08);
        }
    }
}

void clap (Voice& v)
{
    // Three short bursts and a longer tail; the filter runs on from burst to burst.
    struct Burst { int from, length; double tau; };
    // The short bursts start 528 samples apart but last 2304, so they overlap and sum.
    constexpr Burst bursts[] = { { 0, 2304, 0.008 }, { 528, 2304, 0.008 }, { 1056, 2304, 0.008 }, { 1584, 34560, 0.12 } };
    BandPass f;
    for (const auto& b : bursts)
        for (int i = 0; i < b.length; ++i)
        {
            const float bp = f.step (v.noise(), 0.25f, 0.5f);
            v.addBoth (b.from + i, (float) env (timeOf (i), 0.0005, b.tau) * bp * 0.9f);
        }
}

void explosion (Voice& v)
{
    float a = 0.0f;
    double b = 0.0;
    for (int i = 0; i < v.length(); ++i)
    {
        const double t = timeOf (i);
        const float n = v.noise();
        // The coefficient falls from 0.24 towards 0.04, so the noise starts bright and grows dull.
        a = a + (n - a) * (float) (0.04 + 0.2 * std::exp (-6.0 * t));
        b = b + (a - b) * 0.2;
        const double r = 2.2 * b;
        const double e1 = env (t, 0.003, 0.7);
        const double e2 = env (t, 0.002, 0.25);
        // The tanh keeps the result within 0.7 either way, however high the 45 Hz tone and the
        // noise add up.
        const double x = 0.7 * std::tanh (1.5 * (0.6 * e2 * std::sin (kTwoPi * 45.0 * t) + r * e1));
        v.add (i, x, 0.95 * x);
    }
}

void applause (Voice& v)
{
    for (int c = 0; c < 420; ++c)
    {
        const double s = 3.4 * v.rng.nextDouble();
        const float strength = v.rng.nextFloat();
        const float pan = v.rng.nextFloat();
        const float fc = 900.0f + 1600.0f * v.rng.nextFloat();
        // Claps swell over the first 0.5 s and thin out from 2.4 s. The latest start, just under
        // 3.4 s, still leaves a factor of about 0.17, so the amplitude never turns negative.
        const double amp = std::min (1.0, (3.6 - s) / 1.2) * std::min (1.0, 2.0 * s) * (strength + 0.5) * 0.18;
        // Converts the centre frequency, 900 to 2500 Hz, into the step coefficient of a
        // state-variable filter.
        const float f = (float) (2.0 * std::sin (kPi * fc / kRate));
        BandPass filter;
        const int from = sampleAt (s);
        for (int i = 0; i < 1440; ++i)
        {
            const float bp = filter.step (v.noise(), f, 0.6f);
            const double x = env (timeOf (i), 0.0004, 0.006) * bp * amp * 3.0;
            v.add (from + i, x * (1.0f - pan), x * pan);
        }
    }
}

} // namespace synthkit
} // namespace vx
