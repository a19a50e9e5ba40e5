// The real "Velmo Vorid Out" library played as the audio server plays it, for ten minutes of
// audio on the simulated clock: a writer numbers every frame it plays into the main device, a
// reader records the mirror device and checks each frame it gets back.
#include "driver/DriverFixture.h"

#include <cmath>
#include <sstream>

using namespace vxtest;
using namespace std::chrono_literals;

namespace {

// Both devices move this many frames per cycle. The expected latency of 1024 frames further down
// is two of these cycles, so the two numbers have to change together.
constexpr uint32_t kFrames = 512;

// Frame number n as two exact float samples that are never zero.
void encode (uint64_t n, float* frame)
{
    // Twelve bits go to the second sample and the rest to the first: frame 5000 is 1 * 4096 + 904
    // and becomes 2 and 905. Adding 1 leaves zero free to mean silence, and in a ten-minute run
    // both values stay far below 2^24, up to which a float holds whole numbers exactly.
    frame[0] = float (1 + (n >> 12));
    frame[1] = float (1 + (n & 4095));
}

struct Outcome
{
    uint64_t cycles = 0;
    uint64_t framesChecked = 0;     // numbered frames the reader got back
    uint64_t leadingSilence = 0;    // silent frames before the first numbered one
    std::string failure;            // the first fault seen, empty when none
};

class RealRun
{
public:
    // `gain` is the linear factor the reader expects on what comes back. A host tick counts as one
    // nanosecond, so at 48000 Hz a frame lasts about 20833.33 ticks.
    RealRun (DriverHost& h, double rate, float gain) : host (h), gain (gain), ticksPerFrame (1.0e9 / rate) {}

    // Runs `cycles` server cycles from a fresh start of both devices at `anchor`.
    Outcome run (uint64_t cycles, bool twoThreads)
    {
        anchor = simulatedTime();
        auto& t = host.api();
        if (t.StartIO (host.driver(), kDevice, 0) != kNoError || t.StartIO (host.driver(), kMirror, 0) != kNoError)
            return fail ("StartIO failed");
        outcome = {};
        failed = false;
        outcome.cycles = cycles;
        if (twoThreads)
        {
            // Last cycle each side has finished; -1 means none yet. The two threads pace each
            // other through these counters alone.
            std::atomic<int64_t> writerDone { -1 }, readerDone { -1 };
            std::thread writer ([&] {
                for (uint64_t k = 0; k < cycles && ! failed.load(); ++k)
                {
                    // With the reader still at -1 the writer gets through cycles 0 to 63 and waits
                    // at 64, because 64 - (-1) is above the limit.
                    while (int64_t (k) - readerDone.load() > 64)   // stay well within the ring
                        std::this_thread::yield();
                    setThreadTime (hostTimeOf (k));
                    writeCycle (k);
                    writerDone.store (int64_t (k));
                }
                // Also reached when a failure ends the loop early. Reporting the full count
                // releases a reader still spinning on an earlier cycle, without which the join
                // would hang; the reader does the same for the writer.
                writerDone.store (int64_t (cycles));
            });
            std::thread reader ([&] {
                // Cycles 0 and 1 start without waiting, since -1 already meets their limits of -2
                // and -1; cycle 2 is the first that needs a finished write, that of cycle 0.
                for (uint64_t k = 0; k < cycles && ! failed.load(); ++k)
                {
                    // What cycle k reads was written two cycles earlier; nothing waits for more.
                    while (writerDone.load() < int64_t (k) - 2)
                        std::this_thread::yield();
                    setThreadTime (hostTimeOf (k));
                    readCycle (k);
                    readerDone.store (int64_t (k));
                }
                readerDone.store (int64_t (cycles));
            });
            writer.join();
            reader.join();
        }
        else
        {
            for (uint64_t k = 0; k < cycles && ! failed.load(); ++k)
            {
                setSimulatedTime (hostTimeOf (k));
                writeCycle (k);
                readCycle (k);
            }
        }
        setSimulatedTime (hostTimeOf (cycles) + 1);
        t.StopIO (host.driver(), kDevice, 0);
        t.StopIO (host.driver(), kMirror, 0);
        return outcome;
    }

private:
    uint64_t hostTimeOf (uint64_t cycle) const
    {
        // Rounded up so that the time is not short of the cycle's first frame: at 48000 Hz cycle 1
        // begins at 10666666.67 ticks and is called at 10666667. Starting from the cycle number
        // each time keeps rounding errors from adding up.
        return anchor + uint64_t (std::ceil (double (cycle) * kFrames * ticksPerFrame));
    }

    Outcome fail (const std::string& why)
    {
        // The exchange lets just the first fault store its text, so follow-on faults can't hide
        // the cause. The same flag ends the cycle loops at their next test.
        std::lock_guard<std::mutex> lock (failureMutex);
        if (! failed.exchange (true))
            outcome.failure = why;
        return outcome;
    }

    double nowOf (ObjectID device, uint64_t cycle)
    {
        const double now = host.sampleTimeNow (device, ticksPerFrame, hostTimeOf (cycle));
        // Exact comparison is meant: whole numbers of this size have exact doubles, so any drift
        // of the device clock shows, however small.
        if (now != double (cycle * kFrames))
        {
            std::ostringstream s;
            s << "device " << device << " cycle " << cycle << ": sample time " << now;
            fail (s.str());
        }
        return now;
    }

    void writeCycle (uint64_t k)
    {
        const double now = nowOf (kDevice, k);
        // Frames are numbered by the device time of the call, not by the time at which they sound,
        // which is one buffer later.
        for (uint32_t i = 0; i < kFrames; ++i)
            encode (uint64_t (now) + i, writeBuffer + 2 * i);
        const IOCycleInfo c = DriverHost::cycleAt (now, kFrames, k);   // output at now + 512
        if (host.io (kDevice, kOutputStream, kOpWriteMix, c, writeBuffer, kFrames) != kNoError)
            fail ("write refused at cycle " + std::to_string (k));
    }

    void readCycle (uint64_t k)
    {
        // In cycle 2 the mirror is at 1024 and asks for input from 512 on, the place where cycle 0
        // put frames 0 to 511.
        const double now = nowOf (kMirror, k);
        const IOCycleInfo c = DriverHost::cycleAt (now, kFrames, k);   // input at now - 512
        if (host.io (kMirror, kInputStream, kOpReadInput, c, readBuffer, kFrames) != kNoError)
            fail ("read refused at cycle " + std::to_string (k));
        for (uint32_t i = 0; i < kFrames; ++i)
        {
            const float l = readBuffer[2 * i], r = readBuffer[2 * i + 1];
            const uint64_t at = uint64_t (now) + i;
            if (l == 0.0f && r == 0.0f)
            {
                if (outcome.framesChecked > 0)
                    return (void) fail ("silence at frame " + std::to_string (at) + " after "
                                        + std::to_string (outcome.framesChecked) + " numbered frames");
                ++outcome.leadingSilence;
                continue;
            }
            // Undoes the gain and the added 1. The rounding only finds the nearest candidate; the
            // next line encodes it again and demands the identical float, so even a change in the
            // last bit is caught.
            const double hi = std::round (l / gain) - 1, lo = std::round (r / gain) - 1;
            if (float (hi + 1) * gain != l || float (lo + 1) * gain != r || lo < 0 || lo > 4095 || hi < 0)
                return (void) fail ("changed sample at frame " + std::to_string (at));
            const uint64_t n = (uint64_t (hi) << 12) | uint64_t (lo);
            if (n != outcome.framesChecked)
                return (void) fail ("frame " + std::to_string (outcome.framesChecked) + " expected, got "
                                    + std::to_string (n) + (n < outcome.framesChecked ? " (repeated)" : " (lost)"));
            // Unsigned subtraction wraps if a frame comes back before it was due, which still
            // differs from 1024; the message casts to signed to show it as negative.
            if (at - n != 1024)
                return (void) fail ("latency " + std::to_string (int64_t (at - n)) + " at frame " + std::to_string (at));
            ++outcome.framesChecked;
        }
    }

    DriverHost& host;
    const float gain;
    const double ticksPerFrame;
    uint64_t anchor = 0;
    Outcome outcome;
    std::mutex failureMutex;
    std::atomic<bool> failed { false };
    float writeBuffer[2 * kFrames] {};
    float readBuffer[2 * kFrames] {};
};

// Rounds up to whole cycles: 600 s at 48000 Hz is exactly 56250, at 44100 Hz 51679.69 becomes
// 51680.
uint64_t cyclesFor (double seconds, double rate) { return uint64_t (std::ceil (seconds * rate / kFrames)); }

void expectClean (const Outcome& o)
{
    EXPECT_EQ (o.failure, "");
    EXPECT_EQ (o.leadingSilence, 2u * kFrames) << "the first two cycles come before the first write arrives";
    EXPECT_EQ (o.framesChecked, (o.cycles - 2) * kFrames) << "every frame but the last two cycles' is back";
}

} // namespace

TEST_F (DriverTest, TenMinutesAt48kThenAfterARateChangeAt44k1)
{
    RealRun at48 (*host, 48000, 1.0f);
    expectClean (at48.run (cyclesFor (600, 48000), false));

    // The rate change is not finished when the setter returns: a request reaches the host and has
    // to be performed there. Only then must the mirror report the new rate too, although it was
    // set on the main device.
    ASSERT_EQ (host->setValue (kDevice, sel ("nsrt"), 44100.0), kNoError);
    ASSERT_TRUE (host->waitForRequests (1, 2000ms));
    EXPECT_EQ (host->performRequests(), std::vector<OSStatus> ({ kNoError }));
    ASSERT_EQ (host->f64 (kMirror, sel ("nsrt")), 44100.0);

    ASSERT_EQ (host->setValue (kInputVolume, sel ("lcdv"), -6.0f), kNoError);
    const float gain = std::pow (10.0f, -6.0f / 20.0f);
    ASSERT_NEAR (gain, 0.501f, 0.0005f);
    RealRun at44 (*host, 44100, gain);
    expectClean (at44.run (cyclesFor (600, 44100), false));
}

TEST_F (DriverTest, TenMinutesWithWriterAndReaderOnTwoThreads)
{
    ASSERT_EQ (host->setValue (kOutputVolume, sel ("lcdv"), -6.0f), kNoError);
    // The factor for -6 dB is about 0.501, this time from the output volume, so gain on the
    // writing side must be just as exact.
    RealRun run (*host, 48000, std::pow (10.0f, -6.0f / 20.0f));
    expectClean (run.run (cyclesFor (600, 48000), true));
}
