// Second-order sections over whole blocks against Biquad::process one sample at a time.
#include "engine/Sections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace vx;

namespace
{
// Noise with a slow offset: the low end a high-pass works on, and full-scale peaks.
std::vector<float> testSignal (int n, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) n);
    for (int i = 0; i < n; ++i)
        v[(size_t) i] = 0.6f * u (gen) + 0.35f * (float) std::sin (0.002 * i);
    return v;
}

struct Shape
{
    int type;
    double rate, freq, gain, q;
};
const Shape kShapes[] = {
    { Biquad::HighPass, 48000.0, 80.0, 0.0, 0.707 },   // the channel default
    { Biquad::HighPass, 44100.0, 20.0, 0.0, 0.707 },
    { Biquad::HighPass, 96000.0, 400.0, 0.0, 0.707 },
    { Biquad::LowPass, 48000.0, 12000.0, 0.0, 0.707 },
    { Biquad::Peak, 48000.0, 400.0, -0.5, 0.8 },
    { Biquad::LowShelf, 192000.0, 100.0, 12.0, 0.707 },
};
} // namespace

// A mono block two samples per step: the same filter up to rounding, over blocks of odd and
// even lengths with the state carried between them.
TEST (Sections, MonoTwoSamplesPerStepFollowsTheSectionSampleBySample)
{
    const auto signal = testSignal (4099, 1);
    for (const auto& s : kShapes)
    {
        Biquad fast, slow;
        fast.set (s.type, s.rate, s.freq, s.gain, s.q);
        slow.set (s.type, s.rate, s.freq, s.gain, s.q);
        std::vector<float> block = signal;
        float worst = 0.0f;
        int at = 0;
        for (int n : { 128, 1, 511, 2, 3, 1024, 2430 })
        {
            runSection (fast, block.data() + at, nullptr, n);
            for (int i = at; i < at + n; ++i)
                worst = std::max (worst, std::abs (block[(size_t) i] - slow.process (signal[(size_t) i], 0)));
            at += n;
        }
        ASSERT_EQ (at, (int) signal.size());
        EXPECT_LT (worst, 2.0e-6f) << s.type << " at " << s.freq << " Hz, " << s.rate << " Hz";
        EXPECT_NEAR (fast.z1[0], slow.z1[0], 1.0e-9);
        EXPECT_NEAR (fast.z2[0], slow.z2[0], 1.0e-9);
    }
}

// Stereo, and cascades of up to six sections (some resting at 0 dB), in paired lanes: the very
// same samples as one section after the other on each channel.
TEST (Sections, StereoCascadeGivesTheSameSamples)
{
    const auto left = testSignal (700, 2), right = testSignal (700, 3);
    for (int count = 1; count <= 6; ++count)
    {
        Biquad fast[6], slow[6];
        Biquad* chain[6];
        for (int k = 0; k < count; ++k)
        {
            const auto& s = kShapes[(size_t) k];
            const double gain = k == 3 ? 0.0 : s.gain; // a resting one in the middle
            const int type = k == 3 ? (int) Biquad::Peak : s.type;
            fast[k].set (type, 48000.0, s.freq, gain, s.q);
            slow[k].set (type, 48000.0, s.freq, gain, s.q);
            chain[k] = &fast[k];
        }
        std::vector<float> l = left, r = right;
        runCascadeStereo (chain, count, l.data(), r.data(), 300);
        runCascadeStereo (chain, count, l.data() + 300, r.data() + 300, 400);
        for (size_t i = 0; i < left.size(); ++i)
        {
            float xl = left[i], xr = right[i];
            for (int k = 0; k < count; ++k)
            {
                xl = slow[k].process (xl, 0);
                xr = slow[k].process (xr, 1);
            }
            ASSERT_EQ (l[i], xl) << count << " sections, sample " << i;
            ASSERT_EQ (r[i], xr) << count << " sections, sample " << i;
        }
    }
}
