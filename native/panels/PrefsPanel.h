#pragma once
// The preferences that do not belong to a project: language, theme and its five custom colours,
// help balloons, custom channel names, the recordings folder and the Bluetooth MIDI entry. Each
// edit goes into the process-wide preferences and is saved; the owner applies it through the
// four callbacks.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <memory>

namespace vx
{

class PrefsPanel : public juce::Component, private juce::Timer, public juce::ChangeListener
{
public:
    static constexpr int kColourSaveMs = 150;

    explicit PrefsPanel (juce::AudioDeviceManager& devices);
    ~PrefsPanel() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void refreshSwatches();
    // The names editor's text into the preferences' channel name lists.
    void parseNames();
    // The names text for the preferences and the open device.
    static juce::String namesText (const juce::StringArray& inNames, const juce::StringArray& outNames,
                                   const juce::StringArray& deviceInputs, const juce::StringArray& deviceOutputs);
    // Opens the colour editor of custom colour `index` pointing at its button.
    void editColour (int index);
    void chooseFolder();

    std::function<void()> onThemeChanged, onLanguageChanged, onNamesChanged, onBluetoothMidi;

    juce::OwnedArray<juce::TextButton> swatches;
    int editing = -1;
    juce::AudioDeviceManager& devices;
    juce::Label langTitle, themeTitle, folderTitle, namesTitle, folderPath;
    juce::ComboBox langBox, themeBox;
    juce::ToggleButton tooltipsToggle, followToggle;
    juce::TextButton bluetoothButton { "Bluetooth MIDI..." }, folderButton, applyNames;
    juce::TextEditor names;
    std::unique_ptr<juce::FileChooser> chooser;
    // The colour editor that is open (its call-out box owns it), so that a closing panel stops
    // listening to it.
    juce::Component::SafePointer<juce::ColourSelector> openSelector;

    void timerCallback() override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

private:
    static void call (const std::function<void()>& f)
    {
        if (f)
            f();
    }

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrefsPanel)
};

} // namespace vx
