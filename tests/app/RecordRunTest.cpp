// Recording from the running console as a user does it: the built program on a private JACK
// server, REC clicked with xdotool, the take read back; one take ended by the window's close
// request; and in process, a pad pressed while recording is in the take.
#include "app/AppFixture.h"
#include "app/ConsoleWindow.h"
#include "support/JackServer.h"
#include "support/MessagePump.h"
#include "ui/Render.h"

#include <thread>

using namespace vx;
using vxtest::AppTest;

namespace
{
juce::int64 wavFrames (const juce::File& f)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (f), true));
    return r != nullptr ? r->lengthInSamples : -1;
}

// REC's centre in the console's content: the top bar's first row after the name and ON AIR.
constexpr int kRecX = 450, kRecY = 21;
} // namespace

TEST (RecordRun, RecClickedInTheRunningConsoleWritesATakeAndClosingFinishesOne)
{
    if (std::getenv ("DISPLAY") == nullptr || vxtest::run ({ "xdotool", "version" }).isEmpty())
        GTEST_SKIP() << "no display or no xdotool";
    vxtest::JackServer server;
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not installed";
    vxtest::AppHome home;

    const vxtest::CloseProtocolAtoms atoms; // the window is closed as a window manager would
    ASSERT_TRUE (atoms.made());

    juce::ChildProcess program;
    ASSERT_TRUE (program.start (juce::StringArray { VXTEST_APP }, 0));
    vxtest::ConsoleWindow window;
    ASSERT_TRUE (window.find()) << "the console's window";
    std::this_thread::sleep_for (std::chrono::milliseconds (1500)); // its device and strips settle

    const auto takes = MainComponent::recordingsFolder();
    window.click (kRecX, kRecY);
    ASSERT_TRUE (vxtest::waitFor ([&] { return takes.getNumberOfChildFiles (juce::File::findFiles, "*.wav") == 1; }, 5000));
    std::this_thread::sleep_for (std::chrono::milliseconds (2500));
    const auto during = window.shot();
    vxtest::savePng (during, "console-recording.png");
    window.click (kRecX, kRecY);
    std::this_thread::sleep_for (std::chrono::milliseconds (800));

    const auto first = takes.findChildFiles (juce::File::findFiles, false, "*.wav")[0];
    const auto frames = wavFrames (first);
    EXPECT_GE (frames, 2 * 48000) << "about 2.5 s were recorded";
    EXPECT_LE (frames, 10 * 48000);

    // REC again, then the window is closed while it records: the take is finished and whole.
    window.click (kRecX, kRecY);
    ASSERT_TRUE (vxtest::waitFor ([&] { return takes.getNumberOfChildFiles (juce::File::findFiles, "*.wav") == 2; }, 5000));
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    window.close();
    ASSERT_TRUE (program.waitForProcessToFinish (20000));
    EXPECT_EQ (program.getExitCode(), 0u);
    for (const auto& f : takes.findChildFiles (juce::File::findFiles, false, "*.wav"))
    {
        if (f == first)
            continue;
        EXPECT_GT (wavFrames (f), 24000) << "the take closed with the console reads back";
    }
}

TEST_F (AppTest, APadPressedWhileRecordingIsInTheTake)
{
    vxtest::JackServer server;
    if (! server.isRunning())
        GTEST_SKIP() << "jackd is not installed";
    {
        // A loaded machine's server takes its time to show its ports: the console starts after.
        juce::AudioDeviceManager probe;
        probe.initialise (0, 0, nullptr, false);
        ASSERT_NE (vxtest::readyJackType (probe), nullptr);
    }
    auto& m = start();
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.deviceManager.getCurrentAudioDevice() != nullptr; }, 10000))
        << "the console opened the JACK server's device";
    ASSERT_GT (m.engine.pads[0].length.load(), 0);
    m.engine.masterRack.setClamped (ms::onAir, 1.0f);

    m.toggleRecord();
    const juce::File take (m.engine.recordingPath);
    vxtest::pumpFor (300);
    m.engine.padPress (0, 1.0f);
    vxtest::pumpFor (1200);
    m.toggleRecord();

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (take), true));
    ASSERT_NE (r, nullptr);
    juce::Range<float> levels[2];
    r->readMaxLevels (0, r->lengthInSamples, levels, 2);
    EXPECT_GT (juce::jmax (levels[0].getEnd(), -levels[0].getStart()), 0.01f) << "the pad's sound is in the take";
}
