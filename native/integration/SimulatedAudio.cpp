/*
 * Offers JUCE audio devices that exist only as entries in a JSON file, whose path comes from an
 * environment variable. scanForDevices() reads that file and its state file into a list, the name
 * queries filter the list by direction, and createDevice() copies the matching entries into a
 * SimulatedDevice. An opened and started device runs a timer in place of hardware: it feeds
 * silence to the callback and drops what comes back. Open must precede start, and a lock shared by
 * start, stop and the timer guards the callback pointer.
 */
#include "integration/SimulatedAudio.h"

#include "session/JsonInput.h"

#include <atomic>
#include <cstdlib>

namespace vx
{

namespace
{
constexpr const char* kWorldVariable = "VX_VIZADO_WORLD";

// An empty File means that no simulation is wanted. Relative paths count as unset, since
// juce::File expects an absolute one.
juce::File worldFile()
{
    const char* path = std::getenv (kWorldVariable);
    return path != nullptr && juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

// "inputs": a number (one buffer) or an array of buffer sizes, summed.
int channelCount (const juce::var& v)
{
    // Buffer sizes [2, 2, 4] give 8 channels; a negative entry adds nothing instead of lowering
    // the sum.
    if (auto* a = v.getArray())
    {
        int n = 0;
        for (const auto& e : *a)
            n += juce::jmax (0, (int) e);
        return n;
    }
    return v.isInt() || v.isInt64() || v.isDouble() ? juce::jmax (0, (int) v) : 0;
}

// Yields one name per channel, at most 256, the same limit the channel masks use. A missing, empty
// or non-text entry falls back to stem and number: three inputs with the names ["Mic"] become
// "Mic", "Input 2", "Input 3".
juce::StringArray channelNames (const juce::var& given, int count, const char* stem)
{
    // var's index operator is only safe on an array: anything else in the file falls back.
    const auto* list = given.getArray();
    juce::StringArray names;
    for (int i = 0; i < juce::jmin (count, 256); ++i)
    {
        const bool named = list != nullptr && i < list->size() && list->getReference (i).isString()
                           && list->getReference (i).toString().isNotEmpty();
        names.add (named ? list->getReference (i).toString() : juce::String (stem) + " " + juce::String (i + 1));
    }
    return names;
}

// Channel indices count from 0; those outside 0..255 are dropped, and anything but an array gives
// an empty set.
juce::BigInteger channelSet (const juce::var& list)
{
    juce::BigInteger set;
    if (auto* a = list.getArray())
        for (const auto& e : *a)
            if ((int) e >= 0 && (int) e < 256)
                set.setBit ((int) e);
    return set;
}

SimulatedDeviceInfo deviceFrom (const juce::var& d)
{
    SimulatedDeviceInfo info;
    info.name = d["name"].toString();
    info.uid = d["uid"].toString();
    info.inputNames = channelNames (d["inputNames"], channelCount (d["inputs"]), "Input");
    info.outputNames = channelNames (d["outputNames"], channelCount (d["outputs"]), "Output");
    info.inactiveInputs = channelSet (d["inactiveInputs"]);
    info.inactiveOutputs = channelSet (d["inactiveOutputs"]);
    info.inputLatency = juce::jmax (0, (int) d["inputLatency"]);
    info.outputLatency = juce::jmax (0, (int) d["outputLatency"]);
    info.xruns = juce::jmax (0, (int) d["xruns"]);
    return info;
}

// Channels the device reports off, whatever the caller asked for.
void clearBits (juce::BigInteger& set, const juce::BigInteger& off)
{
    // findNextSetBit returns -1 past the last set bit, which ends the loop.
    for (int bit = off.findNextSetBit (0); bit >= 0; bit = off.findNextSetBit (bit + 1))
        set.clearBit (bit);
}

// One playback and one capture entry joined into a single device; either may be empty. Both are
// copied, so a later scan that replaces the type's list does not affect a device in use.
class SimulatedDevice : public juce::AudioIODevice, private juce::HighResolutionTimer
{
public:
    SimulatedDevice (const SimulatedDeviceInfo& out, const SimulatedDeviceInfo& in)
        : juce::AudioIODevice (out.name.isNotEmpty() ? out.name : in.name, SimulatedDeviceType::kTypeName),
          output (out), input (in)
    {
    }
    ~SimulatedDevice() override { close(); }

    juce::StringArray getOutputChannelNames() override { return output.outputNames; }
    juce::StringArray getInputChannelNames() override { return input.inputNames; }
    juce::Array<double> getAvailableSampleRates() override { return { 44100.0, 48000.0, 96000.0 }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 64, 128, 256, 512, 1024 }; }
    int getDefaultBufferSize() override { return 128; }

    // Closing first stops the timer, so the masks and buffers do not change under a running block.
    // The requested channels are cut to those the entry has, then to those it does not mark
    // inactive: a request for 0..7 on four inputs with 2 inactive leaves 0, 1 and 3. The empty
    // result is JUCE's sign of success.
    juce::String open (const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int bufferSize) override
    {
        close();
        activeIns = ins;
        activeIns.setRange (input.inputNames.size(), 256, false);
        clearBits (activeIns, input.inactiveInputs);
        activeOuts = outs;
        activeOuts.setRange (output.outputNames.size(), 256, false);
        clearBits (activeOuts, output.inactiveOutputs);
        sampleRate = rate > 0.0 ? rate : 48000.0;
        blockSize = bufferSize > 0 ? bufferSize : getDefaultBufferSize();
        // At least one channel is allocated even when none is active; the callback is still told
        // the true count.
        inBuffer.setSize (juce::jmax (1, activeIns.countNumberOfSetBits()), blockSize);
        outBuffer.setSize (juce::jmax (1, activeOuts.countNumberOfSetBits()), blockSize);
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }

    // The callback is prepared before the pointer is published, so its first block cannot arrive
    // ahead of audioDeviceAboutToStart. The stop() before that tells a previous callback that it
    // has ended.
    void start (juce::AudioIODeviceCallback* cb) override
    {
        if (! opened || cb == nullptr)
            return;
        stop();
        cb->audioDeviceAboutToStart (this);
        {
            const juce::ScopedLock sl (callbackLock);
            callback = cb;
        }
        playing = true;
        // The period is one block in whole milliseconds, at least 1: 128 samples at 48000 Hz last
        // 2.67 ms and become 3, so the pace is near real time but not exact.
        startTimer (juce::jmax (1, juce::roundToInt (1000.0 * blockSize / sampleRate)));
    }
    // Takes the pointer out under the lock and notifies outside it. A second stop() finds null, so
    // audioDeviceStopped is sent once per start.
    void stop() override
    {
        stopTimer();
        playing = false;
        juce::AudioIODeviceCallback* old = nullptr;
        {
            const juce::ScopedLock sl (callbackLock);
            std::swap (old, callback);
        }
        if (old != nullptr)
            old->audioDeviceStopped();
    }
    bool isPlaying() override { return playing.load(); }
    juce::String getLastError() override { return {}; }

    int getCurrentBufferSizeSamples() override { return blockSize; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return output.outputLatency; }
    int getInputLatencyInSamples() override { return input.inputLatency; }
    int getXRunCount() const noexcept override { return output.xruns; }

private:
    SimulatedDeviceInfo output, input;
    juce::BigInteger activeIns, activeOuts;
    double sampleRate = 48000.0;
    int blockSize = 128;
    bool opened = false;
    juce::AudioBuffer<float> inBuffer, outBuffer;
    juce::CriticalSection callbackLock;
    juce::AudioIODeviceCallback* callback = nullptr;
    std::atomic<bool> playing { false };

    // The "sound card's" thread: silence in, whatever the callback makes out.
    void hiResTimerCallback() override
    {
        // Held for the whole block, so stop() cannot take the callback away while it is being
        // called.
        const juce::ScopedLock sl (callbackLock);
        if (callback == nullptr)
            return;
        inBuffer.clear();
        callback->audioDeviceIOCallbackWithContext (inBuffer.getArrayOfReadPointers(), activeIns.countNumberOfSetBits(),
                                                    outBuffer.getArrayOfWritePointers(),
                                                    activeOuts.countNumberOfSetBits(), blockSize, {});
    }
};
} // namespace

std::vector<SimulatedDeviceInfo> readSimulatedDevices()
{
    std::vector<SimulatedDeviceInfo> out;
    const auto world = worldFile();
    if (world == juce::File())
        return out;

    juce::var parsed;
    // A non-empty result means the read failed, and the device list stays empty.
    if (readJsonFileBounded (world, parsed).isNotEmpty())
        return out;
    if (auto* list = parsed["devices"].getArray())
        for (const auto& d : *list)
            if (d.getDynamicObject() != nullptr && d["name"].toString().isNotEmpty())
                out.push_back (deviceFrom (d));

    // The aggregates velmo-vizado made, from its state file, as it lists them too.
    const auto statePath = parsed["state"].toString();
    // Without a "state" entry the suffix is added to the full name, so world.json gives
    // world.json.state; otherwise the path is resolved from the folder of the world file.
    const auto state = statePath.isEmpty() ? world.withFileExtension (world.getFileExtension() + ".state")
                                           : world.getParentDirectory().getChildFile (statePath);
    juce::var saved;
    if (readJsonFileBounded (state, saved).isEmpty())
        if (auto* list = saved["aggregates"].getArray())
            for (const auto& a : *list)
                if (a["name"].toString().isNotEmpty())
                {
                    SimulatedDeviceInfo info;
                    info.name = a["name"].toString();
                    info.uid = a["uid"].toString();
                    // Aggregates get numbered input names and no outputs, so they appear among the
                    // capture devices alone. An unreadable state file leaves the devices above in
                    // place.
                    info.inputNames = channelNames ({}, channelCount (a["inputs"]), "Input");
                    out.push_back (info);
                }
    return out;
}

SimulatedDeviceType::SimulatedDeviceType() : juce::AudioIODeviceType (kTypeName)
{
    // A manager that scanned before this type was added never scans it: it starts listed.
    scanForDevices();
}

// Tests just that an absolute path is set, not that the file exists or can be read; a bad file
// gives an empty device list.
bool SimulatedDeviceType::isWanted()
{
    return worldFile() != juce::File();
}

void SimulatedDeviceType::scanForDevices()
{
    devices = readSimulatedDevices();
}

// A device is listed for a direction when it has channels there, and a repeated name appears once.
// createDevice() follows the same rule and takes the first match.
juce::StringArray SimulatedDeviceType::getDeviceNames (bool wantInputNames) const
{
    juce::StringArray names;
    for (const auto& d : devices)
        if ((wantInputNames ? d.inputNames : d.outputNames).size() > 0)
            names.addIfNotAlreadyThere (d.name);
    return names;
}

int SimulatedDeviceType::getDefaultDeviceIndex (bool) const
{
    return 0;
}

int SimulatedDeviceType::getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const
{
    return device != nullptr ? getDeviceNames (asInput).indexOf (device->getName()) : -1;
}

// Returns null when neither name matches; otherwise the caller owns the new device. With one
// match, the other side is an empty entry and opens with no channels.
juce::AudioIODevice* SimulatedDeviceType::createDevice (const juce::String& outputName, const juce::String& inputName)
{
    const auto byName = [this] (const juce::String& name, bool input) -> const SimulatedDeviceInfo* {
        for (const auto& d : devices)
            if (d.name == name && (input ? d.inputNames : d.outputNames).size() > 0)
                return &d;
        return nullptr;
    };
    const auto* out = byName (outputName, false);
    const auto* in = byName (inputName, true);
    if (out == nullptr && in == nullptr)
        return nullptr;
    const SimulatedDeviceInfo none;
    return new SimulatedDevice (out != nullptr ? *out : none, in != nullptr ? *in : none);
}

} // namespace vx
