// The per-sample helpers of the strip and master stages.
#include "engine/StripDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST (StripDsp, FastTanhMatchesTheLibraryAcrossTheRange)
{
    double worst = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = (float) i * 6.0e-5f; // -12 .. 12, dense near zero too
        worst = std::max (worst, std::abs ((double) vx::tanhFast (x) - std::tanh ((double) x)));
        ASSERT_EQ (vx::tanhFast (-x), -vx::tanhFast (x));
    }
    EXPECT_LT (worst, 2.0e-7);
    EXPECT_EQ (vx::tanhFast (1.0e30f), 1.0f);
}

TEST (StripDsp, NonFiniteScanFindsAnyBadSample)
{
    float block[37] {};
    EXPECT_FALSE (vx::anyNonFinite (block, 37));
    block[36] = std::numeric_limits<float>::max(); // large but finite
    EXPECT_FALSE (vx::anyNonFinite (block, 37));
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                       -std::numeric_limits<float>::infinity() })
        for (int at : { 0, 17, 36 })
        {
            float b[37] {};
            b[at] = bad;
            EXPECT_TRUE (vx::anyNonFinite (b, 37)) << at;
        }
}

// The rational tanh of the saturator and the drive curve: close to the library everywhere,
// odd-symmetric, and exactly +-1 far out.
TEST (StripDsp, RationalTanhMatchesTheLibraryAcrossTheRange)
{
    double worst = 0.0;
    for (int i = -200000; i <= 200000; ++i)
    {
        const float x = (float) i * 6.0e-5f;
        worst = std::max (worst, std::abs ((double) vx::tanhRational (x) - std::tanh ((double) x)));
        ASSERT_EQ (vx::tanhRational (-x), -vx::tanhRational (x));
    }
    EXPECT_LT (worst, 4.0e-7);
    EXPECT_EQ (vx::tanhRational (1.0e30f), 1.0f);
    EXPECT_EQ (vx::tanhRational (-9.0f), -1.0f);
    EXPECT_EQ (vx::tanhRational (0.0f), 0.0f);
}

// The RMS over partial sums is the RMS of one running sum, for lengths around its stride.
TEST (StripDsp, BlockRmsOverPartialSumsIsThePlainRms)
{
    std::vector<float> x (600);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.7f * (float) std::sin (0.37 * (double) i) * (i % 3 == 0 ? 1.0f : 0.01f);
    for (int n : { 0, 1, 7, 8, 9, 64, 128, 513 })
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double) x[(size_t) i] * x[(size_t) i];
        const float plain = (float) std::sqrt (sum / std::max (n, 1));
        EXPECT_NEAR (vx::blockRms (x.data(), n), plain, 1.0e-6f * plain) << n;
    }
}

// The block peak over partial maxima is the largest magnitude, wherever it lies and of either
// sign.
TEST (StripDsp, BlockPeakIsTheLargestMagnitude)
{
    for (int n : { 1, 7, 8, 9, 64, 129 })
        for (int at : { 0, n / 2, n - 1 })
            for (float sign : { 1.0f, -1.0f })
            {
                std::vector<float> x ((size_t) n);
                for (int i = 0; i < n; ++i)
                    x[(size_t) i] = 0.25f * (float) std::sin (0.9 * i);
                x[(size_t) at] = 0.75f * sign;
                EXPECT_EQ (vx::blockPeak (x.data(), n), 0.75f) << n << " " << at;
            }
    EXPECT_EQ (vx::blockPeak (nullptr, 0), 0.0f);
}
