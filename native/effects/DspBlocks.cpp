/*
 * Computes coefficients for second-order filter sections and runs a noise gate one sample at a
 * time. Biquad::set and LR4::set share the same helpers: a request equal to the setting stored in
 * the section returns early, any other is stored and recomputed. Only coefficients change, never
 * the delay state, so a running signal carries on through a new setting. Gate::process refreshes
 * its cached values first, then derives envelope, open state and gain in that order, each from the
 * one before.
 */
#include "effects/DspBlocks.h"

#include <algorithm>

namespace vx
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

void computeSection (Biquad& f, int type, double sampleRate, double frequency, double gainDb,
                     double alphaDivisor) noexcept
{
    // Square root of the linear gain, since the peak and shelf formulas apply it in numerator and
    // denominator: 12 dB gives A of about 2 and a peak of A * A, about 4.
    const double A = std::pow (10.0, gainDb / 40.0);
    // Stays below half the sample rate, where sin (w0) and with it alpha would reach 0: at 48 kHz
    // a request for 30000 Hz becomes 23520.
    const double fr = frequency < 10.0 ? 10.0 : std::min (0.49 * sampleRate, frequency);
    const double w0 = 2.0 * kPi * fr / sampleRate;
    const double c = std::cos (w0), s = std::sin (w0);
    const double alpha = s / alphaDivisor;
    const double sqA = std::sqrt (A);

    double b0, b1, b2, a0, a1, a2;
    switch (type)
    {
        case Biquad::LowShelf:
            b0 = A * ((A + 1) - (A - 1) * c + 2 * sqA * alpha);
            b1 = 2 * A * ((A - 1) - (A + 1) * c);
            b2 = A * ((A + 1) - (A - 1) * c - 2 * sqA * alpha);
            a0 = (A + 1) + (A - 1) * c + 2 * sqA * alpha;
            a1 = -2 * ((A - 1) + (A + 1) * c);
            a2 = (A + 1) + (A - 1) * c - 2 * sqA * alpha;
            break;
        case Biquad::HighShelf:
            b0 = A * ((A + 1) + (A - 1) * c + 2 * sqA * alpha);
            b1 = -2 * A * ((A - 1) + (A + 1) * c);
            b2 = A * ((A + 1) + (A - 1) * c - 2 * sqA * alpha);
            a0 = (A + 1) - (A - 1) * c + 2 * sqA * alpha;
            a1 = 2 * ((A - 1) - (A + 1) * c);
            a2 = (A + 1) - (A - 1) * c - 2 * sqA * alpha;
            break;
        case Biquad::Peak:
            b0 = 1 + alpha * A;
            b1 = -2 * c;
            b2 = 1 - alpha * A;
            a0 = 1 + alpha / A;
            a1 = -2 * c;
            a2 = 1 - alpha / A;
            break;
        case Biquad::HighPass:
            b0 = (1 + c) / 2;
            b1 = -(1 + c);
            b2 = (1 + c) / 2;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        case Biquad::LowPass:
            b0 = (1 - c) / 2;
            b1 = 1 - c;
            b2 = (1 - c) / 2;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
        default: // band-pass, constant 0 dB peak
            b0 = alpha;
            b1 = 0;
            b2 = -alpha;
            a0 = 1 + alpha;
            a1 = -2 * c;
            a2 = 1 - alpha;
            break;
    }
    // Dividing by a0 here spares the per-sample recursion a division. At 0 dB A is 1 and a shelf
    // or peak has equal numerator and denominator, the exact match flatAtRest() looks for.
    f.b0 = b0 / a0;
    f.b1 = b1 / a0;
    f.b2 = b2 / a0;
    f.a1 = a1 / a0;
    f.a2 = a2 / a0;
}

bool sameSetting (const Biquad& f, int type, double sampleRate, double frequency, double gainDb, double q) noexcept
{
    // The casts mirror storeSetting: a double such as 0.707 differs from its stored float, so
    // without them the section would be recomputed on every call.
    return f.setType == type && f.setFreq == (float) frequency && f.setGain == (float) gainDb
           && f.setQ == (float) q && f.setRate == sampleRate;
}

void storeSetting (Biquad& f, int type, double sampleRate, double frequency, double gainDb, double q) noexcept
{
    f.setType = type;
    f.setFreq = (float) frequency;
    f.setGain = (float) gainDb;
    f.setQ = (float) q;
    f.setRate = sampleRate;
}
} // namespace

void Biquad::set (int type, double sampleRate, double frequency, double gainDb, double q) noexcept
{
    if (sameSetting (*this, type, sampleRate, frequency, gainDb, q))
        return;
    storeSetting (*this, type, sampleRate, frequency, gainDb, q);
    computeSection (*this, type, sampleRate, frequency, gainDb, 2.0 * q);
}

void LR4::set (double sampleRate, double frequency) noexcept
{
    constexpr double q = 0.707;
    Biquad* sections[4] = { &lp1, &lp2, &hp1, &hp2 };
    for (int i = 0; i < 4; ++i)
    {
        const int type = i < 2 ? Biquad::LowPass : Biquad::HighPass;
        Biquad& f = *sections[i];
        if (sameSetting (f, type, sampleRate, frequency, 0.0, q))
            continue;
        storeSetting (f, type, sampleRate, frequency, 0.0, q);
        // 1.414 is 2 * q, the divisor set() would pass. Two such sections in series each lose
        // about 3 dB at the crossover, so low and high both sit about 6 dB down there.
        computeSection (f, type, sampleRate, frequency, 0.0, 1.414);
    }
}

void Gate::updateCache (float thresholdDb, float rangeDb, float attackMs, float releaseMs) noexcept
{
    Cache& c = cache;
    // The hold time is absent because process() reads it directly.
    if (c.rate == sampleRate && c.thresholdDb == thresholdDb && c.rangeDb == rangeDb
        && c.attackMs == attackMs && c.releaseMs == releaseMs)
        return;
    const float sr = (float) sampleRate;
    c.rate = sampleRate;
    c.thresholdDb = thresholdDb;
    c.rangeDb = rangeDb;
    c.attackMs = attackMs;
    c.releaseMs = releaseMs;
    c.openThr = thresholdDb <= -90.0f ? 0.0f : std::pow (10.0f, thresholdDb / 20.0f);
    // 4 dB hysteresis. The close threshold follows any threshold above -90, even where it lies
    // below -90 itself: a gate set between -90 and -86 dB must still be able to close.
    c.closeThr = thresholdDb <= -90.0f ? 0.0f : std::pow (10.0f, (thresholdDb - 4.0f) / 20.0f);
    c.closedGain = redToGain (rangeDb);
    c.envCoef = std::exp (-1.0f / (sr * 0.01f));
    // The floors keep the divisor below above zero: an attack of 0 ms counts as 0.1 ms.
    const float ta = attackMs > 0.1f ? attackMs * 0.001f : 0.0001f;
    const float tr = releaseMs > 5.0f ? releaseMs * 0.001f : 0.005f;
    c.attackCoef = std::exp (-1.0f / (ta * sr));
    c.releaseCoef = std::exp (-1.0f / (tr * sr));
}

void Gate::process (float* left, float* right, float thresholdDb, float rangeDb, float attackMs,
                    float holdMs, float releaseMs) noexcept
{
    updateCache (thresholdDb, rangeDb, attackMs, releaseMs);
    float level = std::abs (*left);
    if (right != nullptr)
        level = std::max (level, std::abs (*right));

    // Rises at once and decays with a 10 ms time constant, so zero crossings within a wave don't
    // read as silence.
    if (envelope < level)
        envelope = level;
    else
        envelope *= cache.envCoef;

    // Between the two thresholds neither branch runs, so open state and hold counter freeze. At
    // -90 dB or lower both thresholds are 0: the envelope cannot fall below that, and an open gate
    // stays open.
    if (envelope > cache.openThr)
    {
        open = true;
        holdLeft = (int) ((double) holdMs * 0.001 * sampleRate);
    }
    else if (envelope < cache.closeThr)
    {
        // A hold of 50 ms at 48 kHz counts 2400 samples down; the next one below the threshold
        // closes the gate.
        if (holdLeft > 0)
            --holdLeft;
        else
            open = false;
    }
    const float target = open ? 1.0f : cache.closedGain;
    gain = (gain - target) * (target > gain ? cache.attackCoef : cache.releaseCoef) + target;

    // Neither clearState() nor reset() raises this again.
    lowestGain = std::min (lowestGain, gain);
    *left *= gain;
    if (right != nullptr)
        *right *= gain;
}

} // namespace vx
