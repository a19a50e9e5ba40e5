// Scenes (named snaps of the mixer that a recall applies around the live switches and the SAFE
// channels) and the undo history of compact project states.
#include "session/Session.h"

#include <cmath>
#include <iterator>

namespace vx
{

namespace
{
constexpr int kMaxUndo = 150;

// Master switches of live operation that a scene recall never changes.
constexpr int kKeptOnRecall[] = { ms::onAir, ms::liveMode, ms::multiCore, ms::retroSource, ms::panLaw, ms::talkOn };

// A snap entry's "id" as a whole number (a fraction cut off, as JUCE reads a number as an int);
// 0, which no channel has, for anything else.
int idOf (const juce::var& entry)
{
    const auto& id = entry["id"];
    if (! (id.isInt() || id.isInt64() || id.isDouble()))
        return 0;
    const double d = id;
    // The range is tested before the cast, since converting a double that does not fit an int is
    // undefined. An id of 3.7 gives 3, and 2000000 gives 0.
    return std::isfinite (d) && std::abs (d) < 1.0e6 ? (int) d : 0;
}

// Edits the tree in place at every depth, and vars share their objects by reference, so the caller
// has to pass a copy that nothing else holds.
void dropPluginState (juce::var& v)
{
    if (auto* o = v.getDynamicObject())
    {
        o->removeProperty ("pluginState");
        auto& properties = o->getProperties();
        for (int i = 0; i < properties.size(); ++i)
            dropPluginState (*properties.getVarPointerAt (i));
    }
    else if (auto* list = v.getArray())
    {
        for (auto& element : *list)
            dropPluginState (element);
    }
}
} // namespace

void Session::addScene (const juce::String& name)
{
    auto* o = new juce::DynamicObject();
    juce::var scene (o);
    o->setProperty ("name", name);
    o->setProperty ("snap", snapshot());
    scenes.add (scene);
    sceneIndex = scenes.size() - 1;
}

void Session::storeScene()
{
    // The index may point at no scene, for example when the list is empty; nothing is stored then.
    if (! juce::isPositiveAndBelow (sceneIndex, scenes.size()))
        return;
    if (auto* o = scenes.getReference (sceneIndex).getDynamicObject())
        o->setProperty ("snap", snapshot());
}

int Session::recall (const juce::var& snap)
{
    auto& master = engine.masterRack;
    // Read before fromVar overwrites the rack, and put back right after it.
    float kept[std::size (kKeptOnRecall)];
    for (size_t i = 0; i < std::size (kKeptOnRecall); ++i)
        kept[i] = master.get (kKeptOnRecall[i]);
    master.fromVar (snap["masterRack"]);
    for (size_t i = 0; i < std::size (kKeptOnRecall); ++i)
        master.setClamped (kKeptOnRecall[i], kept[i]);
    engine.fxRack.fromVar (snap["fxRack"]);

    int keptSafe = 0;
    if (const auto* channels = snap["channels"].getArray())
    {
        const int live = juce::jlimit (0, MixerEngine::kMaxChannels, engine.numChannels.load());
        for (int i = 0; i < live; ++i)
        {
            auto& channel = engine.channel (i);
            if (channel.params.on (ch::safe))
            {
                ++keptSafe;
                continue;
            }
            // Entries are matched by id and not by position: channel index 2 takes the first entry
            // with id 3. Later duplicates are ignored, and a channel without an entry keeps its
            // present settings.
            for (const auto& entry : *channels)
                if (idOf (entry) == i + 1)
                {
                    stripFromVar (channel, entry, true);
                    break;
                }
        }
    }
    // A snap without the key leaves the buses as they are.
    if (snap.hasProperty ("buses"))
        busesFromVar (snap["buses"], true);
    return keptSafe;
}

juce::String Session::withoutPluginState (const juce::var& value)
{
    // The round trip through text gives a separate tree. Without it, the removal below would strip
    // the plug-in states from the stored scene itself.
    auto copy = juce::JSON::parse (juce::JSON::toString (value, true));
    dropPluginState (copy);
    return juce::JSON::toString (copy, true);
}

bool Session::sceneDirty() const
{
    const auto live = withoutPluginState (snapshot());
    const auto stored = juce::isPositiveAndBelow (sceneIndex, scenes.size()) ? scenes[sceneIndex]["snap"] : juce::var();
    // Both sides pass through the same text conversion, so they are compared in the same form.
    // Without a valid current scene the stored side is an empty var, and the mixer counts as
    // changed.
    return live != withoutPluginState (stored);
}

void Session::recordHistory()
{
    // With the flag on, toVar would add a time stamp, and the comparison below would find a change
    // at nearly every call.
    writeExternal = false;
    const auto state = juce::JSON::toString (toVar (false), true);
    writeExternal = true;

    // The first call only sets the starting state; there is nothing earlier to go back to.
    if (current.isNotEmpty())
    {
        if (state == current)
            return;
        // The state before the change is pushed, not the new one: after recording A and then B,
        // `undo` holds A and `current` is B.
        undo.add (current);
        if (undo.size() > kMaxUndo)
            undo.remove (0);
        redo.clear();
    }
    current = state;
}

void Session::restore (const juce::String& state)
{
    // The compact state carries "deviceState" too, since toVar writes it in every form, so the
    // present value is saved here and put back after the load.
    const auto keptDevice = deviceState;
    loadExternal = false;
    fromVar (juce::JSON::parse (state), false);
    loadExternal = true;
    deviceState = keptDevice;
}

} // namespace vx
