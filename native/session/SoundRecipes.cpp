// Recipes of the built-in sounds made of tones and sweeps rather than drum hits.
#include "session/SynthKit.h"

#include <algorithm>

namespace vx::synthkit
{

namespace
{
// A struck bell with two inharmonic partials that die away faster than the fundamental,
// 1.6 s long from sample `from`.
void bell (Voice& v, double f, int from)
{
    for (int i = 0; i < 76800; ++i)
    {
        const double t = timeOf (i);
        // Both partials are multiplied by the outer envelope as well as their own, hence their
        // faster decay. For f = 880 they lie at 2428.8 and 4752 Hz.
        const double x = env (t, 0.002, 0.45)
                         * (std::sin (kTwoPi * f * t) + 0.4 * std::sin (kTwoPi * 2.76 * f * t) * env (t, 0.001, 0.15)
                            + 0.2 * std::sin (kTwoPi * 5.4 * f * t) * env (t, 0.001, 0.05))
                         * 0.35;
        v.addBoth (from + i, x);
    }
}

// Phase counts cycles, not radians: 0.25 gives 1 and 0.75 gives -1. frac lets callers accumulate
// phase without wrapping it.
double square (double phase) { return frac (phase) < 0.5 ? 1.0 : -1.0; }
} // namespace

void airHorn (Voice& v)
{
    // Phases in cycles, summed sample by sample: the vibrato changes the step, and multiplying a
    // changing frequency by t would make the phase jump.
    double p1 = 0.0, p2 = 0.0, p3 = 0.0;
    float y = 0.0f;
    for (int i = 0; i < v.length(); ++i)
    {
        const double t = timeOf (i);
        const bool on = t < 0.22 || (t > 0.3 && t < 0.52) || (t > 0.6 && t < 1.75); // three blasts
        // Six times a second the pitch moves by 0.4 percent either way, about 464.1 to 467.9 Hz
        // for the first voice.
        const double vib = 1.0 + 0.004 * std::sin (kTwoPi * 6.0 * t);
        p1 += vib * 466.0 / kRate;
        p2 += vib * 554.0 / kRate;
        p3 += vib * 698.0 / kRate;
        // tanh holds the driven mix between -1 and 1, however the three saws add up.
        const float s = (float) std::tanh ((saw (p1) + 0.8 * saw (p2) + 0.6 * saw (p3)) * 0.5 * 2.5);
        y = y + (0.5f * s - y) * 0.35f; // runs on between the blasts
        v.addBoth (i, on ? y : 0.0f);
    }
    // A buffer shorter than 2000 samples gets a partial fade, so the ramp never starts before
    // sample 0: 500 samples end at gain 0.75, 2000 or more at 0.
    const int fade = std::min (2000, v.length());
    for (int ch = 0; ch < 2; ++ch)
        v.buffer.applyGainRamp (ch, v.length() - fade, fade, 1.0f, 1.0f - (float) fade / 2000.0f);
}

void correct (Voice& v)
{
    bell (v, 880.0, 0);
    // 6720 samples are 0.14 s, so the second, higher bell enters while the first still rings.
    bell (v, 1318.5, 6720);
}

void ding (Voice& v) { bell (v, 1318.5, 0); }

void wrong (Voice& v)
{
    double p1 = 0.0, p2 = 0.0, y = 0.0;
    for (int i = 0; i < v.length(); ++i)
    {
        const double t = timeOf (i);
        p1 += 110.0 / kRate;
        p2 += 116.5 / kRate;
        // The two squares, 6.5 Hz apart, beat against each other, and the 28 Hz tremolo moves the
        // gain between 0.6 and 1.
        const double x = (square (p1) + square (p2)) * 0.25 * (0.8 + 0.2 * std::sin (kTwoPi * 28.0 * t));
        y = y + (x - y) * 0.25;
        // Fades over the last 0.1 s: gain 0.5 at 0.95 s and 0 at 1 s. Past 1 s the factor turns
        // negative, so a longer buffer needs a new formula.
        v.addBoth (i, y * (t < 0.9 ? 1.0 : (1.0 - t) / 0.1));
    }
}

void siren (Voice& v)
{
    double phase = 0.0;
    for (int i = 0; i < v.length(); ++i)
    {
        const double t = timeOf (i);
        // Sweeps between 550 and 1250 Hz, one full sweep taking about 1.33 s.
        phase += (900.0 + 350.0 * std::sin (kTwoPi * 0.75 * t)) / kRate;
        const double q = frac (phase) < 0.5 ? 0.09 : -0.09;
        // Fades in over 50 ms and out from 3.0 to 3.2 s. The 3.2 is tied to the buffer length:
        // beyond it the gain is negative.
        v.addBoth (i, (0.7 * std::sin (kTwoPi * phase) + q) * 0.35 * std::min (1.0, t / 0.05) * std::min (1.0, (3.2 - t) / 0.2));
    }
}

void tada (Voice& v)
{
    constexpr double freqs[] = { 523.25, 659.25, 783.99, 1046.5 };
    constexpr int end = 105600; // 2.2 s
    for (int k = 0; k < 4; ++k)
    {
        // Notes enter 90 ms apart but share one end, so each later note has less time to sound.
        const int from = sampleAt (k * 0.09);
        const double f = freqs[k];
        const double tau = k < 3 ? 0.6 : 0.9;
        const double gl = k % 2 == 0 ? 1.0 : 0.8;
        const double gr = k % 2 == 0 ? 0.8 : 1.0;
        double p1 = 0.0, p2 = 0.0, y = 0.0;
        for (int i = 0; from + i < end; ++i)
        {
            p1 += f / kRate;
            // Detuned by 0.3 percent: at 523.25 Hz the saws beat about 1.6 times a second.
            p2 += 1.003 * f / kRate;
            const double x = (saw (p1) + saw (p2)) * 0.12;
            y = y + (x * env (timeOf (i), 0.02, tau) - y) * 0.3;
            v.add (from + i, gl * y, gr * y);
        }
    }
}

void sadTrombone (Voice& v)
{
    struct Note { double f, start, duration; };
    constexpr Note notes[] = { { 293.66, 0, 0.42 }, { 277.18, 0.45, 0.42 }, { 261.63, 0.9, 0.42 }, { 246.94, 1.35, 1.5 } };
    for (const auto& note : notes)
    {
        // Compares addresses, which works because note is a reference into the array; a loop by
        // value would never match.
        const bool last = &note == &notes[3];
        const int from = sampleAt (note.start);
        double phase = 0.0, y = 0.0;
        for (int i = 0; i < sampleAt (note.duration); ++i)
        {
            const double t = timeOf (i);
            const double m = last ? 1.0 + 0.012 * std::sin (kTwoPi * 5.5 * t) : 1.0;
            phase += m * note.f / kRate;
            const double w = std::sin (kPi * std::min (t / note.duration, 1.0));
            y = y + (saw (phase) - y) * (0.08 + 0.25 * w); // a low-pass that opens and closes with the note
            // Rises over 30 ms and falls over the last 80 ms: in a 0.42 s note the gain at 0.38 s
            // is 0.5.
            v.addBoth (from + i, y * 0.45 * std::min (1.0, t / 0.03) * std::min (1.0, (note.duration - t) / 0.08));
        }
    }
}

void gong (Voice& v)
{
    constexpr double ratios[] = { 1.0, 1.47, 2.09, 2.56, 3.2, 4.1 };
    for (int i = 0; i < v.length(); ++i)
    {
        const double t = timeOf (i);
        double x = 0.0;
        for (int k = 0; k < 6; ++k)
        {
            // The wobble's argument is t itself, in radians.
            const double partial = std::sin (kTwoPi * (98.0 * ratios[k] * t + 0.3 * std::sin ((k + 2) * t)));
            // Higher partials are weaker and shorter: k = 0 has weight 1 and decay time 2.2 s, k =
            // 5 weight 1/6 and 0.95 s.
            x += partial * std::exp (-t / (2.2 - 0.25 * k)) / (k + 1);
        }
        const double s = std::min (1.0, t / 0.01) * 0.35 * x;
        v.add (i, s, 0.97 * s);
    }
}

void whoosh (Voice& v)
{
    // Band-passed noise whose centre sweeps up and down while it pans from left to right.
    BandPass filter;
    for (int i = 0; i < v.length(); ++i)
    {
        const double t = timeOf (i);
        const double u = t / 1.1;
        // The centre climbs from 300 to 2900 Hz at 0.55 s and is back at 300 Hz by 1.1 s, where
        // min holds it.
        const double fc = 300.0 + 2600.0 * std::sin (kPi * std::min (u, 1.0));
        const float f = (float) (2.0 * std::sin (kPi * fc / kRate));
        const float bp = filter.step (v.noise(), f, 0.5f);
        const double w = std::sin (kPi * std::min (t / 1.15, 1.0));
        // The clamp keeps the left gain from going negative after 1.1 s; the remaining tail is
        // heard on the right alone.
        const double p = std::clamp (u, 0.0, 1.0);
        v.add (i, (1.0 - p) * w * 0.6 * bp * 1.4, p * w * 0.6 * bp * 1.4);
    }
}

void crickets (Voice& v)
{
    // The step is at the end of the body: groups start 0.55 to 0.7 s apart. Each has three 30 ms
    // chirps, 45 ms from start to start.
    for (double d = 0.05; d < 2.8;)
    {
        for (const double start : { d, d + 0.045, d + 0.09 })
        {
            const int from = sampleAt (start);
            for (int i = 0; i < 1440; ++i)
            {
                const double t = timeOf (i);
                const double c = std::sin (kTwoPi * 4300.0 * t) * std::sin (kTwoPi * 35.0 * t) * 0.25;
                v.add (from + i, 0.8 * c, c);
            }
        }
        d = d + 0.55 + 0.15 * v.rng.nextDouble(); // one draw per group
    }
}

void laser (Voice& v)
{
    double phase = 0.0;
    for (int i = 0; i < v.length(); ++i)
    {
        const double t = timeOf (i);
        // Falls from 2600 Hz towards 200 Hz and passes about 792 Hz at 0.1 s.
        phase += (200.0 + 2400.0 * std::exp (-14.0 * t)) / kRate;
        const double q = frac (2.0 * phase) < 0.5 ? 0.15 : -0.15; // a square one octave above
        v.addBoth (i, env (t, 0.002, 0.15) * (0.6 * std::sin (kTwoPi * phase) + q) * 0.5);
    }
}

void boing (Voice& v)
{
    double phase = 0.0;
    for (int i = 0; i < v.length(); ++i)
    {
        const double t = timeOf (i);
        const double h = std::exp (-3.0 * t);
        // Starts at 300 Hz and settles at 180 Hz; the 14 Hz wobble shrinks with the same factor h.
        phase += (180.0 + 120.0 * h + 60.0 * h * std::sin (kTwoPi * 14.0 * t)) / kRate;
        v.addBoth (i, env (t, 0.003, 0.35) * std::sin (kTwoPi * phase) * 0.55);
    }
}

void countdown (Voice& v)
{
    // Linear 5 ms edges; the lengths are whole samples: 0.15 s and 0.7 s.
    struct Beep { int from, length; double seconds, f; };
    // Beeps start at 0, 1, 2 and 3 s, the last ending at 3.7 s. length and seconds state the same
    // duration and must change together, since the closing edge is computed from seconds.
    constexpr Beep beeps[] = { { 0, 7200, 0.15, 1000.0 }, { 48000, 7200, 0.15, 1000.0 }, { 96000, 7200, 0.15, 1000.0 },
                               { 144000, 33600, 0.7, 1500.0 } };
    for (const auto& b : beeps)
        for (int i = 0; i < b.length; ++i)
        {
            const double t = timeOf (i);
            // The nearer end of the beep sets the gain, so both edges are alike: 2.5 ms from
            // either end gives 0.5.
            const double edge = std::min (1.0, std::min (t, b.seconds - t) / 0.005);
            v.addBoth (b.from + i, std::sin (kTwoPi * b.f * t) * 0.35 * edge);
        }
}

} // namespace vx::synthkit
