// Retrospective takes: arming, the status line, the take files and what a failed or late save
// does.
#include "panels/PlayerFixture.h"

#include <cmath>

using namespace vx;
using vxtest::PlayerFixture;

namespace
{
// Feeds known audio into the engine's retro ring and checks what a save leaves on disk and on the
// panel. listen() fills the ring in place of the audio thread, save() starts the write and pumps
// messages until the completion has filled a Take, and read() opens the resulting WAV. The ring
// has to be enabled before listen(), and completions arrive through the message loop, so a test
// that does not pump never sees one. Expected lengths follow one rule: half a second less than was
// heard, with at least one frame and at most what the five minute ring keeps.
struct RetroTakesTest : PlayerFixture
{
    // `seconds` of a slow ramp written straight into the armed ring, as the audio thread does.
    void listen (double seconds)
    {
        const int n = (int) std::lround (seconds * kRate);
        std::vector<float> l (4800), r (4800);
        for (int done = 0; done < n;)
        {
            // The last block may be shorter than the 4800 frame buffers; 0.3 s at 48000 is 14400
            // frames, three full blocks.
            const int k = std::min ((int) l.size(), n - done);
            for (int i = 0; i < k; ++i)
            {
                // The phase counts from the start of this call, so blocks join without a step,
                // while a second listen() starts the wave again at zero.
                l[(size_t) i] = 0.5f * (float) std::sin ((done + i) * 0.001);
                // The right channel is the left one negated, so swapped channels would differ by
                // up to 1.0 and fail the comparison.
                r[(size_t) i] = -l[(size_t) i];
            }
            engine->retro.write (l.data(), r.data(), k);
            done += k;
        }
    }

    // What the completion reported. ok is false both before an answer and after a failed save;
    // calls tells the two apart.
    struct Take
    {
        juce::File file;
        bool ok = false;
        int calls = 0;
    };
    // Starts a save and waits for its completion.
    bool save (double seconds, Take& t)
    {
        // The completion writes through a reference, so the Take has to outlive it.
        const bool started = PlayerPanel::writeRetro (*engine, seconds, [&t] (const juce::File& f, bool ok) {
            t.file = f;
            t.ok = ok;
            ++t.calls;
        });
        if (started)
            vxtest::pumpUntil ([&] { return t.calls > 0; }, 10000);
        // True means the save was started, even if the ten second wait ran out, so callers check
        // t.ok as well.
        return started;
    }

    // Null if the file cannot be read as WAV. Passing true makes the format delete the stream when
    // no reader can be made; otherwise the reader owns it.
    static std::unique_ptr<juce::AudioFormatReader> read (const juce::File& f)
    {
        juce::WavAudioFormat wav;
        return std::unique_ptr<juce::AudioFormatReader> (wav.createReaderFor (new juce::FileInputStream (f), true));
    }
};
} // namespace

TEST_F (RetroTakesTest, RetroOffRefusesAndWritesNothing)
{
    Take t;
    EXPECT_FALSE (save (60.0, t));
    vxtest::pumpFor (50);
    EXPECT_EQ (t.calls, 0) << "onDone never runs";

    auto& p = open();
    // triggerClick() posts the click, so the handler runs during the pump that follows.
    p.save1Button.triggerClick();
    vxtest::pumpFor (50);
    EXPECT_EQ (p.retroStatus.getText(), "Nyalakan RETRO dulu (selalu mendengarkan).");
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 0);
    EXPECT_GE (p.statusHold, PlayerPanel::kStatusHoldTicks - 1) << "the panel's own timer may have ticked once";
}

TEST_F (RetroTakesTest, ATakeHoldsTheNewestFramesLessTheGuard)
{
    engine->setRetroEnabled (true);
    listen (10.0);

    Take t;
    ASSERT_TRUE (save (60.0, t));
    ASSERT_TRUE (t.ok);
    EXPECT_TRUE (t.file.getFileName().startsWith ("Retro "));
    EXPECT_TRUE (t.file.getFileName().endsWith (".wav"));
    EXPECT_EQ (t.file.getParentDirectory(), folder);

    auto reader = read (t.file);
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_DOUBLE_EQ (reader->sampleRate, kRate);
    ASSERT_EQ (reader->lengthInSamples, 456000) << "10 s less the half second guard";

    // Equal to the newest frames of the ring within one 16-bit step.
    const auto expected = engine->retro.snapshot (60.0);
    // Nothing was written since the save, so the ring still holds the saved frames, and asking for
    // 60 s again yields the 9.5 s there are.
    ASSERT_EQ (expected.getNumSamples(), 456000);
    juce::AudioBuffer<float> got (2, 456000);
    reader->read (&got, 0, 456000, 0, true, true);
    float worst = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 456000; i += 97)
            worst = std::max (worst, std::abs (got.getSample (c, i) - expected.getSample (c, i)));
    EXPECT_LE (worst, 1.0f / 32767.0f);
}

TEST_F (RetroTakesTest, EarlySavesWriteOneSilentFrameAndFiveMinutesGiveTheirWhole)
{
    engine->setRetroEnabled (true);
    // 0.3 s is less than the half second guard, which leaves nothing to save; the take still gets
    // one frame and counts as a success.
    listen (0.3);
    Take early;
    ASSERT_TRUE (save (60.0, early));
    EXPECT_TRUE (early.ok);
    auto r = read (early.file);
    ASSERT_NE (r, nullptr);
    EXPECT_EQ (r->lengthInSamples, 1);

    listen (300.0);
    Take full;
    ASSERT_TRUE (save (300.0, full));
    ASSERT_TRUE (full.ok);
    r = read (full.file);
    ASSERT_NE (r, nullptr);
    // 300.3 s have been written by now, so the ring's 300 s set the limit: less the guard that is
    // 299.5 s, or 14376000 frames.
    EXPECT_EQ (r->lengthInSamples, (juce::int64) (299.5 * kRate));
}

TEST_F (RetroTakesTest, TheStatusLineCountsListeningMinutesAndHoldsSaveMessages)
{
    auto& p = open();
    p.timerCallback();
    EXPECT_EQ (p.retroStatus.getText(), "RETRO mati. Nyalakan agar 5 menit terakhir selalu bisa disimpan.");

    p.retroButton.triggerClick();
    vxtest::pumpFor (20);
    ASSERT_TRUE (engine->retro.isEnabled());
    EXPECT_TRUE (Prefs::get().retroOn);
    listen (12.0);
    p.timerCallback();
    // 12 s / 60 gives the 0.2 minutes shown.
    EXPECT_EQ (p.retroStatus.getText(), "Mendengarkan: 0.2 menit tersedia (maks 5).");

    // A save's message holds for 50 ticks, and its completion starts the hold again.
    p.save1Button.onClick(); // what a click runs, without delivering the completion yet
    EXPECT_EQ (p.retroStatus.getText(), "Menyimpan...");
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return p.retroStatus.getText().startsWith ("Tersimpan: "); }, 10000));
    const auto take = p.rows[0];
    EXPECT_EQ (p.retroStatus.getText(), "Tersimpan: " + take.getFileName());
    EXPECT_TRUE (take.getFileName().startsWith ("Retro "));
    EXPECT_EQ (p.list.getSelectedRow(), 0);
    EXPECT_EQ (engine->playerFile, take) << "loaded";
    EXPECT_FALSE (engine->player.isPlaying()) << "but not started";
    // The panel's own timer may have ticked while the completion was awaited.
    EXPECT_GT (p.statusHold, PlayerPanel::kStatusHoldTicks - 10);
    // The start value is copied into i because the ticks count statusHold down. A hold of 50 keeps
    // the message through 50 ticks, and the 51st replaces it. No messages are pumped here, so the
    // panel's own timer cannot add ticks.
    for (int i = p.statusHold; i > 0; --i)
        p.timerCallback();
    EXPECT_TRUE (p.retroStatus.getText().startsWith ("Tersimpan: "));
    p.timerCallback();
    EXPECT_TRUE (p.retroStatus.getText().startsWith ("Mendengarkan: "));

    // Off and on again starts from nothing.
    p.retroButton.triggerClick();
    vxtest::pumpFor (20);
    EXPECT_FALSE (Prefs::get().retroOn);
    p.retroButton.triggerClick();
    vxtest::pumpFor (20);
    p.timerCallback();
    EXPECT_EQ (p.retroStatus.getText(), "Mendengarkan: 0.0 menit tersedia (maks 5).");
}

TEST_F (RetroTakesTest, TwoSavesInOneSecondLeaveTwoTakesAndTheFirstUnchanged)
{
    engine->setRetroEnabled (true);
    listen (2.0);
    Take first, second;
    // Called directly, since save() would wait for the first take to finish before the second
    // could start.
    PlayerPanel::writeRetro (*engine, 60.0, [&first] (const juce::File& f, bool ok) { first = { f, ok, 1 }; });
    // One more second makes the lengths tell the takes apart: 2.0 - 0.5 = 1.5 s against 3.0 - 0.5
    // = 2.5 s. The first must hold the ring as it was at its call.
    listen (1.0);
    PlayerPanel::writeRetro (*engine, 60.0, [&second] (const juce::File& f, bool ok) { second = { f, ok, 1 }; });
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return first.calls > 0 && second.calls > 0; }, 10000));
    ASSERT_TRUE (first.ok);
    ASSERT_TRUE (second.ok);
    EXPECT_NE (first.file, second.file);

    auto a = read (first.file), b = read (second.file);
    ASSERT_NE (a, nullptr);
    ASSERT_NE (b, nullptr);
    EXPECT_EQ (a->lengthInSamples, (juce::int64) (1.5 * kRate)) << "the first take is whole, nothing appended";
    EXPECT_EQ (b->lengthInSamples, (juce::int64) (2.5 * kRate));
}

TEST_F (RetroTakesTest, AFailedWriteIsReportedAndTheListStillRefreshes)
{
    // Every write to this device fails: the failure shows at the last flush of a short take.
    juce::AudioBuffer<float> shortTake (2, 1000);
    // A new AudioBuffer has undefined contents.
    shortTake.clear();
    EXPECT_FALSE (PlayerPanel::writeTakeFile (shortTake, kRate, juce::File ("/dev/full")));
    // The same buffer on a working path succeeds, so the failure above comes from the device.
    EXPECT_TRUE (PlayerPanel::writeTakeFile (shortTake, kRate, folder.getChildFile ("fine.wav")));

    // A recordings folder that cannot exist (a file stands in its place; root may write anywhere).
    auto& p = open();
    const auto blocked = home.root.getChildFile ("blocked");
    blocked.replaceWithText ("a file, not a folder");
    Prefs::get().recFolder = blocked.getFullPathName();
    engine->setRetroEnabled (true);
    listen (1.0);
    p.saveRetro (60.0);
    // This ends at whatever text replaces the saving message, so the next line checks which one it
    // was.
    ASSERT_TRUE (vxtest::pumpUntil ([&] { return p.retroStatus.getText() != "Menyimpan..."; }, 10000));
    EXPECT_EQ (p.retroStatus.getText(), "Gagal menyimpan");
    // The list has been read again from the blocked path: fine.wav in the old folder does not
    // show.
    EXPECT_TRUE (p.rows.isEmpty());
    // An empty list still has one row.
    EXPECT_EQ (p.getNumRows(), 1);
}

TEST_F (RetroTakesTest, ClosingThePanelBeforeTheWorkerEndsStillWritesTheTake)
{
    engine->setRetroEnabled (true);
    listen (5.0);
    open().saveRetro (60.0);
    panel.reset();
    ASSERT_TRUE (vxtest::pumpUntil ([&] {
        // The file may appear before it is complete, so the condition also needs a reader and the
        // full length: 4.5 s * 48000 = 216000 frames.
        const auto files = folder.findChildFiles (juce::File::findFiles, false, "Retro *.wav");
        return files.size() == 1 && read (files[0]) != nullptr && read (files[0])->lengthInSamples == 216000;
    }, 10000));
    vxtest::pumpFor (100); // the completion finds no panel
}

TEST_F (RetroTakesTest, TheSourceChoiceListsChannelsAndWritesTheSource)
{
    engine->channel (1).name = "VOCAL";
    engine->masterRack.setClamped (ms::retroSource, 1.0f);
    auto& p = open();
    EXPECT_EQ (p.sourceBox.getNumItems(), 1 + engine->numChannels.load());
    EXPECT_EQ (p.sourceBox.getItemText (0), "Master");
    // Item ids are the source plus 2: Master is -1 and has id 1, channel index 1 has id 3.
    EXPECT_EQ (p.sourceBox.getSelectedId(), 3);
    EXPECT_EQ (p.sourceBox.getText(), "CH 2  VOCAL");

    // The synchronous notification runs the change handler before this returns, so the parameter
    // can be read at once.
    p.sourceBox.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (engine->masterRack.get (ms::retroSource), -1.0f);
    EXPECT_EQ (changes, 0) << "the source choice runs no model-changed hook";

    // A source that names a channel not there when the panel was built shows no selection.
    engine->masterRack.setClamped (ms::retroSource, 20.0f);
    open();
    // Source 20 would be id 22, which no item has; 0 is the combo box's value for no selection.
    EXPECT_EQ (panel->sourceBox.getSelectedId(), 0);
    EXPECT_TRUE (panel->sourceBox.getText().isEmpty());
}
