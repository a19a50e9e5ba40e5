// The live-control actions that buttons, menus, MIDI, keys and the phone run by number, and the
// master recording, PANIC, the global transpose and the retrospective save behind them.
#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "engine/Recording.h"
#include "panels/PanelText.h"
#include "panels/PlayerPanel.h"
#include "session/Prefs.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
// The position in this table is the action number that performAction switches on, so a new name
// and its case must be added at the same number.
const char* const kActionNames[] = { "Scene sebelumnya", "Scene berikutnya", "ON AIR", "REC", "PANIC", "KEY +",
                                     "KEY -", "RETRO simpan 2 menit", "PLAYER play/pause", "TAP tempo", "TALKBACK" };
constexpr int kNumActions = (int) std::size (kActionNames);
} // namespace

const char* MainComponent::actionName (int action)
{
    // Out-of-range numbers are clamped: -1 gives the first name and 99 the last, "TALKBACK".
    // performAction ignores such numbers instead.
    return kActionNames[juce::jlimit (0, kNumActions - 1, action)];
}

void MainComponent::performAction (int action)
{
    auto& m = engine.masterRack;
    switch (action)
    {
        case 0: // previous and next scene: with the scene recall
        case 1: break;
        case 2:
            // The button flips without notifying its listeners, and the rack parameter is then set
            // from the button's new state.
            btnOnAir.setToggleState (! btnOnAir.getToggleState(), juce::dontSendNotification);
            m.setClamped (ms::onAir, btnOnAir.getToggleState() ? 1.0f : 0.0f);
            notifyChanged();
            refreshTopBar();
            break;
        case 3: toggleRecord(); break;
        case 4:
            // togglePanic sets the button again from the engine's flag, so the flag decides if the
            // two ever disagreed.
            btnPanic.setToggleState (! btnPanic.getToggleState(), juce::dontSendNotification);
            togglePanic();
            break;
        case 5: setTranspose (engine.transpose.load() + 1); break;
        case 6: setTranspose (engine.transpose.load() - 1); break;
        case 7: retroSave (120.0); break;
        case 8: engine.playerPlay (! engine.player.isPlaying()); break;
        case 9:
            // Calling an empty std::function throws, hence the test.
            if (btnTap.onClick)
                btnTap.onClick();
            break;
        case 10:
            // Here the parameter changes first and the button is set from what it then reads, the
            // reverse of ON AIR.
            m.setClamped (ms::talkOn, m.on (ms::talkOn) ? 0.0f : 1.0f);
            btnTalk.setToggleState (m.on (ms::talkOn), juce::dontSendNotification);
            break;
        default: break;
    }
}

// Only forms the path; toggleRecord creates the folder when a recording starts.
juce::File MainComponent::recordingsFolder()
{
    // Beside the media folder in the music folder; it does not follow the player's folder.
    return userMediaDir().getParentDirectory().getChildFile ("Velmo Vorid Recordings");
}

juce::File MainComponent::recordingFileFor (const juce::File& folder, juce::Time when)
{
    // Names have a resolution of one second: a second start within it takes the next free one,
    // and its multitrack folder follows the name.
    const auto stem = "Velmo-Vorid-" + when.formatted ("%Y-%m-%d_%H-%M-%S");
    // The first try has no number, the next ones end in " (2)", " (3)" and so on, until neither
    // the WAV file nor the multitrack folder of that name exists. A leftover folder alone is
    // enough to skip a name.
    for (int n = 1;; ++n)
    {
        const auto name = n == 1 ? stem : stem + " (" + juce::String (n) + ")";
        const auto file = folder.getChildFile (name + ".wav");
        if (! file.exists() && ! folder.getChildFile (name + " multitrack").exists())
            return file;
    }
}

// Ends the master recording and the multitrack and returns the path of the last master file. It
// also runs when nothing is recording, as toggleRecord calls it before each start.
juce::String MainComponent::stopRecording()
{
    const auto path = engine.recordingPath;
    {
        // The shared pointer is cleared under the lock before the writer is destroyed, so code
        // that uses the writer while holding this lock cannot have it deleted in its hands.
        const juce::ScopedLock sl (engine.recorderLock);
        engine.recorderWriter.store (nullptr);
    }
    engine.recorder.reset(); // writes out what it queued and closes the file
    engine.stopMultitrack(); // each writer leaves under the engine lock and is closed outside it
    return path;
}

// The engine's writer pointer, not the button, says whether a recording runs. A start that fails
// leaves it null, so the next press tries again.
void MainComponent::toggleRecord()
{
    if (engine.recorderWriter.load() != nullptr)
    {
        const auto path = stopRecording();
        btnRec.setToggleState (false, juce::dontSendNotification);
        if (btnRec.getButtonText() != "REC")
            btnRec.setButtonText ("REC");
        setStatus ("Rekaman tersimpan: " + path, Col::green);
    }
    else
    {
        const auto folder = recordingsFolder();
        folder.createDirectory();
        const auto file = recordingFileFor (folder, juce::Time::getCurrentTime());
        stopRecording();

        const double rate = engine.sampleRate.load();
        // A sample rate of 0 makes no writer and ends in the same error message as a file that
        // could not be opened.
        auto writer = rate > 0.0 ? createRecorderWriter (file, rate, engine.recorderThread) : nullptr;
        if (writer == nullptr)
        {
            setStatus (T ("Gagal mulai merekam."), Col::red);
        }
        else
        {
            // The engine takes ownership and the path first; the raw pointer is published last,
            // under the lock, once the writer behind it is in place.
            engine.recorder = std::move (writer);
            engine.recordingPath = file.getFullPathName();
            {
                const juce::ScopedLock sl (engine.recorderLock);
                engine.recorderWriter.store (engine.recorder.get());
            }
            recStartMs = juce::Time::getMillisecondCounter();
            btnRec.setToggleState (true, juce::dontSendNotification);

            juce::String suffix;
            if (engine.masterRack.on (ms::multitrack))
            {
                // A recording X.wav gets the folder "X multitrack" beside it, the name
                // recordingFileFor already found free. If the multitrack does not start, the
                // master recording goes on and the status text says so.
                const auto multitrack = file.getSiblingFile (file.getFileNameWithoutExtension() + " multitrack");
                suffix = engine.startMultitrack (multitrack) ? " + multitrack -> " + multitrack.getFileName()
                                                             : T (" (multitrack: tidak ada channel dengan input)");
            }
            setStatus ("Merekam -> " + file.getFullPathName() + suffix, Col::red); // recording is an alarm
        }
    }
    // Runs after a stop, a start and a failed start alike.
    if (masterPanel != nullptr)
        masterPanel->build();
}

// Flips the engine's flag and lets the button and the status text follow it.
void MainComponent::togglePanic()
{
    const bool on = ! engine.panic.load();
    engine.panic.store (on);
    btnPanic.setToggleState (on, juce::dontSendNotification);
    if (on)
        setStatus (T ("PANIC - semua output & FX dimatikan. Klik PANIC lagi untuk kembali."), Col::red);
    else
        setStatus ("PANIC dilepas.", Col::green);
}

// Limits the shift to an octave either way: KEY + at 12 asks for 13 and stays at 12. The label is
// refreshed after the new value is stored.
void MainComponent::setTranspose (int semitones)
{
    engine.transpose.store (juce::jlimit (-12, 12, semitones));
    refreshKeyLabel();
}

// With the retro buffer off, the call only switches it on and saves nothing, as there is no past
// sound to write yet. A later call writes the take.
void MainComponent::retroSave (double seconds)
{
    if (! engine.retro.isEnabled())
    {
        engine.setRetroEnabled (true);
        // A read-only run switches the buffer on for itself but leaves the stored preferences
        // alone.
        if (! readOnly)
        {
            Prefs::get().retroOn = true;
            Prefs::get().save();
        }
        setStatus (langText ("RETRO dinyalakan: mulai sekarang 5 menit terakhir selalu tersimpan di memori. Tekan RETRO lagi untuk menyimpan.",
                                  "RETRO switched on: from now on the last 5 minutes are always kept. Press RETRO again to save."),
                   Col::cyan);
        return;
    }

    juce::Component::SafePointer<MainComponent> safe (this);
    // The result comes back through a callback, by which time this component may be gone; the
    // SafePointer then ends it quietly.
    PlayerPanel::writeRetro (engine, seconds, [safe] (const juce::File& file, bool ok) {
        auto* main = safe.getComponent();
        if (main == nullptr)
            return;
        if (ok)
            main->setStatus (langText ("Retrospective tersimpan: ", "Retrospective saved: ") + file.getFileName(),
                             Col::green);
        else
            main->setStatus (langText ("Gagal menyimpan rekaman retro.", "Could not save the retro take."), Col::red);
        // An open player window lists the take and selects it.
        if (ok && main->playerWindow != nullptr)
            if (auto* player = dynamic_cast<PlayerPanel*> (main->playerWindow->getContentComponent()))
            {
                // The new file is not among the rows until the list is read again. If it still is
                // not there, indexOf gives -1 and the selection stays.
                player->refreshList();
                if (const int row = player->rows.indexOf (file); row >= 0)
                    player->list.selectRow (row, true, false);
            }
    });
    // Whole minutes, rounded down: 120 seconds show as 2, and 150 would too.
    const auto minutes = juce::String ((int) (seconds / 60.0));
    setStatus (langText ("Menyimpan ", "Saving the last ") + minutes
                   + langText (" menit terakhir...", " minutes..."),
               Col::cyan);
}

} // namespace vx
