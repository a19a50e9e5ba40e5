/*
 * Builds the session JSON from the engine and the Session's own fields, and puts it on disk.
 * Parameter rows pass through paramToVar and blockInto into strips and racks, which snapshot()
 * gathers into a scene snap and toVar() into a whole project. save() takes an unshared tree from
 * documentToSave(); writeDocument() renders it, checks it, refreshes the backup and replaces the
 * project file, in that order. `writeExternal` decides whether the time stamp and MIDI map are
 * included, and is handed on to the plug-in slots.
 */
#include "session/Session.h"

#include "session/AtomicFile.h"
#include "session/JsonInput.h"
#include "session/PluginHost.h"
#include "session/Prefs.h"
#include "ui/Text.h"

#include <cmath>

namespace vx
{

// A channel's insertOrder holds indexes into this table while the document holds the names, so the
// position of each name must agree with the engine's stage numbers.
const char* const Session::kOrderKeys[12] = { "gate", "eq", "comp", "deess", "slot0", "slot1",
                                              "slot2", "slot3", "slot4", "slot5", "slot6", "slot7" };

namespace
{
// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. NaN and infinities give 0, because
// lround has no defined result for them.
int roundHalfAway (float v) noexcept
{
    return std::isfinite (v) ? (int) std::lround (v) : 0;
}

// One parameter value in the document's form for its row's kind.
juce::var paramToVar (const ParamDef& d, float v)
{
    switch (d.kind)
    {
        case kWhole: return roundHalfAway (v);
        case kChoice:
            // The choice is written as its text. The index is clamped to the table, so with four
            // choices a value of 7 writes the last one; a row without choice texts falls back to
            // the plain number.
            if (d.numChoices > 0)
                return juce::String (d.choices[juce::jlimit (0, d.numChoices - 1, roundHalfAway (v))]);
            return (double) v;
        case kToggle: return v >= 0.5f;
        default: return (double) v;
    }
}

// Writes rows 0..n-1 into `o` in row order; a dotted key goes into the nested object named by
// its first part, created at the place of the first row that uses it.
void blockInto (juce::DynamicObject& o, const ParamDef* defs, const std::atomic<float>* values, int n)
{
    for (int i = 0; i < n; ++i)
    {
        const juce::String key (defs[i].key);
        // Each value is read atomically on its own, but the block as a whole is not one instant: a
        // change made during the loop may appear in later rows only.
        const auto value = paramToVar (defs[i], values[i].load (std::memory_order_relaxed));
        const int dot = key.indexOfChar ('.');
        if (dot < 0)
        {
            o.setProperty (key, value);
            continue;
        }
        const juce::Identifier outer (key.substring (0, dot));
        auto* nested = o.getProperty (outer).getDynamicObject();
        // Rows with the same first part share one object: "a.b" creates "a" and sets "b" in it,
        // and "a.c" then finds "a" and adds "c".
        if (nested == nullptr)
        {
            nested = new juce::DynamicObject();
            o.setProperty (outer, juce::var (nested));
        }
        nested->setProperty (key.substring (dot + 1), value);
    }
}

template <int N>
juce::var blockToVar (const ParamBlock<N>& block)
{
    auto* o = new juce::DynamicObject();
    // The var holds a counted reference from here on and so owns the object; `o` is only a
    // shortcut for filling it.
    juce::var result (o);
    blockInto (*o, block.defs, block.v, N);
    return result;
}

juce::var padToVar (const MixerEngine::Pad& p)
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    o->setProperty ("name", p.name);
    o->setProperty ("path", p.path);
    o->setProperty ("icon", p.icon);
    o->setProperty ("gain", (double) p.gain.load());
    o->setProperty ("loop", p.loop.load());
    o->setProperty ("choke", p.choke.load());
    o->setProperty ("velocity", p.velocity.load());
    o->setProperty ("note", p.note.load());
    o->setProperty ("mode", p.mode.load());
    o->setProperty ("start", (double) p.start.load());
    o->setProperty ("end", (double) p.end.load());
    return result;
}
} // namespace

Session::Session (MixerEngine& e) : engine (e) {}

juce::var Session::stripToVar (const MixerEngine::Channel& channel, int id, bool sceneForm) const
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    blockInto (*o, channel.params.defs, channel.params.v, kNumChannelParams);

    o->setProperty ("id", id);
    o->setProperty ("name", channel.name);
    o->setProperty ("color", channel.color);
    o->setProperty ("icon", channel.icon);
    o->setProperty ("preset", channel.preset);

    juce::Array<juce::var> order;
    // Stage numbers are clamped to 0..11, so a stray value is written as the nearest stage name
    // instead of reading past the table.
    for (const auto& entry : channel.insertOrder)
        order.add (juce::String (kOrderKeys[juce::jlimit (0, 11, entry.load())]));
    o->setProperty ("insertOrder", order);

    juce::Array<juce::var> inserts;
    for (const auto& slot : channel.inserts)
        inserts.add (PluginHost::slotToVar (slot, writeExternal));
    o->setProperty ("inserts", inserts);

    // blockInto writes the whole parameter table, so keys that this form leaves out are taken off
    // afterwards. Removing a key that is not there does nothing.
    o->removeProperty ("output");
    if (sceneForm)
        o->removeProperty ("safe");
    else
        o->setProperty ("type", channel.type);
    return result;
}

juce::var Session::busesToVar (bool sceneForm) const
{
    juce::Array<juce::var> list;
    for (int j = 0; j < MixerEngine::kNumBuses; ++j)
    {
        auto strip = stripToVar (engine.bus (j), 100 + j, sceneForm);
        // stripToVar treats a bus like any channel, so the input keys are taken off here.
        strip.getDynamicObject()->removeProperty ("inputCh");
        strip.getDynamicObject()->removeProperty ("inputStereo");
        list.add (strip);
    }
    return list;
}

juce::var Session::channelsToVar (bool sceneForm) const
{
    juce::Array<juce::var> list;
    // The count is read once and clamped, so the loop keeps its bounds even if the engine's number
    // changes meanwhile.
    const int live = juce::jlimit (0, MixerEngine::kMaxChannels, engine.numChannels.load());
    // Ids start at 1, one above the engine's index; recall() relies on this when it looks for an
    // entry with id i + 1.
    for (int k = 1; k <= live; ++k)
        list.add (stripToVar (engine.channel (k - 1), k, sceneForm));
    return list;
}

juce::var Session::snapshot() const
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    o->setProperty ("masterRack", blockToVar (engine.masterRack));
    o->setProperty ("fxRack", blockToVar (engine.fxRack));
    o->setProperty ("channels", channelsToVar (true));
    o->setProperty ("buses", busesToVar (true));
    return result;
}

juce::var Session::toVar (bool withScenes) const
{
    auto* o = new juce::DynamicObject();
    juce::var result (o);
    o->setProperty ("mixerName", mixerName);
    o->setProperty ("app", "Velmo Digital Vorid (JUCE)");
    if (writeExternal)
        o->setProperty ("timestamp", juce::Time::getCurrentTime().toISO8601 (true));

    auto* config = new juce::DynamicObject();
    config->setProperty ("liveStreamingPlatform", liveStreamingPlatform);
    config->setProperty ("sampleRate", engine.sampleRate.load());
    config->setProperty ("bufferSize", engine.blockSize.load());
    o->setProperty ("config", juce::var (config));

    o->setProperty ("masterRack", blockToVar (engine.masterRack));
    o->setProperty ("fxRack", blockToVar (engine.fxRack));

    o->setProperty ("channels", channelsToVar (false));
    o->setProperty ("buses", busesToVar (false));

    // Master inserts and pads are written here but not in snapshot(), so a scene neither stores
    // nor compares them.
    juce::Array<juce::var> masterInserts;
    for (const auto& slot : engine.masterInserts)
        masterInserts.add (PluginHost::slotToVar (slot, writeExternal));
    o->setProperty ("masterInserts", masterInserts);

    juce::Array<juce::var> pads;
    for (int i = 0; i < juce::jlimit (0, MixerEngine::kNumPads, engine.padCount.load()); ++i)
        pads.add (padToVar (engine.pads[i]));
    o->setProperty ("pads", pads);

    o->setProperty ("padsLevel", (double) engine.padsLevel.load());
    // Copying the array copies vars, whose objects remain shared with the Session;
    // documentToSave() separates them.
    o->setProperty ("channelPresets", channelPresets);
    o->setProperty ("masterPreset", masterPreset);
    if (writeExternal)
        o->setProperty ("midiMap", midiMap);
    if (withScenes)
    {
        o->setProperty ("scenes", scenes);
        o->setProperty ("sceneIndex", sceneIndex);
    }
    o->setProperty ("deviceState", deviceState);
    return result;
}

juce::var Session::documentToSave() const
{
    auto document = toVar (true);
    auto& properties = document.getDynamicObject()->getProperties();
    for (const char* shared : { "channelPresets", "midiMap", "scenes" })
        if (auto* value = properties.getVarPointer (shared))
            *value = value->clone();
    return document;
}

juce::File Session::stateFile() { return appDataDir().getChildFile ("native-state.json"); }
juce::File Session::backupFile() { return appDataDir().getChildFile ("native-state.json.bak"); }

juce::String Session::save() const
{
    // Runs on the calling thread and returns after the file work is done.
    return writeDocument (stateFile(), documentToSave(), backupFile());
}

juce::String Session::documentText (const juce::var& document)
{
    juce::MemoryOutputStream json;
    juce::JSON::writeToStream (json, document);
    json << "\r\n";

    // One pass: every line end becomes "\r\n" (a replace per match would copy the whole text
    // at each line and make a save quadratic in the project's size).
    const auto* in = static_cast<const char*> (json.getData());
    const auto size = json.getDataSize();
    // The spare sixteenth leaves room for one added "\r" per 16 bytes, which avoids most regrowth
    // of the buffer.
    juce::MemoryOutputStream text (size + size / 16);
    std::size_t runStart = 0;
    for (std::size_t i = 0; i < size; ++i)
    {
        // A "\n" that already follows a "\r" is left alone, so no line ends in "\r\r\n".
        if (in[i] != '\n' || (i > 0 && in[i - 1] == '\r'))
            continue;
        text.write (in + runStart, i - runStart);
        text.write ("\r", 1);
        // The next run starts at the "\n" itself, which is therefore written after the "\r". For
        // "a\nb" the writes are "a", "\r" and finally "\nb".
        runStart = i;
    }
    // Writes what follows the last inserted "\r", or the whole text when none was needed.
    text.write (in + runStart, size - runStart);
    return text.toUTF8();
}

juce::String Session::writeDocument (const juce::File& file, const juce::var& document, const juce::File& backup)
{
    const auto failed = [&file] { return T ("Gagal menyimpan proyek: ") + file.getFullPathName(); };
    // A document beyond the reader's limits would be refused at the next start: the previous
    // file stays instead, and the reason is told.
    const auto text = documentText (document);
    // The check uses the exact text that would be written, and comes before any folder or file is
    // touched.
    if (const auto refused = checkJsonBounded (text); refused.isNotEmpty())
        return failed() + ": " + refused;
    if (! file.getParentDirectory().createDirectory())
        return failed();

    // Only a previous file that still reads as a document replaces the backup: a damaged one
    // must not push the last good project out.
    if (backup != juce::File() && file.existsAsFile())
    {
        juce::var previous;
        // A backup that cannot be written ends the save here, with the project file still as it
        // was.
        if (readJsonFileBounded (file, previous).isEmpty() && previous.getDynamicObject() != nullptr)
            if (! writeFileAtomically (backup, file.loadFileAsString(), 0644))
                return failed();
    }
    // Comes last, so each failure above leaves the previous project file in place.
    if (! writeFileAtomically (file, text, 0644))
        return failed();
    return {};
}

} // namespace vx
