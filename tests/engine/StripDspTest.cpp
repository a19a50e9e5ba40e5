// The per-sample helpers of the strip and master stages.
#include "engine/StripDsp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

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
