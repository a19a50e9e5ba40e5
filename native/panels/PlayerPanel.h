#pragma once
// The tool panel of the file player and of the retrospective record. It keeps no player state
// of its own: the loaded file, the transport and the player and retro parameters live in the
// engine, and every readout is taken from there on each timer tick.
#include "engine/MixerEngine.h"
#include "ui/Controls.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace vx
{

class PlayerPanel : public juce::Component, private juce::Timer, public juce::ListBoxModel
{
public:
    explicit PlayerPanel (MixerEngine& engine);
    ~PlayerPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent&) override;
    void selectedRowsChanged (int lastRowSelected) override;

    // Rebuilds the rows: the recordings folder's audio files plus the files added by hand,
    // newest first.
    void refreshList();
    // The "+ FILE..." chooser; its completion adds the chosen files and refreshes.
    void addFiles();
    // Adds files as the chooser's completion does (also for tests and drops).
    void addChosenFiles (const juce::Array<juce::File>& chosen);

    // The save buttons: writes the last `seconds` of the retrospective buffer as a take.
    void saveRetro (double seconds);

    // Writes the newest `seconds` of the engine's retrospective buffer to a new take in the
    // recordings folder on a worker thread. False at once (onDone never runs) when the buffer
    // is off; otherwise onDone (file, ok) runs later on the message thread, ok only when the
    // whole take reached the disk.
    static bool writeRetro (MixerEngine& engine, double seconds,
                            std::function<void (const juce::File&, bool)> onDone);

    // The worker's part of a save: `audio` as a stereo 24-bit WAV into `file`. True only when
    // every byte reached the file (a full disk fails here, at the last flush).
    static bool writeTakeFile (const juce::AudioBuffer<float>& audio, double rate, const juce::File& file);

    // "1:05": whole seconds as minutes and two-digit seconds.
    static juce::String clockText (double seconds);

    // The audio files the list offers.
    static constexpr const char* kPattern = "*.wav;*.aif;*.aiff;*.flac;*.mp3;*.m4a;*.ogg";
    // Timer ticks a save message stays.
    static constexpr int kStatusHoldTicks = 50;

    MixerEngine& engine;

    juce::Label title, retroTitle, retroStatus, fileLabel, timeLabel;
    juce::ListBox list;
    juce::TextButton playButton { "PLAY" }, stopButton { "STOP" }, addButton { "+ FILE..." },
        folderButton { "FOLDER" }, loopButton { "LOOP" }, retroButton { "RETRO ON" }, save1Button, save2Button,
        save5Button;
    juce::Slider position;
    std::unique_ptr<Knob> gain;
    juce::ComboBox outputBox, sourceBox;

    juce::Array<juce::File> rows;
    juce::Array<juce::File> added;
    int statusHold = 0;
    bool selectingTake = false; // the saved take is selected after it was loaded already
    std::unique_ptr<juce::FileChooser> chooser;

    void timerCallback() override;

private:
    juce::Rectangle<int> retroBlock;

    void buildPlayerControls();
    void buildRetroControls();
    void layoutRetroBlock (juce::Rectangle<int> area);
    void tickPlayer();
    void tickRetro();
    void takeSaved (const juce::File& file, bool ok);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PlayerPanel)
};

} // namespace vx
