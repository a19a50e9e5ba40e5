#pragma once
// A minimal hosted plug-in for tests that put one into an insert slot.

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <limits>

namespace vxtest
{

// A hosted plug-in with a chosen channel layout: it halves channels 0 and 1 and records what
// the engine handed it; on request it puts out a NaN.
struct TestPlugin : juce::AudioPluginInstance
{
    TestPlugin (int ins, int outs)
        : juce::AudioPluginInstance (BusesProperties()
                                         .withInput ("In", juce::AudioChannelSet::discreteChannels (ins), true)
                                         .withOutput ("Out", juce::AudioChannelSet::discreteChannels (outs), true))
    {
    }
    const juce::String getName() const override { return "TestPlugin"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& b, juce::MidiBuffer&) override
    {
        channelsSeen = b.getNumChannels();
        largestBlock = std::max (largestBlock, b.getNumSamples());
        totalSamples += b.getNumSamples();
        for (int c = 0; c < std::min (2, b.getNumChannels()); ++c)
            b.applyGain (c, 0, b.getNumSamples(), 0.5f);
        if (poison && b.getNumSamples() > 0)
            b.setSample (0, b.getNumSamples() / 2, std::numeric_limits<float>::quiet_NaN());
    }
    void reset() override { ++resets; }
    ~TestPlugin() override
    {
        if (destroyed != nullptr)
            ++*destroyed;
    }
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
    void fillInPluginDescription (juce::PluginDescription& d) const override { d.name = getName(); }

    int channelsSeen = 0;
    int largestBlock = 0;
    long totalSamples = 0;
    int resets = 0;
    bool poison = false;     // puts a NaN into channel 0 of every block while set
    int* destroyed = nullptr; // counts the teardown when set
};

} // namespace vxtest
