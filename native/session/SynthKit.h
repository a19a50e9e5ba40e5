#pragma once
// What the built-in sound recipes share: the buffer they add into, the one generator of a call
// and the small signal pieces. A recipe's only randomness is the generator, seeded with the
// hash of the sound's name, so every machine and every run makes the same sound.

#include "session/SoundLib.h"

#include <cmath>

namespace vx::synthkit
{

constexpr double kRate = SoundLib::kRate;
constexpr double kTwoPi = 2.0 * juce::MathConstants<double>::pi;
constexpr double kPi = juce::MathConstants<double>::pi;

// env(t; a, tau): linear attack over a, then exponential decay with time constant tau.
inline double env (double t, double a, double tau) { return t < a ? t / a : std::exp (-(t - a) / tau); }

// Sawtooth in [-1, 1) of a phase in cycles.
inline double saw (double x) { return 2.0 * (x - std::floor (x + 0.5)); }
inline double frac (double x) { return x - std::floor (x); }

// Time of sample i of a loop, counted from the loop's own start.
inline double timeOf (int i) { return i / kRate; }
inline int sampleAt (double seconds) { return (int) (seconds * kRate); }

struct Voice
{
    juce::Random rng;
    juce::AudioBuffer<float> buffer;

    Voice (const juce::String& name, double seconds)
        : rng ((juce::int64) name.hashCode()), // sign-extended, as the generator takes it
          buffer (2, sampleAt (seconds))
    {
        buffer.clear();
    }

    int length() const { return buffer.getNumSamples(); }

    // Adds to sample i; an index outside the buffer is skipped.
    void add (int i, double left, double right)
    {
        if (i < 0 || i >= buffer.getNumSamples())
            return;
        buffer.getWritePointer (0)[i] += (float) left;
        buffer.getWritePointer (1)[i] += (float) right;
    }
    void addBoth (int i, double v) { add (i, v, v); }

    float noise() { return 2.0f * rng.nextFloat() - 1.0f; }

    // A sine whose pitch glides from f0 down to f1, six time constants long.
    void thump (double start, double f0, double f1, double tau, float gain);
    // Filtered noise with a fast attack; the right channel at 0.95.
    void noiseBurst (double start, double tau, float gain, float coef, float mix);
};

// The state-variable band-pass step of Clap, Applause and Whoosh.
struct BandPass
{
    float bp = 0.0f, lp = 0.0f;
    float step (float n, float f, float q)
    {
        bp = bp + f * (n - lp - q * bp);
        lp = lp + f * bp;
        return bp;
    }
};

// The recipes, by table name.
void kick (Voice&);
void snare (Voice&);
void hiHat (Voice&);
void heartbeat (Voice&);
void baDumTss (Voice&);
void drumRoll (Voice&);
void cashRegister (Voice&);
void clap (Voice&);
void explosion (Voice&);
void applause (Voice&);

void airHorn (Voice&);
void correct (Voice&);
void ding (Voice&);
void wrong (Voice&);
void siren (Voice&);
void tada (Voice&);
void sadTrombone (Voice&);
void gong (Voice&);
void whoosh (Voice&);
void crickets (Voice&);
void laser (Voice&);
void boing (Voice&);
void countdown (Voice&);

} // namespace vx::synthkit
