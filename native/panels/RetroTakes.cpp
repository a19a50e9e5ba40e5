// The retrospective block of the player panel, and the take files it writes.
#include "panels/PlayerPanel.h"

#include "session/Prefs.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "panels/PanelText.h"

namespace vx
{

namespace
{
// A file stream that reports, when it is destroyed by the writer that owns it, whether any of
// its writes or its last flush failed (a full disk shows only there).
class ReportingFileStream : public juce::FileOutputStream
{
public:
    // The flag is shared because the writer destroys this stream; the caller keeps its own
    // reference and reads the result afterwards.
    ReportingFileStream (const juce::File& f, std::shared_ptr<std::atomic<bool>> failedFlag)
        : juce::FileOutputStream (f, 16384), failed (std::move (failedFlag))
    {
    }
    ~ReportingFileStream() override
    {
        // Up to 16384 bytes may still sit in the buffer. Flushing before the status is asked lets
        // a failure of that last write reach the flag.
        flush();
        if (getStatus().failed())
            failed->store (true);
    }

private:
    std::shared_ptr<std::atomic<bool>> failed;
};

// A new, empty file for the take: a take never lands on one already there (the stream would
// append to it), so a second save within the same second gets " (2)" and so on. The file is
// made here, on the message thread, so that the next save sees the name taken.
juce::File reserveTakeFile (const juce::File& folder, const juce::String& stem)
{
    // The first try has no suffix: stem "Take" gives "Take.wav", then "Take (2).wav", up to "Take
    // (99).wav".
    for (int n = 1; n <= 99; ++n)
    {
        const auto name = stem + (n == 1 ? juce::String() : " (" + juce::String (n) + ")") + ".wav";
        const auto candidate = folder.getChildFile (name);
        // create() also reports success for a file that already exists, so exists() has to be
        // asked first.
        if (! candidate.exists() && candidate.create().wasOk())
            return candidate;
    }
    return folder.getChildFile (stem + ".wav"); // the folder refuses files: the write fails
}
} // namespace

// Works on its arguments alone, which lets writeRetro() run it on a background thread. The buffer
// needs at least two channels, since two are written whatever it holds.
bool PlayerPanel::writeTakeFile (const juce::AudioBuffer<float>& audio, double rate, const juce::File& file)
{
    auto failed = std::make_shared<std::atomic<bool>> (false);
    auto stream = std::make_unique<ReportingFileStream> (file, failed);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    // The writer takes the stream over only if it could be created, hence get() here and release()
    // after the null check.
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 24, {}, 0));
    if (writer == nullptr)
        return false; // the stream is still ours and goes with `stream`
    stream.release(); // the writer owns it now

    bool ok = writer->writeFromFloatArrays (audio.getArrayOfReadPointers(), 2, audio.getNumSamples());
    // This must come before the flag is read: the stream's destructor, which sets it, runs inside
    // reset().
    writer.reset(); // finishes the header and closes the stream
    return ok && ! failed->load();
}

bool PlayerPanel::writeRetro (MixerEngine& engine, double seconds,
                              std::function<void (const juce::File&, bool)> onDone)
{
    // With the recorder off nothing is started and onDone is not called; the return value alone
    // tells the caller.
    if (! engine.retro.isEnabled())
        return false;

    // Taken before the thread starts, so the take covers the time up to the call and not up to
    // whenever the thread gets to run. The shared pointer lets the lambda be copied without
    // copying the samples.
    auto audio = std::make_shared<juce::AudioBuffer<float>> (engine.retro.snapshot (seconds));
    const double rate = engine.retro.getSampleRate();
    const auto stem = "Retro " + juce::Time::getCurrentTime().formatted ("%Y-%m-%d %H.%M.%S");
    const auto file = reserveTakeFile (Prefs::get().recordingsDir(), stem);

    juce::Thread::launch ([audio, rate, file, done = std::move (onDone)] {
        const bool ok = writeTakeFile (*audio, rate, file);
        // The reserved file was created empty. It goes if it stayed so; one that holds some bytes
        // is kept, though the save is reported as failed.
        if (! ok && file.existsAsFile() && file.getSize() == 0)
            file.deleteFile(); // nothing of the take reached it
        // The callback updates components, so it is handed back to the message thread.
        juce::MessageManager::callAsync ([done, file, ok] {
            if (done)
                done (file, ok);
        });
    });
    return true;
}

void PlayerPanel::buildRetroControls()
{
    retroTitle.setText ("RETROSPECTIVE RECORD", juce::dontSendNotification);
    retroTitle.setFont (mono (11.0f, true));
    retroTitle.setColour (juce::Label::textColourId, Col::cyan);
    addAndMakeVisible (retroTitle);

    retroButton.setClickingTogglesState (true);
    retroButton.setColour (juce::TextButton::buttonOnColourId, juce::Colour (0xff0e7fc2));
    retroButton.setToggleState (engine.retro.isEnabled(), juce::dontSendNotification);
    retroButton.setTooltip (langText ("Selalu mendengarkan: 5 menit terakhir bisa disimpan setelah kejadian", "Always listening: the last 5 minutes can be saved after they happened"));
    retroButton.onClick = [this] {
        const bool on = retroButton.getToggleState();
        engine.setRetroEnabled (on);
        auto& prefs = Prefs::get();
        prefs.retroOn = on;
        prefs.save();
    };
    addAndMakeVisible (retroButton);

    // Item ids are the parameter plus 2, because a ComboBox uses id 0 for no selection: Master is
    // -1 and gets id 1, CH 1 is 0 and gets id 2, CH 4 is 3 and gets id 5.
    sourceBox.addItem ("Master", 1);
    for (int i = 0; i < engine.numChannels.load(); ++i)
        sourceBox.addItem ("CH " + juce::String (i + 1) + "  " + engine.channel (i).name, i + 2);
    // A source naming a channel that is not there shows no selection.
    const int sourceId = engine.masterRack.whole (ms::retroSource) + 2;
    if (sourceBox.indexOfItemId (sourceId) >= 0)
        sourceBox.setSelectedId (sourceId, juce::dontSendNotification);
    sourceBox.setTooltip (langText ("Sinyal yang didengarkan Retrospective Record: Master, atau satu channel", "The signal Retrospective Record listens to: the Master, or one channel"));
    sourceBox.onChange = [this] {
        engine.masterRack.setClamped (ms::retroSource, (float) (sourceBox.getSelectedId() - 2));
    };
    addAndMakeVisible (sourceBox);

    struct Save
    {
        juce::TextButton* button;
        const char* indonesian;
        const char* english;
        double seconds;
    };
    const Save saves[] = {
        { &save1Button, "SIMPAN 1 MENIT", "SAVE LAST 1 MIN", 60.0 },
        { &save2Button, "SIMPAN 2 MENIT", "SAVE LAST 2 MIN", 120.0 },
        { &save5Button, "SIMPAN 5 MENIT", "SAVE LAST 5 MIN", 300.0 },
    };
    for (const auto& s : saves)
    {
        s.button->setButtonText (langText (s.indonesian, s.english));
        // The seconds are copied into the lambda, since the table is gone by the time a button is
        // clicked.
        s.button->onClick = [this, seconds = s.seconds] { saveRetro (seconds); };
        addAndMakeVisible (*s.button);
    }

    retroStatus.setFont (mono (9.5f, true));
    retroStatus.setColour (juce::Label::textColourId, Col::muted);
    addAndMakeVisible (retroStatus);
}

void PlayerPanel::layoutRetroBlock (juce::Rectangle<int> area)
{
    retroTitle.setBounds (area.removeFromTop (20));

    auto arm = area.removeFromTop (28);
    retroButton.setBounds (arm.removeFromLeft (130).withTrimmedTop (2).withHeight (24));
    arm.removeFromLeft (8);
    sourceBox.setBounds (arm.withTrimmedTop (3).withHeight (22));
    area.removeFromTop (4);

    auto saves = area.removeFromTop (28).withTrimmedTop (2).withHeight (24);
    for (auto* b : { &save1Button, &save2Button, &save5Button })
    {
        b->setBounds (saves.removeFromLeft (120));
        saves.removeFromLeft (6);
    }
    retroStatus.setBounds (area);
}

void PlayerPanel::saveRetro (double seconds)
{
    // The answer comes after the file is written, when the panel may already be closed; the take
    // is then still saved, but nobody is told. It arrives as a later message, so it cannot
    // overtake the "Saving..." text set below.
    juce::Component::SafePointer<PlayerPanel> safe (this);
    const bool started = writeRetro (engine, seconds, [safe] (const juce::File& file, bool ok) {
        if (safe != nullptr)
            safe->takeSaved (file, ok);
    });
    retroStatus.setText (started ? langText ("Menyimpan...", "Saving...") : langText ("Nyalakan RETRO dulu (selalu mendengarkan).", "Switch RETRO on first (always listening)."),
                         juce::dontSendNotification);
    // Keeps tickRetro() from writing its own status over this text for that many ticks.
    statusHold = kStatusHoldTicks;
}

void PlayerPanel::takeSaved (const juce::File& file, bool ok)
{
    retroStatus.setText (ok ? langText ("Tersimpan: ", "Saved: ") + file.getFileName() : langText ("Gagal menyimpan", "Could not save"),
                         juce::dontSendNotification);
    statusHold = kStatusHoldTicks;
    // The list is read again before the row is looked up, so that the new file can be found in it.
    // A failed save refreshes it too, since its file may have been removed.
    refreshList();
    if (! ok)
        return;
    engine.loadPlayerFile (file);
    const int row = rows.indexOf (file);
    if (row < 0)
        return;
    // The flag is true just while selectRow() runs, marking a selection made by code; the take was
    // already loaded above.
    const juce::ScopedValueSetter<bool> quiet (selectingTake, true);
    list.selectRow (row, true);
}

void PlayerPanel::tickRetro()
{
    const auto& r = engine.retro;
    const int filled = r.getFilled();
    const double rate = r.getSampleRate();
    const bool on = r.isEnabled();
    // Done ahead of the hold check, so the button follows the engine even while a message is being
    // held.
    retroButton.setToggleState (on, juce::dontSendNotification);

    if (statusHold > 0)
    {
        --statusHold;
        return;
    }
    // Samples to minutes: 7200000 at 48000 Hz is 150 seconds, shown as 2.5. The lower limit of 1
    // avoids a division by zero while no rate is known.
    if (on)
        retroStatus.setText (langText ("Mendengarkan: ", "Listening: ") + juce::String ((double) filled / juce::jmax (rate, 1.0) / 60.0, 1)
                                 + langText (" menit tersedia (maks 5).", " minutes available (max 5)."),
                             juce::dontSendNotification);
    else
        retroStatus.setText (langText ("RETRO mati. Nyalakan agar 5 menit terakhir selalu bisa disimpan.", "RETRO off. Switch on to always keep the last 5 minutes."),
                             juce::dontSendNotification);
}

} // namespace vx
