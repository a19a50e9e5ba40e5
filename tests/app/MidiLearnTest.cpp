// MIDI and key learn, the bindings they make and what incoming messages do with them, fed to the
// console's MIDI input callback as a controller would send them.
#include "app/AppFixture.h"
#include "engine/Hooks.h"
#include "support/MessagePump.h"
#include "ui/Fader.h"
#include "ui/Text.h"

#include <thread>

using namespace vx;
using vxtest::AppTest;

namespace
{
struct MidiTest : AppTest
{
    MainComponent* m = nullptr;
    MidiTest()
    {
        m = &start();
        m->btnMidi.setToggleState (true, juce::dontSendNotification);
        m->btnMidi.onClick(); // learn mode on
    }
    ~MidiTest() override
    {
        midiLearn().active = false;
    }
    void send (const juce::MidiMessage& msg) { m->handleIncomingMidiMessage (nullptr, msg); }
    void cc (int ch, int num, int value) { send (juce::MidiMessage::controllerEvent (ch, num, value)); }
    std::atomic<float>& fader (int c) { return m->engine.channel (c).params.v[ch::fader]; }
    std::atomic<float>& mute (int c) { return m->engine.channel (c).params.v[ch::mute]; }
    void learn (std::atomic<float>* target, float min, float max, int kind, int extra = 0)
    {
        ASSERT_TRUE (midiLearn().offer (target, min, max, kind, extra, "control"));
    }
};
} // namespace

TEST_F (MidiTest, LearningACcBindsTheFaderAndItsValuesFollowTheFaderLaw)
{
    learn (&fader (0), -90.0f, 10.0f, 1);
    EXPECT_TRUE (m->lblStatus.getText().startsWith ("MIDI LEARN: \"control\""));
    cc (1, 7, 64);
    ASSERT_EQ (m->bindings.size(), 1u);
    const auto& b = m->bindings[0];
    EXPECT_EQ (b.ch, 1);
    EXPECT_EQ (b.num, 7);
    EXPECT_FALSE (b.note);
    EXPECT_EQ (b.kind, 1);
    EXPECT_FLOAT_EQ (b.min, -90.0f);
    EXPECT_FLOAT_EQ (b.max, 10.0f);
    vxtest::pumpFor (30);
    EXPECT_TRUE (m->lblStatus.getText().startsWith ("MIDI: control -> CC 7 ch1"));

    cc (1, 7, 127);
    EXPECT_FLOAT_EQ (fader (0).load(), 10.0f);
    cc (1, 7, 0);
    EXPECT_FLOAT_EQ (fader (0).load(), -90.0f);
    EXPECT_TRUE (m->modelChangedFlag.load());
    cc (2, 7, 127);
    EXPECT_FLOAT_EQ (fader (0).load(), -90.0f) << "another channel's CC 7 is another address";
}

TEST_F (MidiTest, OneBindingPerAddressAndPerControl)
{
    learn (&fader (0), -90.0f, 10.0f, 1);
    cc (1, 7, 0);
    learn (&fader (1), -90.0f, 10.0f, 1);
    cc (1, 7, 0); // the same address for another control
    ASSERT_EQ (m->bindings.size(), 1u);
    EXPECT_EQ (m->bindings[0].target, &fader (1));

    // A key for the control keeps its MIDI binding; a second CC replaces the first CC and the key.
    learn (&fader (1), -90.0f, 10.0f, 1);
    m->handleKeyBinding (juce::KeyPress ('f', juce::ModifierKeys::ctrlModifier, 'f'));
    ASSERT_EQ (m->bindings.size(), 2u);
    learn (&fader (1), -90.0f, 10.0f, 1);
    cc (1, 9, 0);
    ASSERT_EQ (m->bindings.size(), 1u);
    EXPECT_EQ (m->bindings[0].num, 9);
}

TEST_F (MidiTest, TogglesPadsAndNotes)
{
    learn (&mute (0), 0.0f, 1.0f, 2);
    cc (1, 20, 127);
    mute (0) = 0.0f;
    cc (1, 20, 127);
    cc (1, 20, 0);
    EXPECT_FLOAT_EQ (mute (0).load(), 1.0f) << "127 then 0 flips once";
    cc (1, 20, 63);
    EXPECT_FLOAT_EQ (mute (0).load(), 1.0f);

    // A CC on a hold pad: starts at 64 and up, stops below.
    auto& pad = m->engine.pads[0];
    ASSERT_GT (pad.length.load(), 0) << "the first run puts built-in sounds on pads 1-8";
    pad.mode = 2;
    learn (nullptr, 0.0f, 1.0f, 3, 0);
    cc (1, 21, 0);
    cc (1, 21, 100);
    EXPECT_TRUE (pad.playing.load());
    cc (1, 21, 10);
    EXPECT_FALSE (pad.playing.load());

    // Pads by note on every channel; a velocity-0 note-on binds nothing but stops hold pads.
    m->engine.pads[1].note = 36;
    m->engine.pads[1].mode = 2;
    send (juce::MidiMessage::noteOn (9, 36, (juce::uint8) 100));
    EXPECT_TRUE (m->engine.pads[1].playing.load());
    send (juce::MidiMessage::noteOn (3, 36, (juce::uint8) 0));
    EXPECT_FALSE (m->engine.pads[1].playing.load());
}

TEST_F (MidiTest, APadWaitingForItsNoteTakesTheNextNoteOn)
{
    m->padLearnIndex = 4;
    auto& pad = m->engine.pads[4];
    send (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 90));
    EXPECT_EQ (pad.note.load(), 40);
    EXPECT_EQ (m->padLearnIndex.load(), -1);
    EXPECT_FALSE (pad.playing.load()) << "the learned note does not play";
    EXPECT_TRUE (m->bindings.empty());
    vxtest::pumpFor (30);
    EXPECT_EQ (m->lblStatus.getText(), "PAD 5 <- MIDI " + midiNoteName (40));
}

TEST_F (MidiTest, LearnableButtonsKeysAndEscape)
{
    // A toggle clicked in learn mode keeps its state and offers its action.
    m->engine.panic = false;
    m->btnPanic.setToggleState (true, juce::dontSendNotification); // as the click toggled it
    m->btnPanic.onClick();
    EXPECT_FALSE (m->btnPanic.getToggleState());
    EXPECT_FALSE (m->engine.panic.load());
    // Ctrl-S learned for it, then used: the action fires, the key is taken.
    EXPECT_TRUE (m->handleKeyBinding (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 's')));
    ASSERT_EQ (m->bindings.size(), 1u);
    EXPECT_EQ (m->bindings[0].kind, 4);
    EXPECT_EQ (m->bindings[0].extra, 4);
    midiLearn().active = false;
    EXPECT_FALSE (m->handleKeyBinding (juce::KeyPress ('s', {}, 's'))) << "S alone is another key";
    EXPECT_TRUE (m->keyPressed (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 's')));
    vxtest::pumpFor (30);
    EXPECT_TRUE (m->engine.panic.load());

    // Escape cancels a pending control; with none pending it is not used.
    midiLearn().active = true;
    learn (&mute (2), 0.0f, 1.0f, 2);
    EXPECT_TRUE (m->handleKeyBinding (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_FALSE (m->pendingLearn.has_value());
    EXPECT_EQ (m->bindings.size(), 1u);
    EXPECT_FALSE (m->handleKeyBinding (juce::KeyPress (juce::KeyPress::escapeKey)));

    // A key bound to a fader switches it between its ends.
    learn (&fader (3), -90.0f, 10.0f, 1);
    m->handleKeyBinding (juce::KeyPress ('g', {}, 'g'));
    fader (3) = 0.0f;
    m->handleKeyBinding (juce::KeyPress ('g', {}, 'g'));
    EXPECT_FLOAT_EQ (fader (3).load(), -90.0f);
    m->handleKeyBinding (juce::KeyPress ('g', {}, 'g'));
    EXPECT_FLOAT_EQ (fader (3).load(), 10.0f);
}

TEST_F (MidiTest, ClockPulsesGiveTheExternalTempo)
{
    double t = juce::Time::getMillisecondCounterHiRes();
    // The callback stamps arrival times itself: pulses sent 20.833 ms apart give 120 BPM.
    for (int i = 0; i < 25; ++i)
    {
        while (juce::Time::getMillisecondCounterHiRes() < t)
            std::this_thread::yield();
        send (juce::MidiMessage::midiClock());
        t += 60000.0 / (24.0 * 120.0);
    }
    EXPECT_NEAR (m->extBpm.load(), 120.0f, 0.5f);

    m->clockMode = 2;
    m->engine.fxRack.setClamped (fx::delayBpm, 100.0f);
    m->timerCallback();
    EXPECT_FLOAT_EQ (m->engine.fxRack.get (fx::delayBpm), (float) juce::roundToInt (m->extBpm.load()));
    const std::pair<float, float> cases[] = { { 120.49f, 120.0f }, { 119.51f, 120.0f }, { 120.6f, 121.0f } };
    m->engine.fxRack.setClamped (fx::delayBpm, 120.0f);
    for (const auto& [ext, expected] : cases)
    {
        m->extBpm = ext;
        m->timerCallback();
        EXPECT_FLOAT_EQ (m->engine.fxRack.get (fx::delayBpm), expected) << ext;
    }
}

TEST_F (MidiTest, MessagesFromTheMidiThreadReachOnlyAtomics)
{
    learn (&fader (0), -90.0f, 10.0f, 1);
    cc (1, 7, 0);
    std::thread midi ([this] {
        for (int i = 0; i < 2000; ++i)
            cc (1, 7, i % 128);
    });
    for (int i = 0; i < 50; ++i)
        m->timerCallback();
    midi.join();
    EXPECT_FLOAT_EQ (fader (0).load(), (float) faderPosToDb (1999 % 128 / 127.0));
}

TEST_F (MidiTest, TheMidiThreadLearnsAndAppliesWhileTheMessageThreadWorks)
{
    // A controller sends without pause: CCs that learn and then drive what they learned, notes
    // that play pads and give a waiting pad its note, clock pulses. Meanwhile the message thread
    // offers controls to learn, learns and uses a key, deletes all mappings now and then, ticks
    // and runs what the MIDI thread posted (statuses, the saving hook, actions).
    std::atomic<bool> done { false };
    std::thread midi ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            cc (1, 7 + i % 3, (i * 37) % 128);
            send (juce::MidiMessage::noteOn (1, 40 + i % 4, (juce::uint8) 100));
            send (juce::MidiMessage::noteOff (1, 40 + i % 4));
            send (juce::MidiMessage::midiClock());
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });
    for (int round = 0; round < 40; ++round)
    {
        learn (&fader (round % 4), -90.0f, 10.0f, 1);
        vxtest::pumpFor (3);
        learn (nullptr, 0.0f, 1.0f, 4, 9); // tap tempo, run on the message thread
        m->padLearnIndex = 2;
        m->handleKeyBinding (juce::KeyPress ('k', {}, 'k'));
        if (round % 10 == 9)
            m->menuItemSelected (19, 2);
        m->timerCallback();
        vxtest::pumpFor (3);
    }
    done = true;
    midi.join();
    vxtest::pumpFor (30);

    // The replacement rules held under the traffic: one binding per address and per control.
    const juce::ScopedLock sl (m->midiLock);
    for (size_t a = 0; a < m->bindings.size(); ++a)
        for (size_t b = a + 1; b < m->bindings.size(); ++b)
        {
            const auto& x = m->bindings[a];
            const auto& y = m->bindings[b];
            const bool key = x.ch == -1 || y.ch == -1;
            EXPECT_FALSE (x.ch == y.ch && x.num == y.num && x.note == y.note) << "one binding per address";
            EXPECT_FALSE (! key && x.target == y.target && x.kind == y.kind && x.extra == y.extra) << "one per control";
        }
    const int note = m->engine.pads[2].note.load();
    EXPECT_TRUE (note >= 40 && note <= 43) << "the waiting pad took a note: " << note;
}

// A controller on a real MIDI port, made by this process in the system's MIDI sequencer: the
// console opens it with its other inputs, learns its CC 7 for CH 1's fader and follows it.
TEST_F (MidiTest, AControllerOnARealPortMovesTheFaderItWasLearnedFor)
{
    auto controller = juce::MidiOutput::createNewDevice ("Velmo test controller");
    if (controller == nullptr)
        GTEST_SKIP() << (juce::File ("/dev/snd/seq").exists()
                             ? "the ALSA sequencer (/dev/snd/seq) made no MIDI port for this process"
                             : "no MIDI port can be made: this system has no ALSA sequencer (no /dev/snd/seq)");
    m->enableMidiInputs(); // the port came after the console's start
    ASSERT_TRUE (m->deviceManager.isMidiInputDeviceEnabled (controller->getIdentifier()));

    learn (&fader (0), -90.0f, 10.0f, 1);
    const auto learned = [this] {
        const juce::ScopedLock sl (m->midiLock);
        return m->bindings.size() == 1 && m->bindings[0].ch == 1 && m->bindings[0].num == 7;
    };
    controller->sendMessageNow (juce::MidiMessage::controllerEvent (1, 7, 64));
    ASSERT_TRUE (vxtest::pumpUntil (learned, 3000)) << "CC 7 on channel 1 learned through the port";
    controller->sendMessageNow (juce::MidiMessage::controllerEvent (1, 7, 127));
    EXPECT_TRUE (vxtest::pumpUntil ([this] { return std::abs (fader (0).load() - 10.0f) < 0.001f; }, 3000));
    controller->sendMessageNow (juce::MidiMessage::controllerEvent (1, 7, 0));
    EXPECT_TRUE (vxtest::pumpUntil ([this] { return std::abs (fader (0).load() + 90.0f) < 0.001f; }, 3000));
}
