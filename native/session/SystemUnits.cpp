/*
 * Implements a stereo delay effect and the plug-in format that creates it by identifier. The three
 * settings live in atomics of the unit; setters, host parameters and saved state work on those
 * same values, and processBlock loads each once per block. prepareToPlay allocates the delay
 * lines; before it, and after releaseResources, audio passes through unchanged. Each line is a
 * ring whose size is a power of two, so an index wraps with a bit mask.
 */
#include "session/SystemUnits.h"

#include <cmath>

namespace vx
{

namespace
{
// Needed ahead of jlimit, which works by comparisons: a NaN fails them all and would come out of
// the clamp unchanged.
float finiteOr (float v, float fallback) noexcept { return std::isfinite (v) ? v : fallback; }

// One setting of a unit as a host parameter: the unit's own value in its natural range, seen by
// the host as 0..1.
class UnitParameter : public juce::AudioPluginInstance::HostedParameter
{
public:
    // Holds a reference to v, so host changes land directly in the unit's atomic. hi must be above
    // lo, because normalise divides by their difference.
    UnitParameter (const char* idIn, const char* nameIn, const char* labelIn, float lo, float hi, float def,
                   std::atomic<float>& v)
        : id (idIn), name (nameIn), label (labelIn), low (lo), high (hi), defaultValue (def), value (v)
    {
    }

    float getValue() const override { return normalise (value.load()); }
    void setValue (float n) override
    {
        // A non-finite value is ignored and the old setting stays. For feedback, 0.25 becomes
        // -99.9 + 0.25 * 199.8 = -49.95 %.
        if (std::isfinite (n))
            value = low + juce::jlimit (0.0f, 1.0f, n) * (high - low);
    }
    float getDefaultValue() const override { return normalise (defaultValue); }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return label; }
    juce::String getText (float n, int) const override { return juce::String (low + n * (high - low), 3); }
    // Takes a number in the natural range; text that does not start with one counts as 0, and
    // "150" for the mix is clamped to 1.
    float getValueForText (const juce::String& text) const override { return normalise (text.getFloatValue()); }
    juce::String getParameterID() const override { return id; }

private:
    float normalise (float v) const noexcept { return juce::jlimit (0.0f, 1.0f, (finiteOr (v, defaultValue) - low) / (high - low)); }

    const juce::String id, name, label;
    const float low, high, defaultValue;
    std::atomic<float>& value;
};
} // namespace

SystemDelayUnit::SystemDelayUnit()
    : juce::AudioPluginInstance (BusesProperties()
                                     .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                     .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    // Ranges and defaults repeat those in the setters below and the initial values of the atomics;
    // change them together.
    addHostedParameter (std::make_unique<UnitParameter> ("wetDryMix", "Dry/Wet Mix", "%", 0.0f, 100.0f, 50.0f, mixPercent));
    addHostedParameter (std::make_unique<UnitParameter> ("delayTime", "Delay Time", "s", 0.0f, kMaxTimeSeconds, 1.0f, timeSeconds));
    addHostedParameter (std::make_unique<UnitParameter> ("feedback", "Feedback", "%", -99.9f, 99.9f, 50.0f, feedbackPercent));
}

// In these setters a non-finite value selects the default, not the previous setting: 5 stores 2 s,
// NaN stores 1 s.
void SystemDelayUnit::setDelayTime (float s) noexcept { timeSeconds = juce::jlimit (0.0f, kMaxTimeSeconds, finiteOr (s, 1.0f)); }
void SystemDelayUnit::setFeedback (float p) noexcept { feedbackPercent = juce::jlimit (-99.9f, 99.9f, finiteOr (p, 50.0f)); }
void SystemDelayUnit::setWetDryMix (float p) noexcept { mixPercent = juce::jlimit (0.0f, 100.0f, finiteOr (p, 50.0f)); }

// Static, so that a search can describe the unit without creating one.
void SystemDelayUnit::describe (juce::PluginDescription& d)
{
    d = {};
    d.name = "AUDelay";
    d.descriptiveName = "AUDelay";
    d.pluginFormatName = SystemUnitFormat::kFormatName;
    d.category = "Effect";
    d.manufacturerName = "Apple";
    d.version = "1.0";
    d.fileOrIdentifier = SystemUnitFormat::kDelayIdentifier;
    d.uniqueId = d.deprecatedUid = 0x64656c79; // "dely"
    d.isInstrument = false;
    d.numInputChannels = 2;
    d.numOutputChannels = 2;
}

void SystemDelayUnit::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    // Room for the longest delay and a little more. At 48 kHz that is 96002, rounded up to 131072,
    // so a 2 s delay of 96000 samples stays below the limit in processBlock.
    const int needed = (int) std::ceil (rate * kMaxTimeSeconds) + 2;
    const int size = juce::nextPowerOfTwo (needed);
    for (auto& line : lines)
        line.assign ((size_t) size, 0.0f);
    mask = size - 1;
    write = 0;
    setRateAndBufferSizeDetails (rate, maximumBlockSize);
}

void SystemDelayUnit::releaseResources()
{
    // Swapping with an empty vector gives the memory back, which clear() need not do. The empty
    // line is also what processBlock tests for.
    for (auto& line : lines)
        std::vector<float>().swap (line);
    mask = 0;
    write = 0;
}

void SystemDelayUnit::reset()
{
    // Silences the echoes but keeps size and write position; in a silent ring any position will
    // do.
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
}

bool SystemDelayUnit::isBusesLayoutSupported (const BusesLayout& layout) const
{
    const auto in = layout.getMainInputChannelSet();
    const auto out = layout.getMainOutputChannelSet();
    // Input and output must match because processBlock works in place on the same channels.
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

void SystemDelayUnit::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    if (lines[0].empty())
        return; // not prepared: pass through
    const int n = buffer.getNumSamples();
    const int channels = std::min (2, buffer.getNumChannels());
    // At least one sample: a delay of 0 would read the slot about to be overwritten, which holds
    // the oldest sample in the ring. At 44.1 kHz, 0.5 s gives 22050.
    const int delay = juce::jlimit (1, mask - 1, (int) std::lround (timeSeconds.load() * rate));
    const float fb = feedbackPercent.load() / 100.0f;
    const float wet = mixPercent.load() / 100.0f;
    int w = write;
    for (int c = 0; c < channels; ++c)
    {
        float* x = buffer.getWritePointer (c);
        float* line = lines[c].data();
        // Each channel starts at the same position, and write moves on once, after the loop.
        w = write;
        for (int i = 0; i < n; ++i)
        {
            // The mask also wraps negative differences: with mask 7, w = 3 and delay = 5, -2 & 7
            // is slot 6.
            const float delayed = line[(w - delay) & mask];
            // Must run before x[i] is overwritten: the line stores the dry input plus feedback, so
            // the mix setting does not alter the echoes.
            line[w] = x[i] + delayed * fb;
            x[i] = x[i] * (1.0f - wet) + delayed * wet;
            w = (w + 1) & mask;
        }
    }
    write = w;
}

void SystemDelayUnit::getStateInformation (juce::MemoryBlock& dest)
{
    juce::XmlElement xml ("AUDELAY");
    xml.setAttribute ("time", (double) timeSeconds.load());
    xml.setAttribute ("feedback", (double) feedbackPercent.load());
    xml.setAttribute ("mix", (double) mixPercent.load());
    copyXmlToBinary (xml, dest);
}

void SystemDelayUnit::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    // Data that is not this unit's leaves the settings as they are.
    if (xml == nullptr || ! xml->hasTagName ("AUDELAY"))
        return;
    // A missing attribute keeps the current value, and going through the setters clamps whatever
    // was saved.
    setDelayTime ((float) xml->getDoubleAttribute ("time", timeSeconds.load()));
    setFeedback ((float) xml->getDoubleAttribute ("feedback", feedbackPercent.load()));
    setWetDryMix ((float) xml->getDoubleAttribute ("mix", mixPercent.load()));
}

//----------------------------------------------------------------------------------------------

bool SystemUnitFormat::isOwnUnit (const juce::String& fileOrIdentifier)
{
    return fileOrIdentifier == kDelayIdentifier;
}

void SystemUnitFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results,
                                            const juce::String& fileOrIdentifier)
{
    if (! isOwnUnit (fileOrIdentifier))
        return;
    // The array owns the new description.
    auto* d = results.add (new juce::PluginDescription());
    SystemDelayUnit::describe (*d);
}

juce::String SystemUnitFormat::getNameOfPluginFromIdentifier (const juce::String& fileOrIdentifier)
{
    // An identifier of another kind comes back as it was given.
    return isOwnUnit (fileOrIdentifier) ? juce::String ("AUDelay") : fileOrIdentifier;
}

void SystemUnitFormat::createPluginInstance (const juce::PluginDescription& d, double initialSampleRate,
                                             int initialBufferSize, PluginCreationCallback callback)
{
    // Failure is reported through the callback, with a null instance and a message.
    if (! isOwnUnit (d.fileOrIdentifier))
    {
        callback (nullptr, "Unit not found");
        return;
    }
    auto unit = std::make_unique<SystemDelayUnit>();
    // Only records rate and block size; the delay lines stay empty until prepareToPlay. The
    // callback then runs before this function returns and takes ownership of the unit.
    unit->setRateAndBufferSizeDetails (initialSampleRate, initialBufferSize);
    callback (std::move (unit), {});
}

} // namespace vx
