// Live-control actions, the master recording, PANIC, the key and the retrospective save, run on a
// console as the buttons, keys, MIDI and the phone run them.
#include "app/AppFixture.h"
#include "panels/PlayerPanel.h"
#include "support/MessagePump.h"

using namespace vx;
using vxtest::AppTest;

namespace
{
// Drives the engine's device callback directly, so no audio device is needed. The stereo sine
// keeps its phase from block to block within one call.
void runBlocks (MainComponent& m, int blocks)
{
    std::vector<float> l (256), r (256);
    for (int b = 0; b < blocks; ++b)
    {
        // The same two buffers serve as input and output, so the callback's output overwrites the
        // sine and it must be written afresh for each block.
        for (int i = 0; i < 256; ++i)
            l[(size_t) i] = r[(size_t) i] = 0.25f * (float) std::sin (0.05 * (b * 256 + i));
        const float* ins[] = { l.data(), r.data() };
        float* outs[] = { l.data(), r.data() };
        m.engine.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, 256, {});
    }
}
} // namespace

TEST_F (AppTest, ActionsOutsideTheTableDoNothingAndTheKeyIsLimited)
{
    auto& m = start();
    const auto before = m.engine.masterRack.get (ms::onAir);
    // 11 lies just past the last action used here, 10 for talkback, and -1 lies before the first.
    // A name asked for outside the table falls back to a fixed text instead of reading past its
    // end.
    m.performAction (11);
    m.performAction (-1);
    EXPECT_EQ (m.engine.masterRack.get (ms::onAir), before);
    EXPECT_STREQ (MainComponent::actionName (7), "RETRO simpan 2 menit");
    EXPECT_STREQ (MainComponent::actionName (99), "TALKBACK");

    // The key is limited to 12 semitones either way, and only positive values get a sign added.
    // The list ends on 3 on purpose: the steps below count from there, up to 4 and then down twice
    // to 2.
    const std::pair<int, const char*> keys[] = { { 40, "KEY +12" }, { -40, "KEY -12" }, { 0, "KEY 0" }, { 3, "KEY +3" } };
    for (const auto& [n, text] : keys)
    {
        m.setTranspose (n);
        EXPECT_EQ (m.lblKey.getText(), text);
    }
    m.performAction (5);
    EXPECT_EQ (m.engine.transpose.load(), 4);
    m.performAction (6);
    m.performAction (6);
    EXPECT_EQ (m.engine.transpose.load(), 2);

    // ON AIR, PANIC and talkback.
    m.engine.masterRack.setClamped (ms::onAir, 0.0f);
    // Switch and button both start from off, and the button is set without notification so that
    // its own handler does not run and change the switch again.
    m.btnOnAir.setToggleState (false, juce::dontSendNotification);
    m.performAction (2);
    EXPECT_TRUE (m.engine.masterRack.on (ms::onAir));
    // PANIC is a toggle: the same action engages and releases it, and the button has to follow the
    // engine's flag both times.
    m.performAction (4);
    EXPECT_TRUE (m.engine.panic.load());
    EXPECT_TRUE (m.btnPanic.getToggleState());
    m.performAction (4);
    EXPECT_FALSE (m.engine.panic.load());
    EXPECT_EQ (m.lblStatus.getText(), "PANIC dilepas.");
    // The starting state is read rather than assumed, since the action only inverts it.
    const bool talk = m.engine.masterRack.on (ms::talkOn);
    m.performAction (10);
    EXPECT_NE (m.engine.masterRack.on (ms::talkOn), talk);
    EXPECT_EQ (m.btnTalk.getToggleState(), ! talk);
}

TEST_F (AppTest, RecordingNamesNeverReplaceATake)
{
    const auto folder = home.root.getChildFile ("takes");
    folder.createDirectory();
    // JUCE counts months from 0, so 2 is March, while the file name uses the usual 03.
    const juce::Time when (2025, 2, 7, 20, 15, 9); // 7 March 2025
    const auto first = MainComponent::recordingFileFor (folder, when);
    EXPECT_EQ (first.getFileName(), "Velmo-Vorid-2025-03-07_20-15-09.wav");
    first.replaceWithText ("take one");
    EXPECT_EQ (MainComponent::recordingFileFor (folder, when).getFileName(), "Velmo-Vorid-2025-03-07_20-15-09 (2).wav");
    // A multitrack folder alone is enough to take a number. No \"(2).wav\" exists here, yet the
    // name moves on to (3), so a new take cannot mix its channel files with an older one's.
    folder.getChildFile ("Velmo-Vorid-2025-03-07_20-15-09 (2) multitrack").createDirectory();
    EXPECT_EQ (MainComponent::recordingFileFor (folder, when).getFileName(), "Velmo-Vorid-2025-03-07_20-15-09 (3).wav");
}

TEST_F (AppTest, RecordStartsAndStopsAMasterTakeAndTwoInOneSecondKeepBoth)
{
    auto& m = start();
    m.engine.prepare (48000.0, 256);
    m.engine.masterRack.setClamped (ms::multitrack, 1.0f);
    // Multitrack is on, but no channel has an input, so there is nothing to record per channel and
    // the status line must say so.
    for (int c = 0; c < m.engine.numChannels.load(); ++c)
        m.engine.channel (c).params.setClamped (ch::inputCh, -1.0f);

    m.toggleRecord();
    ASSERT_NE (m.engine.recorderWriter.load(), nullptr);
    // The path is copied now, because the next take gives the engine a new one.
    const juce::File take (m.engine.recordingPath);
    EXPECT_EQ (take.getParentDirectory(), MainComponent::recordingsFolder());
    EXPECT_EQ (take.getParentDirectory().getParentDirectory(), userMediaDir().getParentDirectory());
    EXPECT_TRUE (m.btnRec.getToggleState());
    EXPECT_TRUE (m.lblStatus.getText().startsWith ("Merekam -> " + take.getFullPathName()));
    EXPECT_TRUE (m.lblStatus.getText().endsWith (" (multitrack: tidak ada channel dengan input)"));
    // 375 blocks of 256 samples are 96000 samples, 2 s at 48 kHz.
    runBlocks (m, 375); // 2 s

    m.toggleRecord();
    EXPECT_EQ (m.engine.recorderWriter.load(), nullptr);
    EXPECT_FALSE (m.btnRec.getToggleState());
    EXPECT_EQ (m.btnRec.getButtonText(), "REC");
    EXPECT_EQ (m.lblStatus.getText(), "Rekaman tersimpan: " + take.getFullPathName());

    juce::WavAudioFormat wav;
    // The reader takes over the stream; the true makes JUCE delete the stream as well if no reader
    // can be made.
    std::unique_ptr<juce::AudioFormatReader> r (wav.createReaderFor (new juce::FileInputStream (take), true));
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->numChannels, 2u);
    EXPECT_EQ (r->bitsPerSample, 24u);
    EXPECT_DOUBLE_EQ (r->sampleRate, 48000.0);
    // Blocks run here far faster than real time; a block the recorder's ring had no room for is
    // counted, never silently lost.
    EXPECT_EQ (r->lengthInSamples + 256 * m.engine.recordDropCount.load(), 375 * 256);

    // A second take at once: a name of its own, the first unchanged.
    const auto size = take.getSize();
    m.toggleRecord();
    runBlocks (m, 10);
    m.toggleRecord();
    EXPECT_EQ (take.getSize(), size);
    EXPECT_EQ (MainComponent::recordingsFolder().getNumberOfChildFiles (juce::File::findFiles, "*.wav"), 2);

    // A recording running when the console closes is finished.
    m.toggleRecord();
    // The path has to be taken before the console is destroyed, since m refers to nothing after
    // the reset. The file must be readable with all 5120 samples, so the destructor has to stop
    // the recording properly.
    const juce::File last (m.engine.recordingPath);
    runBlocks (m, 20);
    main.reset();
    std::unique_ptr<juce::AudioFormatReader> l (wav.createReaderFor (new juce::FileInputStream (last), true));
    ASSERT_NE (l, nullptr);
    EXPECT_EQ (l->lengthInSamples, 20 * 256);
}

TEST_F (AppTest, RetroSaveArmsFirstThenSavesTwoMinutes)
{
    auto& m = start();
    // Both the running engine and the saved preference are switched off, so that the first call
    // finds nothing to save. It then turns on both and writes no file.
    m.engine.setRetroEnabled (false);
    Prefs::get().retroOn = false;
    m.retroSave (120.0);
    EXPECT_TRUE (m.engine.retro.isEnabled());
    EXPECT_TRUE (Prefs::get().retroOn);
    EXPECT_TRUE (m.lblStatus.getText().startsWith ("RETRO dinyalakan"));
    const auto takes = Prefs::get().recordingsDir();
    EXPECT_EQ (takes.getNumberOfChildFiles (juce::File::findFiles, "Retro *.wav"), 0);

    std::vector<float> l (48000), r (48000);
    // 150 blocks of one second put in more than the two minutes asked for, so the length below
    // also shows that only the last 120 s are taken.
    for (int s = 0; s < 150; ++s)
        m.engine.retro.write (l.data(), r.data(), (int) l.size());
    m.retroSave (120.0);
    EXPECT_EQ (m.lblStatus.getText(), "Menyimpan 2 menit terakhir...");
    // The file is written in the background: the call returns with the progress text, and the
    // final text arrives through the message loop, which must be pumped.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return m.lblStatus.getText().startsWith ("Retrospective tersimpan: "); }, 10000));
    const auto files = takes.findChildFiles (juce::File::findFiles, false, "Retro *.wav");
    ASSERT_EQ (files.size(), 1);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (new juce::FileInputStream (files[0]), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 120 * 48000);

    // A completion that arrives after the console went does nothing.
    m.retroSave (120.0);
    main.reset();
    vxtest::pumpFor (500);
}
