// The binding table in the project file: its "midiMap" array, each target stored by where it
// lives ("ch:2:mute", "master:masterFader", "fx:delayBpm") since the target itself is an address.
#include "app/MainComponent.h"

#include <cmath>

namespace vx
{

namespace
{
// Which row of a parameter table `target` is, or -1.
template <int N>
int rowOf (const ParamBlock<N>& block, const std::atomic<float>* target)
{
    // Compares addresses, not values, so only a pointer into this very block matches. Two channels
    // holding equal values are still told apart.
    for (int i = 0; i < N; ++i)
        if (&block.v[i] == target)
            return i;
    return -1;
}

// The row found here is used as an index into the matching block's v, so the key table and the
// block must keep the same order.
template <size_t N>
int keyRow (const ParamDef (&defs)[N], const juce::String& key)
{
    for (size_t i = 0; i < N; ++i)
        if (key == defs[i].key)
            return (int) i;
    return -1;
}

// The sane ranges of a stored binding: anything else in a hand-edited or damaged file is dropped.
bool sane (const MainComponent::MidiBinding& b)
{
    // A channel of -1 passes beside 1 to 16. An entry without "ch" reads as 0 and is refused here.
    if (b.ch != -1 && (b.ch < 1 || b.ch > 16))
        return false;
    if (b.kind < 0 || b.kind > 4 || ! std::isfinite (b.min) || ! std::isfinite (b.max))
        return false;
    if (b.kind == 3 && (b.extra < 0 || b.extra >= MixerEngine::kNumPads))
        return false;
    // For kinds 0 to 2 extra is not checked at all; for kind 4 a value of 10 passes and 11 is
    // refused.
    return b.kind != 4 || (b.extra >= 0 && b.extra <= 10);
}
} // namespace

// The inverse of the path parsing in loadMidiMap: it searches the channels, then the master rack,
// then the effects rack. A channel is named by its position, so the path means whichever channel
// stands there when it is loaded.
juce::String MainComponent::targetPath (const std::atomic<float>* target)
{
    if (target == nullptr)
        return {};
    for (int c = 0; c < engine.numChannels.load(); ++c)
        if (const int k = rowOf (engine.channel (c).params, target); k >= 0)
            return "ch:" + juce::String (c) + ":" + chDefs[k].key;
    if (const int k = rowOf (engine.masterRack, target); k >= 0)
        return juce::String ("master:") + masterDefs[k].key;
    if (const int k = rowOf (engine.fxRack, target); k >= 0)
        return juce::String ("fx:") + fxDefs[k].key;
    return {}; // a bus strip's value, an insert's parameter, a removed channel's
}

juce::var MainComponent::midiMapToVar()
{
    const juce::ScopedLock sl (midiLock);
    juce::Array<juce::var> map;
    for (const auto& b : bindings)
    {
        auto* o = new juce::DynamicObject();
        // An empty path from targetPath is still written; loadMidiMap then drops that entry. The
        // "pad:" and "action:" forms are not parsed back, since "extra" carries their number.
        o->setProperty ("path", b.kind == 3   ? "pad:" + juce::String (b.extra)
                                : b.kind == 4 ? "action:" + juce::String (b.extra)
                                              : targetPath (b.target));
        o->setProperty ("ch", b.ch);
        o->setProperty ("num", b.num);
        o->setProperty ("note", b.note);
        o->setProperty ("kind", b.kind);
        o->setProperty ("extra", b.extra);
        o->setProperty ("min", (double) b.min);
        o->setProperty ("max", (double) b.max);
        o->setProperty ("label", b.label);
        map.add (juce::var (o));
    }
    return map;
}

// The channels must already be in the engine, because each channel path is resolved to an address
// against the current count.
void MainComponent::loadMidiMap()
{
    const juce::ScopedLock sl (midiLock);
    // Cleared before the array is looked at, so a project without a binding table ends up with no
    // bindings instead of the previous project's.
    bindings.clear();
    const auto* entries = session.midiMap.getArray();
    if (entries == nullptr)
        return;

    for (const auto& e : *entries)
    {
        if (e.getDynamicObject() == nullptr)
            continue;
        MidiBinding b;
        b.ch = (int) e["ch"];
        b.num = (int) e["num"];
        b.note = (bool) e["note"];
        b.kind = (int) e["kind"];
        b.extra = (int) e["extra"];
        b.min = (float) (double) e["min"];
        b.max = (float) (double) e["max"];
        b.label = e["label"].toString();
        if (! sane (b))
            continue;

        // Kinds 3 and 4 work from extra and need no address, so their path is not read.
        if (b.kind <= 2)
        {
            // Indexing past the end of a StringArray gives an empty string, so an empty path
            // matches none of the branches.
            const auto pieces = juce::StringArray::fromTokens (e["path"].toString(), ":", {});
            if (pieces[0] == "ch" && pieces.size() == 3)
            {
                const int c = pieces[1].getIntValue();
                const int k = keyRow (chDefs, pieces[2]);
                // Both halves are checked before the address is taken: "ch:9:mute" in a project of
                // eight channels leaves the target unset, as does an unknown key.
                if (c >= 0 && c < engine.numChannels.load() && k >= 0)
                    b.target = &engine.channel (c).params.v[k];
            }
            else if (pieces[0] == "master" && pieces.size() == 2)
            {
                if (const int k = keyRow (masterDefs, pieces[1]); k >= 0)
                    b.target = &engine.masterRack.v[k];
            }
            else if (pieces[0] == "fx" && pieces.size() == 2)
            {
                if (const int k = keyRow (fxDefs, pieces[1]); k >= 0)
                    b.target = &engine.fxRack.v[k];
            }
            if (b.target == nullptr)
                continue; // a path that names nothing here
        }
        bindings.push_back (std::move (b));
    }
}

} // namespace vx
