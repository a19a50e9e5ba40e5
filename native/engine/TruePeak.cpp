#include "engine/TruePeak.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
// Zeroth-order modified Bessel function, for the Kaiser window.
double besselI0 (double x) noexcept
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k)
    {
        const double half = x / (2.0 * k);
        term *= half * half;
        sum += term;
    }
    return sum;
}

float absPeak (const float* x, int n) noexcept
{
    const auto range = juce::FloatVectorOperations::findMinAndMax (x, n);
    return std::max (-range.getStart(), range.getEnd());
}
} // namespace

void TruePeakMeter::prepare (double rate) noexcept
{
    numPhases = rate < 88200.0 ? 4 : 2;

    // A Kaiser-windowed sinc cut at the input's Nyquist frequency, centred on a tap so that
    // phase 0 is the input itself and the others are fractional delays. Each phase is scaled
    // to unity gain at DC. Beta 4 keeps the response flat enough to 20 kHz at 44.1 kHz.
    constexpr double beta = 4.0;
    const int length = numPhases * kTapsPerPhase;
    const double centre = length / 2;
    for (int p = 0; p < numPhases; ++p)
    {
        double sum = 0.0;
        double taps[kTapsPerPhase];
        for (int k = 0; k < kTapsPerPhase; ++k)
        {
            // taps[k] weighs the k-th newest input: the filter's tap k * numPhases + p.
            const double m = (double) (k * numPhases + p) - centre;
            const double x = m / numPhases;
            const double sinc = x == 0.0 ? 1.0 : std::sin (juce::MathConstants<double>::pi * x) / (juce::MathConstants<double>::pi * x);
            const double r = m / centre;
            const double window = besselI0 (beta * std::sqrt (std::max (0.0, 1.0 - r * r))) / besselI0 (beta);
            taps[k] = sinc * window;
            sum += taps[k];
        }
        // Stored oldest first, the order of the input buffer.
        for (int k = 0; k < kTapsPerPhase; ++k)
            coeffs[p][kTapsPerPhase - 1 - k] = (float) (taps[k] / sum);
    }
    std::fill (std::begin (input), std::end (input), 0.0f);
}

float TruePeakMeter::process (const float* x, int n) noexcept
{
    constexpr int history = kTapsPerPhase - 1;
    float peak = 0.0f;
    for (int done = 0; done < n;)
    {
        const int m = std::min (kChunk, n - done);
        float* const fresh = input + history;
        if (x != nullptr)
            std::copy (x + done, x + done + m, fresh);
        else
            std::fill (fresh, fresh + m, 0.0f);

        peak = std::max (peak, absPeak (fresh, m));
        // Output i of a phase weighs inputs i .. i + history of the buffer, oldest first.
        for (int p = 1; p < numPhases; ++p)
        {
            juce::FloatVectorOperations::copyWithMultiply (phaseOut, input, coeffs[p][0], m);
            for (int k = 1; k < kTapsPerPhase; ++k)
                juce::FloatVectorOperations::addWithMultiply (phaseOut, input + k, coeffs[p][k], m);
            peak = std::max (peak, absPeak (phaseOut, m));
        }

        std::copy (input + m, input + m + history, input);
        done += m;
    }
    return peak;
}

} // namespace vx
