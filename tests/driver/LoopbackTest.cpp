// Loopback I/O through the shared ring, the zero time stamps and the volume law.
#include "driver/DriverFixture.h"

#include <cmath>

using namespace vxtest;

namespace {

// Interleaved stereo frames whose samples are all different and never zero.
std::vector<float> frames (uint32_t count, float base)
{
    // Two samples per frame: frames (16, 1.0f) runs from 1.000 to 1.031 over 32 samples. A
    // positive base matters, because the tests take zero for silence.
    std::vector<float> v (size_t (count) * 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = base + float (i) * 0.001f;
    return v;
}

std::vector<float> slice (const std::vector<float>& v, size_t firstFrame, size_t count)
{
    // Frame positions are doubled to sample positions: first frame 6 with count 10 takes samples
    // 12 to 31.
    return std::vector<float> (v.begin() + long (firstFrame * 2), v.begin() + long ((firstFrame + count) * 2));
}

bool silent (const std::vector<float>& v)
{
    // The comparison is exact: the driver is expected to hand out real zeros, not merely quiet
    // samples.
    for (float s : v)
        if (s != 0.0f)
            return false;
    return true;
}

// Starts the output device before each test, so the shared ring exists, and turns plain frame
// positions into the cycles that the driver expects.
class LoopbackTest : public DriverTest
{
protected:
    void SetUp() override
    {
        DriverTest::SetUp();
        ASSERT_EQ (host->api().StartIO (host->driver(), kDevice, 0), kNoError);
    }

    // The data comes by value because io() takes a buffer that can be written to, and the caller
    // still compares against its own copy.
    OSStatus write (double outputTime, std::vector<float> data, ObjectID device = kDevice)
    {
        const uint32_t n = uint32_t (data.size() / 2);
        // cycleAt() puts the output n frames after now, so subtracting n lands the block exactly
        // at `outputTime`.
        IOCycleInfo c = DriverHost::cycleAt (outputTime - n, n);
        return host->io (device, kOutputStream, kOpWriteMix, c, data.data(), n);
    }

    std::vector<float> read (double inputTime, uint32_t n, ObjectID device = kDevice)
    {
        // The fill value is neither silence nor a sample of the tests, so a read that leaves the
        // buffer untouched passes neither check.
        std::vector<float> out (size_t (n) * 2, -7.0f);
        IOCycleInfo c = DriverHost::cycleAt (inputTime + n, n);
        EXPECT_EQ (host->io (device, kInputStream, kOpReadInput, c, out.data(), n), kNoError);
        return out;
    }
};

} // namespace

TEST_F (LoopbackTest, FramesPastTheRingEndContinueAtItsStart)
{
    const auto data = frames (16, 1.0f);
    // The ring has 65536 frames, so this block has 6 frames before the end and 10 after it.
    ASSERT_EQ (write (65530, data), kNoError);
    EXPECT_EQ (read (65530, 16), data);
    // The same frames seen by position: 65530..65535 and then ring frames 0..9.
    EXPECT_EQ (read (65530, 6), slice (data, 0, 6));
    EXPECT_EQ (read (0, 10), slice (data, 6, 10));
    // The mirror device reads the same ring.
    ASSERT_EQ (host->api().StartIO (host->driver(), kMirror, 0), kNoError);
    EXPECT_EQ (read (65530, 16, kMirror), data);
}

TEST_F (LoopbackTest, NegativeSampleTimesOfTheFirstCyclesLandAtTheRingEnd)
{
    const auto data = frames (16, 2.0f);
    // Frame -8 is ring frame 65528. A remainder that kept the minus sign would point in front of
    // the ring.
    ASSERT_EQ (write (-8, data), kNoError);
    EXPECT_EQ (read (-8, 16), data);
    EXPECT_EQ (read (0, 8), slice (data, 8, 8));
    // -65544 + 65536 = -8, the position written above.
    EXPECT_EQ (read (-65544, 8), slice (data, 0, 8)) << "one ring length earlier is the same ring frame";
    const auto half = frames (1, 9.0f);
    // The floor of -0.5 is -1, the last ring frame; cutting off the fraction would give frame 0
    // and the read at -1 would miss it.
    ASSERT_EQ (write (-0.5, half), kNoError) << "a fractional time counts from its floor";
    EXPECT_EQ (read (-1, 1), half);
}

TEST_F (LoopbackTest, AReadWaitsUntilEveryAskedFrameWasWritten)
{
    const double T = 10000;
    const auto first = frames (512, 3.0f);
    ASSERT_EQ (write (T - 1, first), kNoError);   // ends at T + 511
    // 511 of the 512 frames are there, yet the whole block is silent: a read gets everything or
    // nothing.
    EXPECT_TRUE (silent (read (T, 512)));
    const auto second = frames (512, 4.0f);
    ASSERT_EQ (write (T, second), kNoError);   // ends at T + 512
    EXPECT_EQ (read (T, 512), second);
}

TEST_F (LoopbackTest, StaleAudioIsWipedOnceTheWriterStops)
{
    const auto old = frames (512, 5.0f);
    ASSERT_EQ (write (0, old), kNoError);
    EXPECT_EQ (read (0, 512), old);
    // This read has a second use: finding nothing fresh makes it ask for the stale ring to be
    // wiped.
    EXPECT_TRUE (silent (read (4096, 512))) << "nothing fresh";
    const auto fresh = frames (512, 6.0f);
    ASSERT_EQ (write (8192, fresh), kNoError);
    EXPECT_EQ (read (8192, 512), fresh);
    // These frames lie before the end of the newest write, so the freshness check alone would let
    // them through. Only the wipe explains the silence.
    EXPECT_TRUE (silent (read (0, 512))) << "the old audio never plays again";
}

TEST_F (LoopbackTest, MuteSilencesReadersWhileWritesGoOn)
{
    const uint32_t on = 1, off = 0;
    const auto a = frames (512, 7.0f);
    ASSERT_EQ (write (0, a), kNoError);
    // Muting the reader also asks for the ring to be wiped, which the last check of this test
    // relies on.
    ASSERT_EQ (host->setValue (kInputMute, sel ("bcvl"), on), kNoError);
    EXPECT_TRUE (silent (read (0, 512)));
    const auto b = frames (512, 8.0f);
    ASSERT_EQ (write (512, b), kNoError);
    EXPECT_TRUE (silent (read (512, 512)));
    // The input control muted and the output control unmutes: both act on one mute state.
    ASSERT_EQ (host->setValue (kOutputMute, sel ("bcvl"), off), kNoError);
    const auto c = frames (512, 9.0f);
    ASSERT_EQ (write (1024, c), kNoError);
    EXPECT_EQ (read (1024, 512), c) << "writes went on while muted";
    EXPECT_TRUE (silent (read (0, 512))) << "what was in the ring when the reader was muted is gone";
}

TEST_F (LoopbackTest, GainScalesWhatReadersGetNotWhatIsStored)
{
    ASSERT_EQ (host->setValue (kOutputVolume, sel ("lcdv"), -6.0f), kNoError);
    const auto data = frames (64, 0.5f);
    ASSERT_EQ (write (100, data), kNoError);
    // About 0.501 for -6 dB.
    const float gain = std::pow (10.0f, -6.0f / 20.0f);
    const auto got = read (100, 64);
    for (size_t i = 0; i < data.size(); ++i)
        ASSERT_FLOAT_EQ (got[i], data[i] * gain) << i;
    ASSERT_EQ (host->setValue (kOutputVolume, sel ("lcdv"), 0.0f), kNoError);
    // The same frames come back unscaled without a new write, so the gain is applied while reading
    // and the ring keeps the original samples.
    EXPECT_EQ (read (100, 64), data);
}

TEST_F (LoopbackTest, LateWritesAndOtherOperationsAreRefusedOrIgnored)
{
    auto data = frames (16, 1.5f);
    IOCycleInfo late = DriverHost::cycleAt (0, 16);
    late.outputTime.sampleTime = 200;
    // The limit is 200 + 16 = 216. 217 is refused, and 216 further down is still accepted.
    late.currentTime.sampleTime = 217;   // past the output time plus the frame count
    EXPECT_EQ (fourCCText (host->io (kDevice, kOutputStream, kOpWriteMix, late, data.data(), 16)), "what");
    EXPECT_TRUE (silent (read (200, 16))) << "a late write writes nothing";
    late.currentTime.sampleTime = 216;
    EXPECT_EQ (host->io (kDevice, kOutputStream, kOpWriteMix, late, data.data(), 16), kNoError);
    EXPECT_EQ (read (200, 16), data);

    bool will = false, inPlace = false;
    auto& t = host->api();
    ASSERT_EQ (t.WillDoIOOperation (host->driver(), kMirror, 0, kOpReadInput, &will, &inPlace), kNoError);
    EXPECT_TRUE (will && inPlace);
    ASSERT_EQ (t.WillDoIOOperation (host->driver(), kDevice, 0, kOpWriteMix, &will, &inPlace), kNoError);
    EXPECT_TRUE (will && inPlace);
    // An operation the driver does not take part in is answered with `will` false, not with an
    // error status.
    ASSERT_EQ (t.WillDoIOOperation (host->driver(), kDevice, 0, fourCC ("mix "), &will, &inPlace), kNoError);
    EXPECT_FALSE (will);
    std::vector<float> untouched (32, 4.0f);
    // Performing it anyway succeeds and leaves the buffer as it was.
    EXPECT_EQ (host->io (kDevice, kOutputStream, fourCC ("mix "), late, untouched.data(), 16), kNoError);
    EXPECT_EQ (untouched, std::vector<float> (32, 4.0f));
}

TEST_F (LoopbackTest, StartCountsKeepTheRingWhileEitherDeviceRuns)
{
    auto& t = host->api();
    auto d = host->driver();
    // A stop without a start is refused, and the checks that follow show that it left the other
    // device's count alone.
    EXPECT_EQ (fourCCText (t.StopIO (d, kMirror, 0)), "nope") << "the mirror was never started";
    EXPECT_EQ (host->u32 (kDevice, sel ("goin")), 1u);
    EXPECT_EQ (host->u32 (kMirror, sel ("goin")), 0u);

    const auto data = frames (32, 1.25f);
    ASSERT_EQ (write (1000, data), kNoError);
    // The mirror starts before the output device stops, so the ring has a user at every moment.
    // With the two calls swapped, the last stop would drop the ring and its audio.
    ASSERT_EQ (t.StartIO (d, kMirror, 0), kNoError);
    ASSERT_EQ (t.StopIO (d, kDevice, 0), kNoError);
    EXPECT_EQ (host->u32 (kDevice, sel ("goin")), 0u);
    EXPECT_EQ (read (1000, 32, kMirror), data) << "the ring lives on while the mirror runs";

    // Now no device runs, and the next start gets a new ring.
    ASSERT_EQ (t.StopIO (d, kMirror, 0), kNoError);
    ASSERT_EQ (t.StartIO (d, kMirror, 0), kNoError);
    EXPECT_TRUE (silent (read (1000, 32, kMirror))) << "a new ring starts out silent";

    // Starts nest.
    ASSERT_EQ (t.StartIO (d, kDevice, 0), kNoError);
    ASSERT_EQ (t.StartIO (d, kDevice, 0), kNoError);
    // Two starts and one stop leave one start open, so the device still runs.
    ASSERT_EQ (t.StopIO (d, kDevice, 0), kNoError);
    EXPECT_EQ (host->u32 (kDevice, sel ("goin")), 1u);
}

TEST_F (DriverTest, ZeroTimeStampsComeOncePerPeriodOfTheClock)
{
    // At 48 kHz a frame lasts 20833.3 ns; times 3/125 that is 500 ticks. The time base is set
    // before reload(), so the new driver works with it from its start.
    setTimeBase (125, 3);   // 24 MHz ticks: 500 per frame at 48 kHz
    reload();
    const uint64_t anchor = 5'000'000;
    setSimulatedTime (anchor);
    ASSERT_EQ (host->api().StartIO (host->driver(), kDevice, 0), kNoError);
    // Only the output device was started, but the mirror gives the same stamp: both devices share
    // one clock.
    auto s = host->zeroTimeStamp (kMirror);
    EXPECT_EQ (s.sampleTime, 0.0);
    EXPECT_EQ (s.hostTime, anchor);

    const uint64_t period = 16384ull * 500;
    // One tick before the period of 16384 * 500 = 8,192,000 ticks is over, the old stamp still
    // stands.
    setSimulatedTime (anchor + period - 1);
    EXPECT_EQ (host->zeroTimeStamp (kDevice).sampleTime, 0.0);
    setSimulatedTime (anchor + period);
    s = host->zeroTimeStamp (kDevice);
    EXPECT_EQ (s.sampleTime, 16384.0);
    EXPECT_EQ (s.hostTime, anchor + period);

    // One period per call at the most, however far the clock has gone.
    setSimulatedTime (anchor + 4 * period);
    // The clock jumped from one period to four. Each call moves one period on, whichever device
    // asks, so mirror and output device take turns on the way to 65536; once there, a further call
    // changes nothing.
    EXPECT_EQ (host->zeroTimeStamp (kMirror).sampleTime, 32768.0);
    EXPECT_EQ (host->zeroTimeStamp (kDevice).sampleTime, 49152.0);
    s = host->zeroTimeStamp (kDevice);
    EXPECT_EQ (s.sampleTime, 65536.0);
    EXPECT_EQ (s.hostTime, anchor + 4 * period);
    EXPECT_EQ (host->zeroTimeStamp (kDevice).sampleTime, 65536.0);

    double st = 0;
    uint64_t ht = 0, seed = 0;
    ASSERT_EQ (host->api().GetZeroTimeStamp (host->driver(), kDevice, 0, &st, &ht, &seed), kNoError);
    EXPECT_EQ (seed, 1u);
    // The time base is shared by the process, so the tests that follow need it back at one tick
    // per nanosecond.
    setTimeBase (1, 1);
}

TEST_F (DriverTest, TheAdjustableClockRunsOnePercentFastAtFullPitch)
{
    setTimeBase (125, 3);
    reload();
    const float full = 1.0f;
    ASSERT_EQ (host->setValue (kPitch, sel ("spcv"), full), kNoError);
    // Still on the fixed clock: the pitch does not count yet.
    const uint64_t anchor = 7'000'000;
    setSimulatedTime (anchor);
    ASSERT_EQ (host->api().StartIO (host->driver(), kDevice, 0), kNoError);
    // A full period at 495 ticks per frame, but still short of the 16384 * 500 ticks that the
    // fixed clock needs.
    setSimulatedTime (anchor + 16384ull * 495);
    EXPECT_EQ (host->zeroTimeStamp (kDevice).sampleTime, 0.0);

    // Changing the source does not move the time. The next call finds the shorter period already
    // over and gives the stamp that was held back before.
    ASSERT_EQ (host->setValue (kClockSource, sel ("scci"), uint32_t (1)), kNoError);
    EXPECT_EQ (host->zeroTimeStamp (kDevice).sampleTime, 16384.0) << "495 ticks per frame: one per cent sooner";
    EXPECT_EQ (host->zeroTimeStamp (kDevice).hostTime, anchor + 16384ull * 495);

    const float slow = 0.0f;
    ASSERT_EQ (host->setValue (kPitch, sel ("spcv"), slow), kNoError);
    // The second period starts at the first stamp's host time, 16384 * 495 after the anchor, and
    // takes 505 ticks per frame. The pitch set after that stamp therefore governs the whole
    // period, and one tick early the stamp must not move.
    setSimulatedTime (anchor + 16384ull * (495 + 505) - 1);
    EXPECT_EQ (host->zeroTimeStamp (kDevice).sampleTime, 16384.0);
    setSimulatedTime (anchor + 16384ull * (495 + 505));
    EXPECT_EQ (host->zeroTimeStamp (kDevice).sampleTime, 32768.0) << "pitch 0: one per cent slow";
    setTimeBase (1, 1);
}

TEST_F (DriverTest, TicksPerFrameFollowTheRate)
{
    setTimeBase (125, 3);
    reload();
    // Setting the rate only makes the driver ask for the change; it is carried out by
    // performRequests(). The wait allows for a request that comes a little after the set call
    // returns.
    ASSERT_EQ (host->setValue (kDevice, sel ("nsrt"), 96000.0), kNoError);
    ASSERT_TRUE (host->waitForRequests (1, std::chrono::milliseconds (2000)));
    host->performRequests();
    const uint64_t anchor = 1'000'000;
    setSimulatedTime (anchor);
    ASSERT_EQ (host->api().StartIO (host->driver(), kDevice, 0), kNoError);
    // Twice the rate halves the ticks per frame, from 500 to 250, while a period stays at 16384
    // frames.
    setSimulatedTime (anchor + 16384ull * 250);
    const auto s = host->zeroTimeStamp (kDevice);
    EXPECT_EQ (s.sampleTime, 16384.0);
    EXPECT_EQ (s.hostTime, anchor + 16384ull * 250);
    setTimeBase (1, 1);
}

TEST_F (DriverTest, VolumeLawOfTheControls)
{
    struct SetCase
    {
        const char* selector;
        float value;
        float decibels;
        float scalar;
    };
    // Setting follows a straight line, scalar = (dB + 64) / 64: -32 dB gives 0.5 and -16 dB gives
    // 0.75. Values outside -64..0 dB or 0..1 are moved to the nearest end, so -70 reads back as
    // -64 and 3 as 0.
    const SetCase sets[] = {
        { "lcdv", -64.0f, -64.0f, 0.0f }, { "lcdv", -70.0f, -64.0f, 0.0f }, { "lcdv", 3.0f, 0.0f, 1.0f },
        { "lcdv", -32.0f, -32.0f, 0.5f }, { "lcdv", 0.0f, 0.0f, 1.0f },    { "lcsv", 0.5f, -32.0f, 0.5f },
        { "lcsv", 0.0f, -64.0f, 0.0f },   { "lcsv", 1.0f, 0.0f, 1.0f },    { "lcsv", 0.75f, -16.0f, 0.75f },
        { "lcsv", 1.5f, 0.0f, 1.0f },
    };
    for (const auto& c : sets)
    {
        ASSERT_EQ (host->setValue (kOutputVolume, code (c.selector), c.value), kNoError);
        EXPECT_NEAR (host->f32 (kOutputVolume, sel ("lcdv")), c.decibels, 1e-4) << c.selector << " " << c.value;
        // Set on the output control and read from the input control: both show one shared volume.
        EXPECT_NEAR (host->f32 (kInputVolume, sel ("lcsv")), c.scalar, 1e-5) << c.selector << " " << c.value;
    }

    struct Conversion
    {
        const char* selector;
        float in;
        float out;
    };
    // The conversions do not use the straight line of the table above: 0.5 gives -48 dB here and
    // -32 there. The expected values fit a squared scalar, 0.5 * 0.5 * 64 - 64 = -48, and its
    // square root on the way back. Input out of range is clamped first.
    const Conversion conversions[] = {
        { "lcsd", 0.5f, -48.0f }, { "lcsd", 1.0f, 0.0f },   { "lcsd", 0.0f, -64.0f }, { "lcsd", 2.0f, 0.0f },
        { "lcsd", -1.0f, -64.0f }, { "lcds", -48.0f, 0.5f }, { "lcds", 0.0f, 1.0f },  { "lcds", -80.0f, 0.0f },
        { "lcds", 6.0f, 1.0f },
    };
    for (const auto& c : conversions)
    {
        // One variable serves both ways: the driver reads the value to convert from the data
        // buffer and writes the result over it.
        float v = c.in;
        uint32_t written = 0;
        ASSERT_EQ (host->get (kInputVolume, code (c.selector), &v, sizeof v, &written), kNoError);
        EXPECT_FLOAT_EQ (v, c.out) << c.selector << " " << c.in;
        EXPECT_EQ (written, 4u);
    }

    // The range is a pair of doubles, lowest first, although the volume values themselves are
    // floats.
    double range[2] {};
    ASSERT_EQ (host->get (kOutputVolume, sel ("lcdr"), range, sizeof range, nullptr), kNoError);
    EXPECT_EQ (range[0], -64.0);
    EXPECT_EQ (range[1], 0.0);
}

// A writer on one device and a reader on the other, racing over the same block: when the
// reader looks just before the block arrives it finds nothing fresh and asks for the stale ring
// to be wiped, but the block the writer has just put there must survive that wipe.
TEST_F (LoopbackTest, AReadersWipeNeverErasesWhatAWriterOnAnotherThreadJustWrote)
{
    ASSERT_EQ (host->api().StartIO (host->driver(), kMirror, 0), kNoError);
    constexpr int kRounds = 5000;
    // Round numbers passed between the threads: `go` lets the writer start round i, `written` says
    // that its block is in, and `checked` lets it move on. All start at -1, so round 0 has to wait
    // as well.
    std::atomic<int> go { -1 }, written { -1 }, checked { -1 };
    std::thread writer ([&] {
        auto block = frames (512, 1.0f);
        for (int i = 0; i < kRounds; ++i)
        {
            // Spinning instead of sleeping keeps the two threads close together, which gives the
            // write a chance to collide with the first read.
            while (go.load() < i)
            {
            }
            // The first sample carries the round number. Blocks lie 1024 frames apart, so a ring
            // position comes round again after 64 rounds, and a leftover block would show a number
            // 64 too low.
            block[0] = float (i + 1);
            const IOCycleInfo c = DriverHost::cycleAt (i * 1024.0 - 512, 512);   // output at i * 1024
            host->io (kDevice, kOutputStream, kOpWriteMix, c, block.data(), 512);
            written.store (i);
            while (checked.load() < i)
            {
            }
        }
    });
    int raced = 0, erased = 0;
    std::vector<float> got (1024);
    for (int i = 0; i < kRounds; ++i)
    {
        const IOCycleInfo c = DriverHost::cycleAt (i * 1024.0 + 512, 512);   // input at i * 1024
        go.store (i);
        // This read races the write: it finds either silence or the new block. Silence means that
        // it came first and asked for the wipe that the writer's block must survive.
        host->io (kMirror, kInputStream, kOpReadInput, c, got.data(), 512);
        raced += got[0] == 0.0f ? 1 : 0;
        while (written.load() < i)
        {
        }
        // The writer has reported its block and waits for `checked`, so nothing writes during this
        // read and the block must be there.
        host->io (kMirror, kInputStream, kOpReadInput, c, got.data(), 512);
        // Both samples are checked: the first shows that it is this round's block, and the second,
        // never zero when written, catches a wipe that took only part of it.
        erased += got[0] == float (i + 1) && got[1] != 0.0f ? 0 : 1;
        checked.store (i);
    }
    writer.join();
    EXPECT_EQ (erased, 0) << "blocks erased by a reader's wipe (" << raced << " reads came before their block)";
    // Without one read that came before its block, no wipe was pending during a write and the zero
    // above would prove nothing.
    EXPECT_GT (raced, 0) << "the reader never came first: the race was not tried";
}
