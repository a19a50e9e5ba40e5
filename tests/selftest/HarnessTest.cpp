// The self test's shared measures and number texts, which every report line is made of.
#include "selftest/RunFolder.h"
#include "selftest/SelfTestRun.h"

#include <gtest/gtest.h>

using namespace vx::selftest;

TEST (SelfTestHarness, NumberTextsTakeTheStreamFormsWithAPoint)
{
    struct Case { juce::String text, expected; };
    const Case cases[] {
        { general (35.0), "35" },          { general (12.5), "12.5" },      { general (0.1), "0.1" },
        { general (150.0f), "150" },       { general (0.35f * 100.0f), "35" }, { general (-0.5), "-0.5" },
        { general (1234567.0), "1.23457e+06" },
        { fixed (-120.0, 1), "-120.0" },   { fixed (999.0, 1), "999.0" },   { fixed (100.0, 2), "100.00" },
        { fixed (-19.994, 2), "-19.99" },  { fixed (0.25, 1), "0.2" },      { fixed (-0.04, 1), "-0.0" },
        { whole (-1 - 4800), "-4801" },    { whole (24000), "24000" },      { flag (true), "1" },
        { flag (false), "0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

TEST (SelfTestHarness, LevelsFloorAtMinus120)
{
    EXPECT_DOUBLE_EQ (meterDb (0.1), -20.0);
    EXPECT_DOUBLE_EQ (meterDb (1e-6), -120.0);
    EXPECT_DOUBLE_EQ (meterDb (0.0), -120.0);
    EXPECT_DOUBLE_EQ (meterDb (-1.0), -120.0);
    EXPECT_NEAR (meterDb (1.001e-6), -119.99, 0.01);

    // Silence over any number of blocks reads the 1e-12 floor; a full-scale square wave 0 dB.
    EXPECT_NEAR (levelOfSquares (0.0, 40), -120.0, 1e-9);
    EXPECT_NEAR (levelOfSquares (200.0 * kBlock, 200), 0.0, 1e-9);
    EXPECT_NEAR (levelOfSquares (0.01 * 100 * kBlock, 100), -20.0, 1e-9);
}

// The sine continues over blocks and checks: a silent block still advances the phase.
TEST (SelfTestHarness, TestSinePhaseRunsOnAcrossBlocksAndSilence)
{
    vxtest::RunFolder folder;
    vx::selftest::Run run;
    run.in1.fill (0.25f);

    // The phase as the run adds it up, one step per sample.
    double phase = 0.0;
    const auto advanceBlock = [&phase] {
        for (int i = 0; i < kBlock; ++i)
            phase += kSineStep;
    };

    run.sineBlock (0.5f);
    EXPECT_EQ (run.in0[0], 0.0f);
    EXPECT_EQ (run.in0[1], (float) std::sin (kSineStep) * 0.5f);
    advanceBlock();

    run.sineBlock (0.0f);
    for (const float s : run.in0)
        EXPECT_EQ (s, 0.0f);
    advanceBlock();

    run.sineBlock (0.05f);
    EXPECT_EQ (run.in0[0], (float) std::sin (phase) * 0.05f);
    advanceBlock();
    EXPECT_EQ (run.nextPhase(), phase);

    // Only input buffer 0 carries the sine.
    for (const float s : run.in1)
        EXPECT_EQ (s, 0.25f);
}
