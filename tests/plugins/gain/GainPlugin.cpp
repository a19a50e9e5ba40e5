// A VST3 test plug-in: a stereo gain whose output comes a fixed number of samples late (and
// says so as its latency), with the gain in its saved state.
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace
{
// This one constant sets both the length of the delay lines and the latency reported to the host,
// so the delay a host compensates is the delay the audio really has.
constexpr int kLatency = 64;

// The samples travel through one ring per channel, and both rings share a single position.
// prepareToPlay must run before processBlock delays or scales anything.
class GainPlugin : public juce::AudioProcessor
{
public:
    GainPlugin()
        : juce::AudioProcessor (BusesProperties()
                                    .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                    .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        // addParameter passes ownership to the base class, so gain is a plain pointer that is not
        // deleted here. The default of 0.5 halves the signal, about -6 dB.
        addParameter (gain = new juce::AudioParameterFloat (juce::ParameterID { "gain", 1 }, "Gain", 0.0f, 2.0f, 0.5f));
        setLatencySamples (kLatency);
    }

    const juce::String getName() const override { return "VxTestGain"; }
    void prepareToPlay (double, int) override
    {
        // The zeros make the first 64 samples after a prepare silent, and the new size is what
        // processBlock tests to see that it is prepared.
        for (auto& line : lines)
            line.assign (kLatency, 0.0f);
        position = 0;
    }
    void releaseResources() override {}
    bool isBusesLayoutSupported (const BusesLayout& layout) const override
    {
        return layout.getMainInputChannelSet() == juce::AudioChannelSet::stereo()
               && layout.getMainOutputChannelSet() == juce::AudioChannelSet::stereo();
    }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        // Without its lines the block goes through unchanged, with neither gain nor delay.
        if (lines[0].size() != (size_t) kLatency)
            return; // not prepared
        const float g = gain->get();
        const int n = buffer.getNumSamples();
        int p = position;
        for (int c = 0; c < std::min (2, buffer.getNumChannels()); ++c)
        {
            float* x = buffer.getWritePointer (c);
            auto& line = lines[(size_t) c];
            // Both channels start from the same stored position, which is written back only after
            // the loop; advancing it per channel would put the second ring out of step.
            p = position;
            for (int i = 0; i < n; ++i)
            {
                // The slot is read before it is overwritten, so it gives the sample stored 64
                // steps earlier. The gain is applied on the way in, so a gain change is heard 64
                // samples later.
                const float delayed = line[(size_t) p];
                line[(size_t) p] = x[i] * g;
                x[i] = delayed;
                p = (p + 1) % kLatency;
            }
        }
        position = p;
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
    void getStateInformation (juce::MemoryBlock& dest) override
    {
        juce::XmlElement xml ("VXTESTGAIN");
        xml.setAttribute ("gain", (double) gain->get());
        copyXmlToBinary (xml, dest);
    }
    void setStateInformation (const void* data, int size) override
    {
        // Data that does not parse or has another tag leaves the gain as it is, and so does a
        // missing attribute.
        if (const auto xml = getXmlFromBinary (data, size); xml != nullptr && xml->hasTagName ("VXTESTGAIN"))
            *gain = (float) xml->getDoubleAttribute ("gain", gain->get());
    }

private:
    juce::AudioParameterFloat* gain = nullptr;
    std::array<std::vector<float>, 2> lines;
    int position = 0;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new GainPlugin();
}
