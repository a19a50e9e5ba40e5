// Checks 1 to 4, on the first engine: two built-in inserts with the stage order changed, the
// system delay unit hosted in the same channel, the project written to JSON and read into a
// second console, and a generated WAV file played from a pad.

#include "selftest/SelfTest.h"
#include "selftest/SelfTestRun.h"

#include "session/PadLoader.h"

namespace vx::selftest
{

namespace
{
constexpr int kPluginType = 7;

void insertChain (Run& run)
{
    auto& c = run.engine.channel (0);
    c.inserts[0].type = 1; // saturation
    c.inserts[0].amount = 70.0f;
    c.inserts[1].type = 4; // doubler
    // Insert slot 0 first, the gate fifth.
    c.insertOrder[0] = 4;
    c.insertOrder[4] = 0;

    const double level = run.outputLevel (200, 0.05f);
    run.add ("inserts(sat+doubler, reordered) out " + fixed (level, 1) + " dB");
}

// Latency of a slot as the compensation sees it: nothing while it is off.
int slotLatency (const MixerEngine::InsertSlot& slot)
{
    if (! slot.on.load())
        return 0;
    if (slot.plugin != nullptr && slot.type.load() == kPluginType)
        return slot.plugin->getLatencySamples();
    if (slot.effect != nullptr)
        return slot.effect->latency();
    return 0;
}

// The format manager's own lookup of a description's format, which this JUCE keeps private.
juce::AudioPluginFormat* formatFor (juce::AudioPluginFormatManager& formats, const juce::PluginDescription& d,
                                    juce::String& error)
{
    error.clear();
    for (int i = 0; i < formats.getNumFormats(); ++i)
    {
        auto* format = formats.getFormat (i);
        if (format->getName() == d.pluginFormatName && format->fileMightContainThisPluginType (d.fileOrIdentifier))
            return format;
    }
    error = "No compatible plug-in format exists for this plug-in";
    return nullptr;
}

// True when the unit was hosted (check 3 then runs).
bool hostedDelayUnit (Run& run)
{
    auto& formats = run.host.formatManager;
    juce::AudioPluginFormat* unitFormat = nullptr;
    for (int i = 0; i < formats.getNumFormats(); ++i)
        if (formats.getFormat (i)->getName() == "AudioUnit")
            unitFormat = formats.getFormat (i);

    if (unitFormat != nullptr)
        for (const auto& id : unitFormat->searchPathsForPlugins ({}, false, false))
            if (id.containsIgnoreCase ("aufx,dely"))
                unitFormat->findAllTypesForFile (run.auDescriptions, id);

    if (run.auDescriptions.isEmpty())
    {
        run.add ("AU: AUDelay tidak ditemukan");
        return false;
    }

    const auto& description = *run.auDescriptions.getFirst();
    juce::String error;
    std::unique_ptr<juce::AudioPluginInstance> instance;
    if (auto* format = formatFor (formats, description, error))
        instance = format->createInstanceFromDescription (description, kRate, kBlock, error);
    if (instance == nullptr)
    {
        run.add ("AU load gagal: " + error);
        return false;
    }

    if (auto* in = instance->getBus (true, 0))
        in->setCurrentLayout (juce::AudioChannelSet::stereo());
    if (auto* out = instance->getBus (false, 0))
        out->setCurrentLayout (juce::AudioChannelSet::stereo());
    const double rate = run.engine.sampleRate.load();
    const int block = std::max (run.engine.blockSize.load(), 32);
    instance->setRateAndBufferSizeDetails (rate, block);
    instance->prepareToPlay (rate, block);
    instance->setNonRealtime (false);

    // No device runs this engine: the slot is changed between blocks without its lock.
    auto& slot = run.engine.channel (0).inserts[1];
    std::swap (slot.plugin, instance);
    slot.pluginName = description.name;
    slot.type = kPluginType;
    if (instance != nullptr)
        instance->releaseResources();
    instance.reset();

    const double level = run.outputLevel (200, 0.05f);
    run.add ("AU \"" + description.name + "\" (" + description.manufacturerName + ") hosted, out "
             + fixed (level, 1) + " dB, latency " + whole (slotLatency (slot)) + " smp");
    return true;
}

void projectJson (Run& run)
{
    const auto text = juce::JSON::toString (run.session.toVar (true), false);
    {
        MixerEngine second;
        Session secondSession (second);
        secondSession.host = &run.host;
        secondSession.fromVar (juce::JSON::parse (text), true);
    }
    run.add ("session JSON " + whole (text.length() / 1024) + " KB, plugin tersimpan: "
             + (text.contains ("pluginState") ? "ya" : "tidak"));
}

// 0.5 s of a 351 Hz tone at 44.1 kHz, 16-bit stereo.
void writePadTestFile (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, 32768);
    if (! stream->openedOk())
        return;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), 44100.0, 2, 16, {}, 0));
    if (writer == nullptr)
        return;
    stream.release(); // the writer owns it now

    constexpr int kFrames = 22050;
    writer->writeFromAudioSampleBuffer (padTestTone (kFrames), 0, kFrames);
}

void padFile (Run& run)
{
    const auto file = tempItem ("vx-pad-test.wav");
    removeItem (file);
    writePadTestFile (file);

    const auto error = loadPadFile (run.engine, 0, file);
    disconnectInputs (run.engine);
    run.engine.padPress (0, 1.0f);
    const double level = run.outputLevel (40, 0.0f);

    const auto& pad = run.engine.pads[0];
    if (error.isNotEmpty())
        run.add ("pad: " + error);
    else
        run.add ("pad: dimuat " + whole (pad.length.load()) + " smp @48k (dari 44.1k), out " + fixed (level, 1)
                 + " dB, selesai=" + (pad.playing.load() ? "0" : "1"));
    removeItem (file);
}
} // namespace

void checksInsertChainToPadFile (Run& run)
{
    insertChain (run);
    if (hostedDelayUnit (run))
        projectJson (run);
    padFile (run);
}

} // namespace vx::selftest
