/*
 * Estimates a tempo from onset values by autocorrelation. pull() drains the ring into a circular
 * history and, about once per second of new frames, has estimate() search that history for its
 * strongest repeat. Early exits leave bpm at its previous value and set only confidence to zero,
 * so the two must be read together.
 */
#include "engine/Tempo.h"

#include <array>
#include <climits>
#include <cmath>

namespace vx
{

bool TempoDetector::pull (OnsetRing& ring, double onsetFrameRate)
{
    const int available = ring.read (INT_MAX, [this] (const float* values, int count) {
        for (int i = 0; i < count; ++i)
        {
            history[writeIndex] = values[i];
            writeIndex = (writeIndex + 1) % kHistory;
        }
        filled = std::min (filled + count, kHistory);
    });
    if (available == 0)
        return false;

    rate = onsetFrameRate;
    framesSinceEstimate += available;
    // New frames keep counting while the history is under six seconds, so the first estimate comes
    // as soon as that is reached.
    if (framesSinceEstimate < (int) rate || filled < (int) (6.0 * rate))
        return false;

    framesSinceEstimate = 0;
    estimate();
    return true;
}

void TempoDetector::estimate()
{
    const int n = filled;
    if (n == 0)
    {
        confidence = 0.0f;
        return;
    }

    // The history in time order, without its mean.
    std::array<float, kHistory> x;
    // Adding kHistory keeps the dividend from going negative before the buffer has wrapped.
    const int oldest = (writeIndex - n + kHistory) % kHistory;
    double mean = 0.0;
    for (int k = 0; k < n; ++k)
    {
        x[(size_t) k] = history[(oldest + k) % kHistory];
        mean += x[(size_t) k];
    }
    mean /= n;
    double energy = 0.0;
    for (int k = 0; k < n; ++k)
    {
        x[(size_t) k] = (float) (x[(size_t) k] - mean);
        energy += (double) x[(size_t) k] * x[(size_t) k];
    }
    if (energy < 1.0e-6)
    {
        confidence = 0.0f;
        return;
    }

    // Lags from 180 BPM down to 60 BPM. Below 3 frames per second even 180 BPM would be a lag
    // under one frame; the search starts at one frame then.
    const double framesPerMinute = 60.0 * rate;
    const int lowest = std::max (1, (int) std::floor (framesPerMinute / 180.0));
    const int highest = (int) std::ceil (framesPerMinute / 60.0);
    if (lowest > highest || n / 2 <= lowest)
    {
        confidence = 0.0f;
        return;
    }

    double bestScore = 0.0, scoreSum = 0.0;
    int bestLag = 0, scores = 0;
    for (int j = lowest; j <= highest && j < n / 2; ++j)
    {
        double r = 0.0;
        for (int k = j; k < n; ++k)
            r += (double) x[(size_t) k] * x[(size_t) (k - j)];
        // A bell curve over octaves, centred on 120 BPM, settles half- and double-tempo ties: 60
        // BPM is weighted by about 0.54.
        const double w = std::log2 ((framesPerMinute / j) / 120.0) / 0.9;
        const double score = (r / energy) * std::exp (-0.5 * w * w);
        if (score > bestScore)
        {
            bestScore = score;
            bestLag = j;
        }
        scoreSum += score;
        ++scores;
    }

    if (bestLag > 0)
    {
        bpm = (float) (framesPerMinute / bestLag);
        // Confidence is the winner's lead over the average score: 0.40 against 0.25 gives 0.6, and
        // a lone candidate gives 0.
        confidence = (float) juce::jlimit (0.0, 1.0, (bestScore - scoreSum / scores) * 4.0);
    }
    else
    {
        confidence = 0.0f;
    }
}

} // namespace vx
