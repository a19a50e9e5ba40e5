#pragma once
// The "AudioUnit" plug-in format of this build: an in-process format of the program's own that
// offers the system effect units the console relies on. Its one unit is the stereo delay
// "AUDelay" by "Apple", identified as "AudioUnit:Effects/aufx,dely,appl".

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <vector>

namespace vx
{

// The system delay unit: a stereo delay line with feedback and a wet/dry mix, zero latency,
// its three settings saved in its state and offered as host parameters ("Dry/Wet Mix",
// "Delay Time", "Feedback").
class SystemDelayUnit : public juce::AudioPluginInstance
{
public:
    static constexpr float kMaxTimeSeconds = 2.0f;

    SystemDelayUnit();

    // Settings, clamped: delay time 0..2 s, feedback -99.9..99.9 %, wet/dry 0..100 %.
    void setDelayTime (float seconds) noexcept;
    void setFeedback (float percent) noexcept;
    void setWetDryMix (float percent) noexcept;
    float delayTime() const noexcept { return timeSeconds.load(); }
    float feedback() const noexcept { return feedbackPercent.load(); }
    float wetDryMix() const noexcept { return mixPercent.load(); }

    static void describe (juce::PluginDescription& d);

    // juce::AudioPluginInstance
    void fillInPluginDescription (juce::PluginDescription& d) const override { describe (d); }
    const juce::String getName() const override { return "AUDelay"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void reset() override;
    bool isBusesLayoutSupported (const BusesLayout&) const override;
    double getTailLengthSeconds() const override { return kMaxTimeSeconds; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

private:
    std::atomic<float> timeSeconds { 1.0f }, feedbackPercent { 50.0f }, mixPercent { 50.0f };
    std::vector<float> lines[2];
    int mask = 0;
    int write = 0;
    double rate = 44100.0;
};

class SystemUnitFormat : public juce::AudioPluginFormat
{
public:
    static constexpr const char* kFormatName = "AudioUnit";
    static constexpr const char* kDelayIdentifier = "AudioUnit:Effects/aufx,dely,appl";

    // Whether `fileOrIdentifier` names one of this format's units.
    static bool isOwnUnit (const juce::String& fileOrIdentifier);

    juce::String getName() const override { return kFormatName; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String& fileOrIdentifier) override;
    bool fileMightContainThisPluginType (const juce::String& fileOrIdentifier) override { return isOwnUnit (fileOrIdentifier); }
    juce::String getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier) override;
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription& d) override { return isOwnUnit (d.fileOrIdentifier); }
    bool canScanForPlugins() const override { return true; }
    bool isTrivialToScan() const override { return true; }
    // The units are part of the program: every search, with any path, offers all of them.
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return { kDelayIdentifier }; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }

private:
    void createPluginInstance (const juce::PluginDescription&, double initialSampleRate, int initialBufferSize,
                               PluginCreationCallback) override;
};

} // namespace vx
