// The vectorisable curves against the double library functions: the error bounds the per-sample
// curves of the strip, the master chain and the inserts rely on.
#include "effects/DspBlocks.h"
#include "effects/FastMath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

TEST (FastMath, Exp2StaysWithinFloatRoundingOfTheExactValue)
{
    double worst = 0.0;
    for (int i = -1000000; i <= 1000000; ++i)
    {
        const float x = (float) i * 1.26e-4f; // -126 .. 126
        const double exact = std::exp2 ((double) x);
        worst = std::max (worst, std::abs (vx::exp2Approx (x) - exact) / exact);
    }
    EXPECT_LT (worst, 3.0e-7);
    EXPECT_EQ (vx::exp2Approx (0.0f), 1.0f);
    EXPECT_EQ (vx::exp2Approx (-3.0f), 0.125f);
}

TEST (FastMath, LogStaysWithinFloatRoundingOfTheExactValue)
{
    double worst = 0.0;
    for (int i = 0; i <= 2000000; ++i)
    {
        const float x = (float) std::exp (-16.0 + i * (24.0 / 2000000)); // 1e-7 .. 3000
        const double exact = std::log ((double) x);
        worst = std::max (worst, std::abs (vx::lnApprox (x) - exact) / std::max (1.0, std::abs (exact)));
    }
    EXPECT_LT (worst, 3.0e-7);
    EXPECT_EQ (vx::lnApprox (1.0f), 0.0f);
}

// tanh within 2e-7 absolute and a relative 3e-7 (-130 dB, well inside the -100 dB the curves
// allow), odd-symmetric bit for bit.
TEST (FastMath, TanhStaysWithinBoundsAndIsOdd)
{
    double worstAbs = 0.0, worstRel = 0.0;
    for (int i = 1; i <= 400000; ++i)
    {
        const float x = (float) i * 3.0e-5f; // 0 .. 12, dense near zero
        const double exact = std::tanh ((double) x);
        const double err = std::abs ((double) vx::tanhApprox (x) - exact);
        worstAbs = std::max (worstAbs, err);
        worstRel = std::max (worstRel, err / exact);
        ASSERT_EQ (vx::tanhApprox (-x), -vx::tanhApprox (x));
    }
    EXPECT_LT (worstAbs, 2.0e-7);
    EXPECT_LT (worstRel, 3.0e-7);
    EXPECT_EQ (vx::tanhApprox (0.0f), 0.0f);
    EXPECT_EQ (vx::tanhApprox (1.0e30f), 1.0f);
    EXPECT_EQ (vx::tanhApprox (-1.0e30f), -1.0f);
}

// The oscillators' sine and cosine over a cycle and a half either side: within 1e-6 of the
// exact curve (-120 dB of its amplitude).
TEST (FastMath, CycleSineAndCosineStayWithinBounds)
{
    double worstSin = 0.0, worstCos = 0.0;
    for (int i = -1500000; i <= 1500000; ++i)
    {
        const float p = (float) i * 1.0e-6f;
        const double angle = 2.0 * 3.14159265358979323846 * (double) p;
        worstSin = std::max (worstSin, std::abs (vx::sinCycleApprox (p) - std::sin (angle)));
        worstCos = std::max (worstCos, std::abs (vx::cosCycleApprox (p) - std::cos (angle)));
    }
    EXPECT_LT (worstSin, 1.0e-6);
    EXPECT_LT (worstCos, 1.0e-6);
    EXPECT_EQ (vx::sinCycleApprox (0.0f), 0.0f);
}

// The level conversions of the vectorised gain computers: far below -100 dB of the exact curve
// (1e-4 dB is a gain ratio of 1.2e-5), with the same floor and cut-off as toDb and dbToGain.
TEST (FastMath, LevelConversionsStayWithinTheirBounds)
{
    double worstDb = 0.0, worstGain = 0.0;
    for (double e = -6.0; e <= 3.0; e += 0.0005)
    {
        const float x = (float) std::pow (10.0, e);
        if (x <= 1.0e-6f)
            continue;
        worstDb = std::max (worstDb, std::abs ((double) vx::toDbFast (x) - 20.0 * std::log10 ((double) x)));
    }
    for (float g = -89.99f; g <= 24.0f; g += 0.003f)
    {
        const double exact = std::pow (10.0, (double) g / 20.0);
        worstGain = std::max (worstGain, std::abs ((double) vx::dbToGainFast (g) - exact) / exact);
    }
    EXPECT_LT (worstDb, 2.0e-5);
    EXPECT_LT (worstGain, 1.0e-6);
    for (float x : { 0.0f, 1.0e-6f, -1.0f, 1.0e-9f })
        EXPECT_EQ (vx::toDbFast (x), vx::toDb (x)) << x;
    for (float g : { -90.0f, -120.0f, -1.0e6f })
        EXPECT_EQ (vx::dbToGainFast (g), 0.0f) << g;
    EXPECT_EQ (vx::toDbFast (1.0f), 0.0f);
}
