/*
 * Turns stereo samples into loudness readings in two halves that meet only at a ring of block mean
 * squares and one atomic peak. The feed filters each sample twice, sums the squares of both
 * channels and pushes a mean whenever a block fills, however the calls divide the audio. The
 * calculator drains the ring into a circular window, derives the momentary and short-term values
 * from it, and passes the 400 ms means above -70 LUFS to a histogram. The integrated value is
 * worked out afresh from that histogram after each added block.
 */
#include "engine/Loudness.h"

#include <climits>
#include <cmath>

namespace vx
{

namespace
{
constexpr double kPi = 3.14159265358979323846;

// 10 log10 of a mean square, as loudness in LUFS.
inline double lufs (double meanSquare) noexcept { return 10.0 * std::log10 (meanSquare + 1.0e-12) - 0.691; }

// One transposed direct form II step.
inline double tdf2 (const double (&c)[5], double (&z)[2], double x) noexcept
{
    const double y = c[0] * x + z[0];
    // The order matters: y needs the old z[0], and this line needs the old z[1], which the next
    // one overwrites.
    z[0] = c[1] * x - c[3] * y + z[1];
    z[1] = c[2] * x - c[4] * y;
    return y;
}
} // namespace

//==============================================================================
void LoudnessFeed::prepare (double rate) noexcept
{
    // Rewrites plain fields that process() uses, so the two must not overlap. The ring and
    // truePeak are left as they are, so blocks already measured still reach the reader.
    sampleRate = rate;

    {
        const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
        // The tangent prewarps the corner, keeping it at f0 whatever the rate; dividing by a0
        // gives the leading denominator coefficient of 1 that tdf2 assumes.
        const double k = std::tan (kPi * f0 / rate);
        const double vh = std::pow (10.0, gainDb / 20.0);
        const double vb = std::pow (vh, 0.4996667741545416);
        const double a0 = 1.0 + k / q + k * k;
        pre[0] = (vh + vb * k / q + k * k) / a0;
        pre[1] = 2.0 * (k * k - vh) / a0;
        pre[2] = (vh - vb * k / q + k * k) / a0;
        pre[3] = 2.0 * (k * k - 1.0) / a0;
        pre[4] = (1.0 - k / q + k * k) / a0;
    }
    {
        const double f0 = 38.13547087602444, q = 0.5003270373238773;
        const double k = std::tan (kPi * f0 / rate);
        const double a0 = 1.0 + k / q + k * k;
        // These sum to zero, so a constant offset in the signal adds no lasting energy.
        hp[0] = 1.0;
        hp[1] = -2.0;
        hp[2] = 1.0;
        hp[3] = 2.0 * (k * k - 1.0) / a0;
        hp[4] = (1.0 - k / q + k * k) / a0;
    }

    for (auto* z : { preState, hpState })
        z[0][0] = z[0][1] = z[1][0] = z[1][1] = 0.0;
    peakL.prepare (rate);
    peakR.prepare (rate);
    sum = 0.0;
    count = 0;
    blockLength = std::max (1, (int) (0.1 * rate));
}

void LoudnessFeed::process (const float* left, const float* right, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        const float x[2] = { left != nullptr ? left[i] : 0.0f, right != nullptr ? right[i] : 0.0f };

        for (int c = 0; c < 2; ++c)
        {
            const float shelved = (float) tdf2 (pre, preState[c], (double) x[c]);
            const float weighted = (float) tdf2 (hp, hpState[c], (double) shelved);
            sum += (double) weighted * (double) weighted;
        }

        // The count carries over between calls: with 4800-sample blocks and calls of 512, the
        // first block ends 192 samples into the tenth call and the other 320 open the next.
        if (++count >= blockLength)
        {
            // Divided by the sample count, not by the channels: the same signal on both sides
            // reads about 3 dB above one side alone.
            ring.push ((float) (sum / (double) count));
            sum = 0.0;
            count = 0;
        }
    }

    raisePeak (truePeak, std::max (peakL.process (left, n), peakR.process (right, n)));
}

//==============================================================================
LoudnessCalc::LoudnessCalc() = default;

void LoudnessCalc::add (float meanSquare)
{
    const int before = filled;
    window[next] = (double) meanSquare;
    next = (next + 1) % kWindow;
    filled = std::min (filled + 1, kWindow);

    auto meanOfLast = [this] (int k) {
        double s = 0.0;
        // next already points past the newest block, so i = 1 is the newest. With next = 1 and k =
        // 4 this reads slots 0, 29, 28 and 27.
        for (int i = 1; i <= k; ++i)
            s += window[(next - i + kWindow) % kWindow];
        return s / (double) k;
    };

    const double h = meanOfLast (std::min (filled, 4));
    momentary = (float) lufs (h);
    shortTerm = (float) lufs (meanOfLast (filled));
    if (filled >= 4)
        momentaryMax = std::max (momentaryMax, momentary);
    if (filled == kWindow)
        shortTermMax = std::max (shortTermMax, shortTerm);

    // From the fourth block on, every new block completes a 400 ms stretch that shares three
    // blocks with the one before.
    if (before >= 3 && momentary > -70.0f)
        gated.add (h, momentary);

    if (gated.count > 0)
        integrated = gated.integrated();
}

void LoudnessCalc::raiseTruePeak (float linearPeak) noexcept
{
    // The floor keeps log10 away from zero; at -120 it cannot raise a maximum that starts at -100.
    const float db = linearPeak > 1.0e-6f ? 20.0f * std::log10 (linearPeak) : -120.0f;
    truePeakMax = std::max (truePeakMax, db);
}

int LoudnessCalc::drain (LoudnessFeed& feed)
{
    const int n = feed.ring.read (INT_MAX, [this] (const float* blocks, int count) {
        for (int i = 0; i < count; ++i)
            add (blocks[i]);
    });
    raiseTruePeak (takePeak (feed.truePeak));
    return n;
}

void LoudnessCalc::reset()
{
    filled = 0;
    std::fill (std::begin (window), std::end (window), 0.0);
    gated.clear();
    integrated = -100.0f;
    momentaryMax = shortTermMax = -100.0f;
    truePeakMax = -100.0f;
}

//==============================================================================
LoudnessCalc::GatedBlocks::GatedBlocks() : bins ((size_t) kBins) {}

int LoudnessCalc::GatedBlocks::binOf (float loudness) noexcept
{
    // Monotonic in the loudness, so a block in a bin above the threshold's is above the threshold.
    return juce::jlimit (0, kBins - 1, (int) std::floor ((loudness - kFloor) / kWidth));
}

void LoudnessCalc::GatedBlocks::add (double meanSquare, float loudness)
{
    auto& bin = bins[(size_t) binOf (loudness)];
    if ((int) kept.size() < kStored)
    {
        // Prepends to the bin's list: the new entry links to the former head, then becomes the
        // head. Links are indices, so they survive the vector growing.
        kept.push_back ({ loudness, (float) meanSquare, bin.first });
        bin.first = (int) kept.size() - 1;
        ++bin.stored;
    }
    // Totals include blocks that were not stored, which lets integrated() work out the unkept
    // remainder.
    bin.sum += meanSquare;
    ++bin.count;
    sum += meanSquare;
    ++count;
}

void LoudnessCalc::GatedBlocks::clear()
{
    std::fill (bins.begin(), bins.end(), Bin {});
    kept.clear(); // keeps its capacity: a reset during a show does not allocate again
    sum = 0.0;
    count = 0;
}

float LoudnessCalc::GatedBlocks::integrated() const
{
    if (count == 0)
        return -100.0f;

    // The relative gate lies 10 LU below the mean of all blocks past the absolute gate.
    const float threshold = (float) (lufs (sum / (double) count) - 10.0);
    const int cut = binOf (threshold);
    double passSum = 0.0, passCount = 0.0;
    for (int i = cut + 1; i < kBins; ++i)
    {
        passSum += bins[(size_t) i].sum;
        passCount += bins[(size_t) i].count;
    }

    const auto& bin = bins[(size_t) cut];
    if (bin.count > 0)
    {
        double keptSum = 0.0, keptPassSum = 0.0;
        int keptPass = 0;
        for (int k = bin.first; k >= 0; k = kept[(size_t) k].next)
        {
            const auto& block = kept[(size_t) k];
            keptSum += block.meanSquare;
            if (block.loudness > threshold)
            {
                keptPassSum += block.meanSquare;
                ++keptPass;
            }
        }
        passSum += keptPassSum;
        passCount += keptPass;

        const int unkept = bin.count - bin.stored;
        if (unkept > 0)
        {
            // If 3 of 4 kept blocks pass and 10 were not kept, the share is 0.75 and 7.5 blocks
            // are added. With none kept, the bin's mean decides for all.
            const double share = bin.stored > 0 ? (double) keptPass / bin.stored
                                                : (lufs (bin.sum / bin.count) > threshold ? 1.0 : 0.0);
            // Kept values were rounded to float, so the difference can fall slightly below zero.
            passSum += std::max (0.0, bin.sum - keptSum) * share;
            passCount += unkept * share;
        }
    }
    return passCount > 0.0 ? (float) lufs (passSum / passCount) : -100.0f;
}

} // namespace vx
