// The reader of the session JSON: whole documents, strips and buses, with every older layout
// converted while it is read; the built-in default scene; opening project and scene files.
#include "session/Session.h"

#include "BinaryData.h"
#include "session/JsonInput.h"
#include "session/PadLoader.h"
#include "session/PluginHost.h"
#include "ui/Text.h"

#include <cmath>

namespace vx
{

namespace
{
// Ranges of the values that no parameter row describes; read by the parameter rows' rules
// (wrong type, NaN or infinity: the default; everything else clamped).
constexpr ParamDef kPadGain { "gain", 0.0f, -90.0f, 6.0f, kContinuous, nullptr, 0 };
constexpr ParamDef kPadLoop { "loop", 0.0f, 0.0f, 1.0f, kToggle, nullptr, 0 };
constexpr ParamDef kPadChoke { "choke", 0.0f, 0.0f, 4.0f, kWhole, nullptr, 0 };
constexpr ParamDef kPadVelocity { "velocity", 0.0f, 0.0f, 1.0f, kToggle, nullptr, 0 };
// The default -1 lies outside the MIDI note range 0 to 127, so an entry without a note gets a
// value that equals no MIDI note.
constexpr ParamDef kPadNote { "note", -1.0f, -1.0f, 127.0f, kWhole, nullptr, 0 };
constexpr ParamDef kPadMode { "mode", 0.0f, 0.0f, 2.0f, kWhole, nullptr, 0 };
constexpr ParamDef kPadStart { "start", 0.0f, 0.0f, 1.0f, kContinuous, nullptr, 0 };
constexpr ParamDef kPadEnd { "end", 1.0f, 0.0f, 1.0f, kContinuous, nullptr, 0 };
constexpr ParamDef kPadsLevel { "padsLevel", 0.0f, -90.0f, 6.0f, kContinuous, nullptr, 0 };

// Passes the row's own default as the fallback, so a missing key resets the value; readPadsLevel
// passes the current value instead.
float readDef (const ParamDef& d, const juce::var& object) { return readParamFromVar (d, object, d.def); }
// lround goes to the nearest integer: 2.9999 gives 3, where a bare cast would cut it to 2.
int readWhole (const ParamDef& d, const juce::var& object) { return (int) std::lround (readDef (d, object)); }

const juce::DynamicObject* objectOf (const juce::var& v) { return v.getDynamicObject(); }

// Tests presence alone: a key whose value is null or of the wrong type still counts. The layout
// checks in stripFromVar rely on this to tell old strips from new ones.
bool has (const juce::var& object, const char* key)
{
    const auto* o = objectOf (object);
    return o != nullptr && o->hasProperty (key);
}

// A property as text, when it is one; `fallback` otherwise.
juce::String textOf (const juce::var& object, const char* key, const juce::String& fallback = {})
{
    const auto* o = objectOf (object);
    if (o == nullptr || ! o->hasProperty (key))
        return fallback;
    const auto& v = o->getProperty (key);
    return v.isString() ? v.toString() : fallback;
}

// Replaces `member` with the property's text when the property is present and a text.
void readText (const juce::var& object, const char* key, juce::String& member)
{
    const auto* o = objectOf (object);
    if (o != nullptr && o->hasProperty (key) && o->getProperty (key).isString())
        member = o->getProperty (key).toString();
}

// An entry without a usable path empties the pad. Otherwise the file is loaded only when loading
// is allowed, the path differs from the pad's current one and it is absolute, so reading the same
// document again does not reload its sounds. The settings are read last and reach the pad in each
// of these cases.
void readPad (MixerEngine& engine, int index, const juce::var& entry, bool loadFiles)
{
    auto& p = engine.pads[index];
    const auto path = textOf (entry, "path");
    if (path.isEmpty())
        engine.emptyPad (index);
    else if (loadFiles && path != p.path && juce::File::isAbsolutePath (path))
    {
        // A relative or foreign path names no file here; a missing file leaves the pad as it was.
        const juce::File file (path);
        if (file.existsAsFile())
            loadPadFile (engine, index, file);
    }

    readPadSettings (engine, index, entry);
}

// The flat send keys of the fixed-send layout, send k = 0..3.
constexpr const char* kFlatSendKeys[4] = { "reverbSend", "delaySend", "harmSend", "chorusSend" };

// Rows of the effects rack that describe one effect's return. The table below keeps the order of
// kFlatSendKeys, and fromVar copies entry r to bus 2 + r, so reordering it would send one effect's
// settings to another's bus.
struct ReturnRows { int fader, lowCut, highCut, pan; };
constexpr ReturnRows kReturnRows[4] = {
    { fx::reverbReturnFader, fx::reverbLowCut, fx::reverbHighCut, fx::reverbPan },
    { fx::delayReturnFader, fx::delayLowCut, fx::delayHighCut, fx::delayPan },
    { fx::harmoniserReturnFader, fx::harmoniserLowCut, fx::harmoniserHighCut, fx::harmoniserPan },
    { fx::chorusReturnFader, fx::chorusLowCut, fx::chorusHighCut, fx::chorusPan },
};
} // namespace

// Writes every pad setting, present in the entry or not, so a sparse entry resets the rest to
// defaults. An index outside the pad array is ignored.
void readPadSettings (MixerEngine& engine, int pad, const juce::var& entry)
{
    if (pad < 0 || pad >= MixerEngine::kNumPads)
        return;
    auto& p = engine.pads[pad];
    p.gain.store (readDef (kPadGain, entry), std::memory_order_relaxed);
    p.loop.store (readDef (kPadLoop, entry) >= 0.5f, std::memory_order_relaxed);
    p.choke.store (readWhole (kPadChoke, entry), std::memory_order_relaxed);
    p.velocity.store (readDef (kPadVelocity, entry) >= 0.5f, std::memory_order_relaxed);
    p.note.store (readWhole (kPadNote, entry), std::memory_order_relaxed);
    p.mode.store (readWhole (kPadMode, entry), std::memory_order_relaxed);
    // These stores use the default sequentially consistent order, so a thread that loads the new
    // value with acquire order also sees the relaxed stores made above.
    p.start.store (readDef (kPadStart, entry));
    p.end.store (readDef (kPadEnd, entry));
    // Without a fallback a missing icon becomes empty text; readText would have kept the old one.
    p.icon = textOf (entry, "icon");
}

float readPadsLevel (const juce::var& document, float current)
{
    return readParamFromVar (kPadsLevel, document, current);
}

// Reads one channel or bus strip. The current rows come first, then the conversions of older keys,
// which overwrite what p.fromVar left in the same rows. In scene form the safe flag survives, the
// input survives unless the scene names one, and the type is not read.
void Session::stripFromVar (MixerEngine::Channel& channel, const juce::var& s, bool sceneForm)
{
    auto& p = channel.params;
    // Taken before p.fromVar can overwrite them; the scene branch at the end puts them back.
    const float keptInputCh = p.get (ch::inputCh);
    const float keptInputStereo = p.get (ch::inputStereo);
    const float keptSafe = p.get (ch::safe);

    p.fromVar (s);
    readText (s, "name", channel.name);
    readText (s, "color", channel.color);
    readText (s, "icon", channel.icon);
    readText (s, "preset", channel.preset);

    const auto* o = objectOf (s);
    // Lists of 6, 8 or 12 names are accepted; for another length or a value that is not an array
    // the insert order is left alone.
    if (const auto* order = o != nullptr ? o->getProperty ("insertOrder").getArray() : nullptr;
        order != nullptr && (order->size() == 6 || order->size() == 8 || order->size() == 12))
    {
        std::array<int, 12> entries {};
        bool allKnown = true;
        for (int k = 0; k < 12; ++k)
        {
            // Positions past the end of a shorter list keep their own index: with 6 names, entries
            // 0 to 5 come from the list and 6 to 11 stay 6 to 11.
            entries[(size_t) k] = k;
            if (k >= order->size())
                continue;
            int found = -1;
            const auto& element = order->getReference (k);
            // An element that is not text skips the search and leaves found at -1, the same result
            // as an unknown name.
            for (int j = 0; j < 12 && found < 0 && element.isString(); ++j)
                if (element.toString() == kOrderKeys[j])
                    found = j;
            allKnown = allKnown && found >= 0;
            entries[(size_t) k] = found;
        }
        // One unknown name rejects the whole list, which also keeps a -1 from reaching the engine
        // as an index.
        if (allKnown)
            engine.setInsertOrder (channel, entries);
    }

    if (const auto* inserts = o != nullptr ? o->getProperty ("inserts").getArray() : nullptr; inserts != nullptr && host != nullptr)
        for (int k = 0; k < juce::jmin (inserts->size(), MixerEngine::kNumInserts); ++k)
            host->slotFromVar (engine, channel.inserts[k], inserts->getReference (k), loadExternal);

    // Converts the fixed-send layout: send k goes to destination k + 1 with the level of its flat
    // key. With reverbSend 40 and no other key, send 0 feeds destination 1 at 40 and sends 1 to 3
    // get level 0. A strip that has send0 is already in the newer form and must not be
    // overwritten.
    if (! has (s, "send0") && (has (s, "reverbSend") || has (s, "delaySend")))
        for (int k = 0; k < 4; ++k)
        {
            // A row made on the spot, because the old key needs its own name and the range 0 to
            // 100.
            const ParamDef level { kFlatSendKeys[k], 0.0f, 0.0f, 100.0f, kContinuous, nullptr, 0 };
            p.setClamped (ch::sendDest (k), (float) (k + 1));
            p.setClamped (ch::sendLevel (k), readDef (level, s));
            // Adding k to the first index requires the four pre rows, and likewise the four mute
            // rows, to stay adjacent and in the order of kFlatSendKeys.
            p.setClamped (ch::sendPre (k), readParamFromVar (chDefs[ch::sendPreRev + k], s, 0.0f));
            p.setClamped (ch::sendMute (k), readParamFromVar (chDefs[ch::sendMuteRev + k], s, 0.0f));
        }

    // Converts the single output choice into three switches, exactly one of which ends up on.
    // "grpB" or "2" gives master 0, A 0, B 1; text that names neither group selects the master.
    if (! has (s, "outMaster") && has (s, "output"))
    {
        const auto t = textOf (s, "output");
        const bool toA = t == "grpA" || t == "1";
        const bool toB = t == "grpB" || t == "2";
        p.setClamped (ch::outMaster, toA || toB ? 0.0f : 1.0f);
        p.setClamped (ch::outGrpA, toA ? 1.0f : 0.0f);
        p.setClamped (ch::outGrpB, toB ? 1.0f : 0.0f);
    }

    if (sceneForm)
    {
        // Channel number and stereo flag are restored as a pair, decided by inputCh alone.
        if (! has (s, "inputCh"))
        {
            p.setClamped (ch::inputCh, keptInputCh);
            p.setClamped (ch::inputStereo, keptInputStereo);
        }
        p.setClamped (ch::safe, keptSafe);
        return;
    }

    readText (s, "type", channel.type);
    // Converts the older input keys. No assigned device gives channel -1; with a device, mode "R"
    // gives channel 1 and other modes channel 0. The stereo flag follows the mode even without a
    // device.
    if (! has (s, "inputCh") && has (s, "inputMode"))
    {
        const auto mode = textOf (s, "inputMode");
        const auto device = textOf (s, "assignedDevice");
        p.setClamped (ch::inputCh, device.isEmpty() ? -1.0f : (mode == "R" ? 1.0f : 0.0f));
        p.setClamped (ch::inputStereo, mode == "stereo" ? 1.0f : 0.0f);
    }
}

// Buses beyond the end of the list keep their state, and a value that is not an array changes
// nothing.
void Session::busesFromVar (const juce::var& buses, bool sceneForm)
{
    const auto* list = buses.getArray();
    if (list == nullptr)
        return;
    for (int j = 0; j < juce::jmin (list->size(), MixerEngine::kNumBuses); ++j)
    {
        auto& bus = engine.bus (j);
        stripFromVar (bus, list->getReference (j), sceneForm);
        // Must follow stripFromVar, which may have set both rows from the document: a bus is
        // stereo with input channel 0 whatever was stored.
        bus.params.setClamped (ch::inputStereo, 1.0f);
        bus.params.setClamped (ch::inputCh, 0.0f);
    }
}

// Applies a parsed document to the engine and the session. Racks and groups are read before the
// buses because documents without buses have theirs derived from those values. A value that is not
// an object returns before anything changes.
void Session::fromVar (const juce::var& document, bool withScenes)
{
    const auto* doc = objectOf (document);
    if (doc == nullptr)
        return;

    readText (document, "mixerName", mixerName);
    const auto& config = doc->getProperty ("config");
    readText (config, "liveStreamingPlatform", liveStreamingPlatform);
    // The config values are applied first and those of masterRack after them, so the order decides
    // which one stands when both carry a key.
    engine.masterRack.fromVar (config);
    engine.masterRack.fromVar (doc->getProperty ("masterRack"));
    engine.fxRack.fromVar (doc->getProperty ("fxRack"));

    if (const auto* groups = doc->getProperty ("groups").getArray())
        for (int g = 0; g < juce::jmin (2, groups->size()); ++g)
        {
            const auto& group = groups->getReference (g);
            const int fader = g == 0 ? ms::grpAFader : ms::grpBFader;
            const int mute = g == 0 ? ms::grpAMute : ms::grpBMute;
            // The group's own keys, with the ranges of the master rows.
            ParamDef faderDef = masterDefs[fader], muteDef = masterDefs[mute];
            // Only the copies get the short key; ranges and defaults still come from the master
            // rows, so a change there applies here too.
            faderDef.key = "fader";
            muteDef.key = "mute";
            engine.masterRack.setClamped (fader, readParamFromVar (faderDef, group, 0.0f));
            engine.masterRack.setClamped (mute, readParamFromVar (muteDef, group, 0.0f));
        }

    if (const auto* channels = doc->getProperty ("channels").getArray())
    {
        // An empty array still gives n = 1, so one channel stays in use with default parameters; a
        // longer array is cut at kMaxChannels.
        const int n = juce::jlimit (1, MixerEngine::kMaxChannels, channels->size());
        {
            // Parameters, use flags and channel count change under one lock, so a thread holding
            // it never sees a new count with old flags. The strips are filled after its release.
            const juce::SpinLock::ScopedLockType sl (engine.lock);
            for (int i = 0; i < MixerEngine::kMaxChannels; ++i)
            {
                auto& c = engine.channel (i);
                c.params.resetToDefaults();
                // readText keeps a member whose key is missing, so without these clears an icon or
                // preset of the previous project would remain.
                c.icon.clear();
                c.preset.clear();
                c.inUse = i < n;
            }
            engine.numChannels = n;
        }
        for (int i = 0; i < juce::jmin (n, channels->size()); ++i)
            stripFromVar (engine.channel (i), channels->getReference (i), false);
    }

    if (doc->hasProperty ("buses"))
        busesFromVar (doc->getProperty ("buses"), false);
    else if (doc->hasProperty ("channels"))
    {
        // Without stored buses, buses 0 and 1 take the group faders and mutes, and buses 2 to 5
        // the four effect returns. A document with neither buses nor channels leaves the buses
        // alone.
        const auto& m = engine.masterRack;
        auto& grpA = engine.bus (0).params;
        auto& grpB = engine.bus (1).params;
        grpA.setClamped (ch::fader, m.get (ms::grpAFader));
        grpA.setClamped (ch::mute, m.get (ms::grpAMute));
        grpB.setClamped (ch::fader, m.get (ms::grpBFader));
        grpB.setClamped (ch::mute, m.get (ms::grpBMute));
        for (int r = 0; r < 4; ++r)
        {
            const auto& rows = kReturnRows[r];
            auto& bus = engine.bus (2 + r).params;
            bus.setClamped (ch::fader, engine.fxRack.get (rows.fader));
            bus.setClamped (ch::pan, engine.fxRack.get (rows.pan));
            bus.setClamped (ch::hpf, 1.0f);
            // Clamped to the range the filter is given here: a low cut of 600 becomes 400, and a
            // high cut of 500 below becomes 1000.
            bus.setClamped (ch::hpfFreq, juce::jlimit (20.0f, 400.0f, engine.fxRack.get (rows.lowCut)));
            bus.setClamped (ch::lpf, 1.0f);
            bus.setClamped (ch::lpfFreq, juce::jlimit (1000.0f, 20000.0f, engine.fxRack.get (rows.highCut)));
            // Nothing in this branch resets the bus strip, so a gate, compressor or de-esser left
            // on earlier would stay on without these lines.
            bus.setClamped (ch::gateEnabled, 0.0f);
            bus.setClamped (ch::compEnabled, 0.0f);
            bus.setClamped (ch::deessEnabled, 0.0f);
        }
    }

    if (const auto* inserts = doc->getProperty ("masterInserts").getArray(); inserts != nullptr && host != nullptr)
        for (int k = 0; k < juce::jmin (2, inserts->size()); ++k)
            host->slotFromVar (engine, engine.masterInserts[k], inserts->getReference (k), loadExternal);

    if (const auto* pads = doc->getProperty ("pads").getArray())
    {
        // The count never falls below 8: three entries give padCount 8, while only pads 0 to 2 are
        // read.
        engine.padCount = juce::jlimit (8, MixerEngine::kNumPads, pads->size());
        for (int i = 0; i < juce::jmin (pads->size(), MixerEngine::kNumPads); ++i)
            readPad (engine, i, pads->getReference (i), loadExternal);
    }

    if (doc->hasProperty ("padsLevel"))
        engine.padsLevel.store (readPadsLevel (document, engine.padsLevel.load()));
    if (doc->hasProperty ("midiMap") && loadExternal)
        midiMap = doc->getProperty ("midiMap");
    // A missing key clears the name, unlike the readText fields, which keep theirs.
    masterPreset = textOf (document, "masterPreset");

    if (const auto* presets = doc->getProperty ("channelPresets").getArray())
    {
        channelPresets.clear();
        // Entries without a params object are dropped. The old presets are cleared only once the
        // document is known to bring an array.
        for (const auto& preset : *presets)
            if (objectOf (preset["params"]) != nullptr)
                channelPresets.add (preset);
    }

    if (withScenes)
    {
        scenes.clear();
        if (const auto* list = doc->getProperty ("scenes").getArray())
            for (const auto& scene : *list)
                if (objectOf (scene) != nullptr && objectOf (scene["snap"]) != nullptr)
                    scenes.add (scene);
        // The range follows the scenes just kept: with three of them a stored 7 becomes 2. For an
        // empty list jmax turns -1 into 0, keeping the upper bound valid.
        const ParamDef index { "sceneIndex", 0.0f, 0.0f, (float) juce::jmax (scenes.size() - 1, 0), kWhole, nullptr, 0 };
        sceneIndex = readWhole (index, document);
        if (scenes.isEmpty())
            addScene ("Default");
    }

    readText (document, "deviceState", deviceState);
}

// Takes the same path as a project file. Text that does not parse yields a void value, which
// fromVar ignores.
void Session::loadDefaults()
{
    const auto text = juce::String::fromUTF8 (BinaryData::defaultscene_json, BinaryData::defaultscene_jsonSize);
    fromVar (juce::JSON::parse (text), true);
}

// Returns empty text on success, and then the document holds an object; on failure it is void and
// the text carries the path and reason.
juce::String Session::readDocument (const juce::File& file, juce::var& document)
{
    if (auto error = readJsonFileBounded (file, document); error.isNotEmpty())
    {
        document = juce::var();
        return T ("Gagal memuat ") + file.getFullPathName() + ": " + error;
    }
    if (document.getDynamicObject() == nullptr)
    {
        document = juce::var();
        return T ("Gagal memuat ") + file.getFullPathName() + ": no JSON object at the top of the file";
    }
    return {};
}

// The document is read and checked completely before fromVar runs, so a failed read leaves the
// mixer as it was.
juce::String Session::loadFile (const juce::File& file, bool withScenes)
{
    juce::var document;
    if (auto error = readDocument (file, document); error.isNotEmpty())
        return error;
    fromVar (document, withScenes);
    return {};
}

// Tries the project, then the backup, then the built-in scene. Empty text means a normal load or a
// start with defaults; other text tells the user what was replaced.
juce::String Session::loadAtStartup()
{
    const auto main = stateFile();
    juce::var document;
    // exists() is also true for a directory of that name, which then goes through the damaged
    // branch instead of counting as a first start.
    if (! main.exists())
    {
        // No project: the first start, or one after a damaged file was moved aside and no save
        // followed. A backup left from before still holds the last good project.
        if (backupFile().existsAsFile() && readDocument (backupFile(), document).isEmpty())
        {
            fromVar (document, true);
            return T ("cadangan dimuat: ") + backupFile().getFullPathName();
        }
        loadDefaults();
        return {};
    }

    const auto mainError = readDocument (main, document);
    if (mainError.isEmpty())
    {
        fromVar (document, true);
        return {};
    }

    // The damaged file moves aside, so that the next save neither overwrites it nor leaves it
    // to be read again.
    const auto aside = main.getSiblingFile ("native-state-damaged.json").getNonexistentSibling (false);
    // A directory is left in place and not reported as saved. After a successful move the main
    // path is gone, so the check below adds the new name; after a failed move the message carries
    // only the read error.
    const bool kept = main.isDirectory() || main.moveFileTo (aside);
    juce::String message = mainError;
    if (kept && ! main.isDirectory())
        message << " - " << T ("disimpan sebagai ") << aside.getFullPathName();

    if (readDocument (backupFile(), document).isEmpty())
    {
        fromVar (document, true);
        return message + " - " + T ("cadangan dimuat: ") + backupFile().getFullPathName();
    }
    loadDefaults();
    return message + " - " + T ("scene default dimuat.");
}

} // namespace vx
