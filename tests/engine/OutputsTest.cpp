// Program, monitor and talkback outputs.
#include "EngineFixtures.h"

using namespace vx;
using namespace vxtest;

namespace
{
constexpr int N = 512;

// Channel 0 puts 0.25 on both sides of the master; the monitor is pair 1 (outputs 2, 3).
struct Outputs : ::testing::Test
{
    Outputs() : con (N, 1)
    {
        con.fill (0, 0.25f);
        m().setClamped (ms::monOut, 1.0f);
        con.block(); // the channel's fader ramp settles
    }
    ParamBlock<kNumMasterParams>& m() { return con.e.masterRack; }
    Console con;
};
} // namespace

TEST_F (Outputs, OnAirFadesTheProgramInAndPanicFadesEverythingOut)
{
    m().setClamped (ms::onAir, 1.0f);
    con.block();
    for (int i : { 0, N / 2, N - 1 })
        EXPECT_NEAR (con.out (0, i), 0.25f * (float) (i + 1) / N, 1e-6);
    EXPECT_NEAR (con.out (2, N - 1), 0.25f, 1e-6); // the monitor is not gated by ON AIR

    con.e.panic = true;
    con.block();
    for (int c : { 0, 2 })
    {
        EXPECT_NEAR (con.out (c, 0), 0.25f * (1.0f - 1.0f / N), 1e-6);
        EXPECT_NEAR (con.out (c, N - 1), 0.0f, 1e-6);
    }
    con.block();
    for (int c = 0; c < 8; ++c)
        ASSERT_TRUE (std::all_of (con.outs (c).begin(), con.outs (c).end(), [] (float v) { return v == 0.0f; })) << c;
}

TEST_F (Outputs, TalkbackFadesInTenMillisecondsAndDimsTheMonitor)
{
    m().setClamped (ms::talkOn, 1.0f);
    m().setClamped (ms::talkInput, 1.0f);
    m().setClamped (ms::talkOut, 2.0f); // outputs 4, 5
    m().setClamped (ms::talkToMon, 0.0f);
    con.setInput (1, sine (N, 0.5f, 1000.0f));
    con.block();

    auto peakOf = [&] (int from, int to) {
        float p = 0.0f;
        for (int i = from; i < to; ++i)
            p = std::max (p, std::abs (con.out (4, i)));
        return p;
    };
    EXPECT_LT (peakOf (0, 96), 0.25f * peakOf (480, N)); // still fading in
    EXPECT_GT (peakOf (480, N), 0.4f);                    // full level after 10 ms
    EXPECT_EQ (con.outs (4), con.outs (5));
    const float dim = std::pow (10.0f, -15.0f / 20.0f);
    EXPECT_NEAR (con.out (2, N - 1), 0.25f * dim, 1e-6);  // dimmed by talkDim over the block
    EXPECT_NEAR (con.out (2, 0), 0.25f * (1.0f + (dim - 1.0f) / N), 1e-6);

    m().setClamped (ms::talkOn, 0.0f);
    con.block();
    EXPECT_GT (peakOf (0, 48), 0.1f);                     // fading out ...
    EXPECT_EQ (peakOf (481, N), 0.0f);                    // ... gone within 10 ms
    EXPECT_NEAR (con.out (2, N - 1), 0.25f, 1e-6);        // the dim ramps back
    con.block();
    EXPECT_EQ (peakOf (0, N), 0.0f);
}

TEST_F (Outputs, TalkbackReachesTheMonitorWhenAsked)
{
    m().setClamped (ms::talkOn, 1.0f);
    m().setClamped (ms::talkInput, 1.0f);
    m().setClamped (ms::talkDim, 0.0f);
    con.setInput (1, sine (N, 0.5f, 1000.0f));
    con.block();
    con.block();
    float maxDiff = 0.0f;
    for (int i = 0; i < N; ++i)
        maxDiff = std::max (maxDiff, std::abs (con.out (2, i) - 0.25f));
    EXPECT_GT (maxDiff, 0.4f); // the talk signal rides on the monitor
}

TEST_F (Outputs, TalkbackWithoutAnInputStillDimsTheMonitor)
{
    m().setClamped (ms::talkOn, 1.0f);
    m().setClamped (ms::talkInput, -1.0f);
    m().setClamped (ms::talkOut, 2.0f);
    con.block();
    con.block();
    EXPECT_TRUE (std::all_of (con.outs (4).begin(), con.outs (4).end(), [] (float v) { return v == 0.0f; }));
    EXPECT_NEAR (con.out (2, N - 1), 0.25f * std::pow (10.0f, -15.0f / 20.0f), 1e-6);
}

TEST_F (Outputs, MonitorSourcesAndTheSharedPair)
{
    auto& c = con.e.channel (0);
    // The aux mix.
    c.params.setClamped (ch::monSend, 40.0f);
    m().setClamped (ms::monitorSource, 1.0f);
    con.block();
    EXPECT_NEAR (con.out (2, N - 1), 0.1f, 1e-6);

    // A solo in PFL mode: the monitor plays that channel before its fader; the program is unchanged.
    m().setClamped (ms::onAir, 1.0f);
    c.params.setClamped (ch::solo, 1.0f);
    c.params.setClamped (ch::fader, -20.0f);
    con.block();
    con.block();
    EXPECT_NEAR (con.out (2, N - 1), 0.25f, 1e-6);
    EXPECT_NEAR (con.out (0, N - 1), 0.025f, 1e-6);

    // The monitor on the program's pair replaces the program there.
    c.params.setClamped (ch::solo, 0.0f);
    m().setClamped (ms::monitorSource, 0.0f);
    m().setClamped (ms::onAir, 0.0f);
    m().setClamped (ms::monOut, 0.0f);
    con.block();
    con.block();
    EXPECT_NEAR (con.out (0, N - 1), 0.025f, 1e-6);
    EXPECT_EQ (con.out (2, N - 1), 0.0f);

    // monOut -1: no monitor anywhere.
    m().setClamped (ms::monOut, -1.0f);
    con.block();
    for (int ch = 0; ch < 8; ++ch)
        EXPECT_EQ (con.out (ch, N - 1), 0.0f) << ch;
}
