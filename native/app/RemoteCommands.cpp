// What the console says to the phone and does for it: the one-line state JSON that "/api/state"
// serves, and the commands of "/api/do".
#include "app/MainComponent.h"

#include "ui/Palette.h"

#include <cmath>
#include <cstdlib>

namespace vx
{

namespace
{
// The floor meets the formula, as 20 * log10 (1e-6) is -120, and it keeps silence from giving
// minus infinity. An rms of 0.5 gives about -6.
double levelDb (float rms)
{
    return rms > 1.0e-6f ? 20.0 * std::log10 ((double) rms) : -120.0;
}

juce::String hexColour (juce::Colour c)
{
    // The mask drops alpha, and the padding restores leading zeros: 0xff00ff80 becomes "ff80" and
    // then "#00FF80".
    return "#" + juce::String::toHexString ((int) (c.getARGB() & 0xffffffu)).paddedLeft ('0', 6).toUpperCase();
}

// The index: a decimal integer at the start of the text ("3abc" is 3), else 0.
int indexOf (const juce::String& text)
{
    return (int) std::strtol (text.trimStart().toRawUTF8(), nullptr, 10);
}

// The value: a leading decimal number, else 0; "nan" and "inf" count as no number.
float valueOf (const juce::String& text)
{
    const double v = std::strtod (text.trimStart().toRawUTF8(), nullptr);
    return std::isfinite (v) ? (float) v : 0.0f;
}
} // namespace

juce::String MainComponent::remoteState() const
{
    // The cast lets this const method use the engine's accessors; nothing here writes through e.
    auto& e = const_cast<MixerEngine&> (engine);
    const auto& m = e.masterRack;
    auto* o = new juce::DynamicObject();
    o->setProperty ("onAir", m.on (ms::onAir));
    o->setProperty ("rec", e.recorderWriter.load() != nullptr);
    o->setProperty ("panic", e.panic.load());
    o->setProperty ("key", e.transpose.load());
    o->setProperty ("master", (double) m.get (ms::masterFader));
    o->setProperty ("ml", levelDb (std::max (e.masterMeter[1].load(), e.masterMeter[3].load())));

    juce::Array<juce::var> scenes;
    // Names go out in session order, so a name's position is the index that the "scene" command
    // takes.
    for (const auto& s : session.scenes)
        scenes.add (s["name"]);
    o->setProperty ("scenes", scenes);
    o->setProperty ("scene", session.sceneIndex);

    juce::Array<juce::var> channels;
    for (int c = 0; c < e.numChannels.load(); ++c)
    {
        auto& ch = e.channel (c);
        auto* co = new juce::DynamicObject();
        co->setProperty ("n", ch.name);
        co->setProperty ("f", (double) ch.params.get (ch::fader));
        co->setProperty ("m", ch.params.on (ch::mute));
        co->setProperty ("s", ch.params.on (ch::solo));
        co->setProperty ("l", levelDb (ch.postFaderRms.load()));
        co->setProperty ("c", ch.color.isNotEmpty() ? ch.color : hexColour (channelColour ({}, ch.type)));
        channels.add (juce::var (co));
    }
    o->setProperty ("ch", channels);

    juce::Array<juce::var> pads;
    for (int p = 0; p < e.padCount.load(); ++p)
    {
        const auto& pad = e.pads[p];
        // Empty pads are left out, so a position in this list is not a pad number. "i" carries the
        // real one: with only pads 0 and 3 filled, the second entry has i = 3, which the "pad"
        // command expects.
        if (pad.length.load() <= 0)
            continue;
        auto* po = new juce::DynamicObject();
        po->setProperty ("n", pad.name);
        po->setProperty ("on", pad.playing.load());
        po->setProperty ("i", p);
        pads.add (juce::var (po));
    }
    o->setProperty ("pads", pads);
    return juce::JSON::toString (juce::var (o), true);
}

void MainComponent::pushRemoteState()
{
    // Built before the lock is taken, so the lock is held only while the string is replaced.
    const auto state = remoteState();
    const juce::ScopedLock sl (webRemote.lock);
    webRemote.stateJson = state;
}

// Runs one command, then publishes the new state at once so the phone sees the result. A missing
// "i" or "v" reads as 0.
void MainComponent::handleRemoteCommand (const juce::StringPairArray& query)
{
    const auto a = query["a"];
    const int i = indexOf (query["i"]);
    const float v = valueOf (query["v"]);
    const int channels = engine.numChannels.load();
    const auto toggle = [] (ParamBlock<kNumChannelParams>& p, int row) { p.setClamped (row, p.on (row) ? 0.0f : 1.0f); };

    bool applied = true;
    // An index out of range fails its branch and falls through to remoteSceneCommand, which does
    // not know the name, so nothing is applied. Levels are limited to -90 to 10: a fader sent 20
    // is set to 10. For "key" only the sign of v counts: 5 goes up one step, 0 or less goes down
    // one.
    if (a == "fader" && juce::isPositiveAndBelow (i, channels))
        engine.channel (i).params.setClamped (ch::fader, juce::jlimit (-90.0f, 10.0f, v));
    else if (a == "mute" && juce::isPositiveAndBelow (i, channels))
        toggle (engine.channel (i).params, ch::mute);
    else if (a == "solo" && juce::isPositiveAndBelow (i, channels))
        toggle (engine.channel (i).params, ch::solo);
    else if (a == "master")
        engine.masterRack.setClamped (ms::masterFader, juce::jlimit (-90.0f, 10.0f, v));
    else if (a == "onair")
        performAction (2);
    else if (a == "rec")
        toggleRecord();
    else if (a == "panic")
        performAction (4);
    else if (a == "key")
        setTranspose (engine.transpose.load() + (v > 0.0f ? 1 : -1));
    else if (a == "retro")
        retroSave (120.0);
    else if (a == "pad" && juce::isPositiveAndBelow (i, engine.padCount.load()))
        engine.padPress (i, 1.0f);
    else
        applied = remoteSceneCommand (a, i);

    // An unknown command neither marks the model as changed nor publishes a state.
    if (! applied)
        return;
    modelChangedFlag.store (true);
    pushRemoteState();
}

// Returns whether the text was a scene command, not whether a scene was recalled.
bool MainComponent::remoteSceneCommand (const juce::String& a, int index)
{
    // At least 1, so that the modulo below never divides by zero when there are no scenes. With
    // four scenes, next from 3 gives 0 and previous from 0 gives (4 + 0 - 1) % 4 = 3.
    const int count = juce::jmax (1, session.scenes.size());
    const int current = session.sceneIndex;
    int target = 0;
    if (a == "scene")
        target = index; // an index outside the list recalls nothing, yet the phone hears back
    else if (a == "scene_next")
        target = (current + 1) % count;
    else if (a == "scene_prev")
        target = (count + current - 1) % count;
    else
        return false;
    recallSceneByIndex (target);
    return true;
}

void MainComponent::recallSceneByIndex (int index)
{
    // Covers negative indexes and an empty list too; the current scene then stays as it was.
    if (! juce::isPositiveAndBelow (index, session.scenes.size()))
        return;
    session.recall (session.scenes.getReference (index));
    // Set before refreshScenes, so the refreshed list can show the new current scene.
    session.sceneIndex = index;
    refreshScenes();
}

} // namespace vx
