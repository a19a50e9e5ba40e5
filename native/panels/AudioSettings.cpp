/*
 * Shows the audio device selector and four boxes that edit settings in the engine's master rack. A
 * user's choice goes from a box's onChange through store into the rack. A device change comes the
 * other way: the device manager's message makes refreshOutputs rebuild the output lists and select
 * the stored pairs again, without notifying, so that nothing is written back. Apart from that, a
 * timer rewrites the latency line. Item ids are the stored values plus an offset, because a
 * ComboBox uses id 0 for "nothing selected".
 */
#include "panels/AudioSettings.h"

#include "engine/Hooks.h"
#include "panels/PanelText.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

// Keeps references to the device manager and the engine, so both must outlive this component. The
// selector offers up to 64 inputs and outputs as stereo pairs, without MIDI options.
AudioSettings::AudioSettings (juce::AudioDeviceManager& d, MixerEngine& e)
    : devices (d), engine (e),
      selector (d, 0, 64, 0, 64, false, false, true, false)
{
    addAndMakeVisible (selector);
    for (auto* l : { &progLabel, &monLabel, &sourceLabel, &soloLabel, &latencyLabel, &hintLabel })
        addAndMakeVisible (*l);
    for (auto* b : { &progBox, &monBox, &sourceBox, &soloBox })
        addAndMakeVisible (*b);

    const std::pair<juce::Label*, const char*> rows[] = {
        { &progLabel, "PROGRAM OUT (stream)" },
        { &monLabel, "MONITOR / HEADPHONE OUT" },
        { &sourceLabel, "MONITOR SOURCE" },
        { &soloLabel, "SOLO MODE" },
    };
    for (const auto& [label, text] : rows)
    {
        label->setText (text, juce::dontSendNotification);
        label->setFont (mono (10.0f, true));
        label->setColour (juce::Label::textColourId, Col::muted);
        label->setJustificationType (juce::Justification::centredLeft);
    }
    latencyLabel.setFont (mono (11.0f, true));
    latencyLabel.setColour (juce::Label::textColourId, Col::accent);
    latencyLabel.setJustificationType (juce::Justification::centredLeft);
    hintLabel.setFont (sans (11.0f));
    hintLabel.setColour (juce::Label::textColourId, Col::muted);
    hintLabel.setJustificationType (juce::Justification::topLeft);
    hintLabel.setText (langText ("Program Out -> Kavern / Velmo Vorid Out / kabel virtual lain untuk aplikasi streaming. "
                                 "Monitor Out -> headphone di soundcard (mis. Out 3-4). ",
                                 "Program Out -> Kavern / Velmo Vorid Out / another virtual cable for the streaming app. "
                                 "Monitor Out -> headphones on the soundcard (e.g. Out 3-4). ")
                           + T ("Engine native: semua kanal input device bisa dipakai (tidak terbatas 2 kanal)."),
                       juce::dontSendNotification);

    auto& m = engine.masterRack;
    sourceBox.addItem ("Master (program)", 1);
    sourceBox.addItem ("AUX (MON send)", 2);
    // Selected before the onChange handlers exist and without notifying, so opening the window
    // stores nothing.
    sourceBox.setSelectedId (m.whole (ms::monitorSource) + 1, juce::dontSendNotification);
    soloBox.addItem (T ("PFL - solo hanya ke monitor (aman live)"), 1);
    soloBox.addItem ("SIP - solo in place", 2);
    soloBox.setSelectedId (m.whole (ms::soloMode) + 1, juce::dontSendNotification);

    // Undoes the id offset of refreshOutputs: "Out 3-4" is pair 1, has id 2 here and is stored as
    // 1.
    progBox.onChange = [this] { store (ms::progOut, (float) (progBox.getSelectedId() - 1)); };
    // The offset is 2 because id 1 is the off item, which is stored as -1; "Out 3-4" has id 3 here
    // and is stored as 1.
    monBox.onChange = [this] { store (ms::monOut, (float) (monBox.getSelectedId() - 2)); };
    sourceBox.onChange = [this] { store (ms::monitorSource, (float) (sourceBox.getSelectedId() - 1)); };
    soloBox.onChange = [this] { store (ms::soloMode, (float) (soloBox.getSelectedId() - 1)); };

    devices.addChangeListener (this);
    refreshOutputs();
    startTimer (500);
    // Comes last because it triggers resized, which places all the children.
    setSize (760, 640);
}

AudioSettings::~AudioSettings()
{
    // The device manager is not owned here and would go on calling a listener that no longer
    // exists.
    devices.removeChangeListener (this);
}

void AudioSettings::store (int row, float value)
{
    // Written before the notification, so that whatever reacts to it can read the new value.
    engine.masterRack.setClamped (row, value);
    notifyChanged();
}

juce::String AudioSettings::pairText (juce::AudioIODevice& device, int pair)
{
    // `pair` counts from 0: pair 1 reads channel index 2 and is labelled "Out 3-4".
    const auto names = device.getOutputChannelNames();
    auto text = "Out " + juce::String (2 * pair + 1) + "-" + juce::String (2 * pair + 2) + "  " + names[2 * pair];
    if (! device.getActiveOutputChannels()[2 * pair])
        text += "  (nonaktif)";
    return text;
}

void AudioSettings::refreshOutputs()
{
    // Clearing also drops the selection, which is restored from the rack below.
    progBox.clear (juce::dontSendNotification);
    monBox.clear (juce::dontSendNotification);
    monBox.addItem ("- off -", 1);
    // A last channel without a partner is left out: five outputs give two pairs. With no device
    // the program list stays empty and the monitor list has only the off item.
    if (auto* device = devices.getCurrentAudioDevice())
        for (int k = 0; 2 * k + 1 < device->getOutputChannelNames().size(); ++k)
        {
            const auto text = pairText (*device, k);
            progBox.addItem (text, k + 1);
            monBox.addItem (text, k + 2);
        }

    // A stored pair the device does not have shows no selection and stays stored.
    const auto& m = engine.masterRack;
    // These offsets must match the item ids above and the onChange handlers; a stored monitor
    // value of -1 selects id 1, off.
    for (auto [box, id] : { std::pair { &progBox, m.whole (ms::progOut) + 1 }, { &monBox, m.whole (ms::monOut) + 2 } })
        if (box->indexOfItemId (id) >= 0)
            box->setSelectedId (id, juce::dontSendNotification);
}

void AudioSettings::changeListenerCallback (juce::ChangeBroadcaster*)
{
    refreshOutputs();
}

void AudioSettings::timerCallback()
{
    // With no device open the line keeps its last text.
    auto* device = devices.getCurrentAudioDevice();
    if (device == nullptr)
        return;
    // Keeps the division below valid if a device reports a rate of 0.
    const double rate = juce::jmax (1.0, device->getCurrentSampleRate());
    const auto ms = [rate] (int samples) { return samples * 1000.0 / rate; };
    const double buffer = ms (device->getCurrentBufferSizeSamples());
    // The buffer counts once for input and once for output. At 48000 Hz with a buffer of 480 and
    // latencies of 240 samples each way, that is 2 * 10 + 5 + 5 = 30 ms, and 5 + 10 = 15 ms for
    // output alone.
    const double roundTrip = 2.0 * buffer + ms (device->getInputLatencyInSamples()) + ms (device->getOutputLatencyInSamples());
    const double output = ms (device->getOutputLatencyInSamples()) + buffer;
    // The device's own type names the system it runs on.
    latencyLabel.setText ("Resulting Latency: " + juce::String (roundTrip, 1) + " ms Roundtrip (" + juce::String (output, 1)
                              + " ms Output)  -  " + device->getTypeName() + " - "
                              + juce::String (juce::jmax (0, device->getXRunCount())) + " xrun",
                          juce::dontSendNotification);
}

void AudioSettings::paint (juce::Graphics& g)
{
    g.fillAll (Col::panel);
}

void AudioSettings::resized()
{
    auto area = getLocalBounds().reduced (12);
    auto rows = area.removeFromBottom (190);
    selector.setBounds (area);

    const std::pair<juce::Label*, juce::ComboBox*> settings[] = {
        { &progLabel, &progBox }, { &monLabel, &monBox }, { &sourceLabel, &sourceBox }, { &soloLabel, &soloBox } };
    for (const auto& [label, box] : settings)
    {
        auto row = rows.removeFromTop (26);
        rows.removeFromTop (4);
        label->setBounds (row.removeFromLeft (220).reduced (0, 2));
        box->setBounds (row.removeFromLeft (360).reduced (0, 2));
    }
    latencyLabel.setBounds (rows.removeFromTop (20));
    hintLabel.setBounds (rows);
}

} // namespace vx
