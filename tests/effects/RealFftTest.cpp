// The spectral effects' transform: FFTW and the fallback give the same frames, the round trip
// gives the input back, and no transform allocates.
#include "effects/RealFft.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The buffer is twice the frame length because the transforms work in place and need room for the
// spectrum; the second half starts at zero. The fixed seed keeps the frames repeatable.
std::vector<float> randomFrame (int size)
{
    std::mt19937 gen (7);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    std::vector<float> v ((size_t) size * 2, 0.0f);
    for (int i = 0; i < size; ++i)
        v[(size_t) i] = u (gen);
    return v;
}
} // namespace

TEST (RealFft, BothEnginesAgreeAndRoundTrip)
{
    for (int order : { 10, 11 })
    {
        // The second argument false forbids FFTW, which pins the fallback as the partner for
        // comparison.
        vx::RealFft fast (order), slow (order, false);
        EXPECT_FALSE (slow.usesFftw());
        if (! fast.usesFftw())
            GTEST_SKIP() << "libfftw3f.so.3 is not installed: only the fallback runs";
        const int size = fast.getSize();
        const auto input = randomFrame (size);

        auto a = input, b = input;
        fast.forward (a.data());
        slow.forward (b.data());
        // A real frame of size samples has size / 2 + 1 complex bins, hence size + 2 floats. The
        // tolerance grows with the root of the size, about 6.4e-4 for 1024.
        for (int k = 0; k < size + 2; ++k)
            ASSERT_NEAR (a[(size_t) k], b[(size_t) k], 2.0e-5f * std::sqrt ((float) size)) << order << " " << k;

        // The inverse includes the scaling, so the caller gets the input back without dividing by
        // the size.
        fast.inverse (a.data());
        slow.inverse (b.data());
        for (int i = 0; i < size; ++i)
        {
            ASSERT_NEAR (a[(size_t) i], input[(size_t) i], 1.0e-5f) << order << " " << i;
            ASSERT_NEAR (b[(size_t) i], input[(size_t) i], 1.0e-5f) << order << " " << i;
        }

        // Fresh copies are needed because a and b now hold round-trip results.
        auto m = input, n = input;
        fast.magnitudes (m.data());
        slow.magnitudes (n.data());
        for (int k = 0; k < 2 * size; ++k)
            ASSERT_NEAR (m[(size_t) k], n[(size_t) k], 2.0e-5f * std::sqrt ((float) size)) << order << " " << k;
    }
}

TEST (RealFft, TransformsAllocateNothing)
{
    for (bool allowFftw : { true, false })
    {
        vx::RealFft fft (10, allowFftw);
        auto frame = randomFrame (fft.getSize());
        // The probe starts after the transform and the frame exist, so their set-up allocations
        // are not counted.
        vxtest::AllocProbe probe;
        for (int k = 0; k < 4; ++k)
        {
            fft.forward (frame.data());
            fft.inverse (frame.data());
            fft.magnitudes (frame.data());
        }
        EXPECT_EQ (probe.count(), 0) << allowFftw;
    }
}
