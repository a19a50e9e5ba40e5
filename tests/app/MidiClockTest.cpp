// The MIDI clock: the sending thread's pulse intervals and its drift-free schedule, and the clock
// button's modes on a machine with or without MIDI outputs.
#include "app/AppFixture.h"
#include "app/MidiClock.h"
#include "ui/Palette.h"

#include <mutex>
#include <thread>

using namespace vx;
using vxtest::AppTest;

namespace
{
// Under the thread sanitizer the clock thread runs for what it shares with the others; how
// close to its schedule it sends is for the plain build to check, since the instrumented spin
// and sender run late on a busy machine.
#if defined(__SANITIZE_THREAD__)
constexpr bool kOnTime = false;
#else
constexpr bool kOnTime = true;
#endif
} // namespace

TEST (MidiClock, PulseIntervalsFollowTheTempoWithinItsLimits)
{
    const std::pair<double, double> cases[] = { { 120.0, 20.833 }, { 240.0, 10.417 }, { 400.0, 8.333 }, { 10.0, 83.333 } };
    for (const auto& [bpm, ms] : cases)
        EXPECT_NEAR (MidiClockThread::intervalMs (bpm), ms, 0.001) << bpm;
}

TEST (MidiClock, PulsesAreScheduledFromTheirTargetsAndDoNotDrift)
{
    std::mutex m;
    std::vector<double> sent;
    std::atomic<double> bpm { 240.0 };
    MidiClockThread clock ([&] { return bpm.load(); }, [&] (juce::uint8 byte) {
        const std::lock_guard<std::mutex> l (m);
        if (byte == 0xf8)
            sent.push_back (juce::Time::getMillisecondCounterHiRes());
    });
    const double start = juce::Time::getMillisecondCounterHiRes();
    clock.startThread (juce::Thread::Priority::highest);
    std::this_thread::sleep_for (std::chrono::milliseconds (2100)); // about 200 pulses at 240 BPM
    clock.stopThread (500);

    const std::lock_guard<std::mutex> l (m);
    ASSERT_GE (sent.size(), 180u);
    // Pulse n is due at start + (n + 1) intervals: a late pulse is a one-off, it does not push
    // the ones after it. The median error of the last 20 stays small whatever the machine does.
    const double interval = MidiClockThread::intervalMs (240.0);
    std::vector<double> errors;
    for (size_t n = sent.size() - 20; n < sent.size(); ++n)
        errors.push_back (std::abs (sent[n] - (start + (double) (n + 1) * interval)));
    std::nth_element (errors.begin(), errors.begin() + 10, errors.end());
    if (kOnTime)
    {
        EXPECT_LT (errors[10], 2.0) << "ms from the schedule after " << sent.size() << " pulses";
    }
}

TEST_F (AppTest, ClockModesOnThisMachinesOutputs)
{
    auto& m = start();
    m.setClockMode (2);
    EXPECT_EQ (m.clockMode, 2);
    EXPECT_EQ (m.btnInt.getButtonText(), "EXT");
    EXPECT_EQ (m.lblStatus.getText(), "EXT: BPM mengikuti MIDI clock dari controller / DAW.");
    EXPECT_EQ (m.btnInt.findColour (juce::TextButton::buttonColourId), juce::Colour (0xff0b6f8f));

    const auto outputs = juce::MidiOutput::getAvailableDevices();
    m.applyClockMenuResult (2);
    if (outputs.isEmpty())
    {
        // No MIDI output here (no sequencer): the clock cannot be sent, INT again.
        EXPECT_EQ (m.clockMode, 0);
        EXPECT_EQ (m.btnInt.getButtonText(), "INT");
        EXPECT_EQ (m.lblStatus.getText(), "Tidak ada MIDI output untuk clock.");
        EXPECT_EQ (m.lblStatus.findColour (juce::Label::textColourId), Col::accent);
        EXPECT_EQ (m.clockThread, nullptr);
    }
    else
    {
        EXPECT_EQ (m.clockMode, 1);
        EXPECT_NE (m.clockThread, nullptr);
        EXPECT_TRUE (m.lblStatus.getText().startsWith ("MIDI clock dikirim ke "));
    }

    // The menu: three modes ticked by the current one, the outputs' sub-menu only with outputs.
    m.setClockMode (0);
    const auto menu = m.buildClockMenu();
    const auto* intItem = vxtest::findItem (menu, 1);
    ASSERT_NE (intItem, nullptr);
    EXPECT_TRUE (intItem->isTicked);
    EXPECT_FALSE (vxtest::findItem (menu, 3)->isTicked);
    m.applyClockMenuResult (100 + outputs.size()); // an output that is not there
    EXPECT_TRUE (m.clockOutId.isEmpty());
    EXPECT_EQ (m.clockMode, 0);
    m.applyClockMenuResult (0);
    EXPECT_EQ (m.clockMode, 0);
}
