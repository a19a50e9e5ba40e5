// A channel's whole setting copied, pasted, reset, stored as a user preset, or replaced by a user
// or factory preset, and "<" / ">" through the factory presets followed by the user presets.
#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "engine/Presets.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
// Carries out the preset commands of a strip, which reach presetAction as a word and, for loading,
// an index. Factory and user presets count as one list, factory first, and the channel's stored
// preset name is what marks the place in it. Commands that change the channel run on to the
// refresh at the end of presetAction; copy, save, an empty paste and an unknown word return before
// it. User presets live in the session, so refreshPresetCombos updates the boxes of channel and
// bus strips alike.
const juce::String quote ("\"");

// The channel's input source, which a paste and a reset leave where it was.
struct KeptInput
{
    // The values are read on construction, so the object has to be made before the channel is
    // overwritten.
    explicit KeptInput (const MixerEngine::Channel& c)
        : inputCh (c.params.get (ch::inputCh)), inputStereo (c.params.get (ch::inputStereo)) {}

    void putBack (MixerEngine::Channel& c) const
    {
        c.params.setClamped (ch::inputCh, inputCh);
        c.params.setClamped (ch::inputStereo, inputStereo);
    }

    float inputCh, inputStereo;
};

// The position of `name` in the factory presets followed by the user presets, or -1.
int positionOf (const juce::String& name, const juce::StringArray& user)
{
    // Factory names are searched first and win over a user preset of the same name. With 40
    // factory presets, the user preset at 2 has position 42.
    const auto& factory = factoryChannelPresets();
    for (size_t i = 0; i < factory.size(); ++i)
        if (name == juce::String::fromUTF8 (factory[i].name))
            return (int) i;
    const int u = user.indexOf (name);
    return u >= 0 ? (int) factory.size() + u : -1;
}
} // namespace

void MainComponent::presetAction (ChannelStrip& strip, const juce::String& action, int index)
{
    const auto user = strip.getUserPresetNames ? strip.getUserPresetNames() : juce::StringArray();
    auto& c = strip.channel();
    const auto& factory = factoryChannelPresets();
    const int numFactory = (int) factory.size();

    const auto applyUser = [&] (int i)
    {
        // Both lengths count: the names come from the strip, the presets from the session, and
        // without a name callback no user preset is loaded.
        if (! juce::isPositiveAndBelow (i, juce::jmin (user.size(), session.channelPresets.size())))
            return;
        const auto& preset = session.channelPresets.getReference (i);
        const auto keptName = c.name;
        session.stripFromVar (c, preset["params"], true);
        c.name = keptName;
        c.preset = preset["name"].toString();
        setStatus ("Preset " + quote + c.preset + T ("\" dimuat ke ") + c.name, Col::green);
    };
    const auto applyFactory = [&] (int i)
    {
        if (! juce::isPositiveAndBelow (i, numFactory))
            return;
        applyFactoryChannelPreset (engine, c, i);
        setStatus ("Preset " + quote + c.preset + T ("\" dimuat ke ") + c.name + "  -  "
                       + T (factory[(size_t) i].description),
                   Col::green);
    };
    const auto applyAt = [&] (int q)
    {
        if (q < numFactory)
            applyFactory (q);
        else
            applyUser (q - numFactory);
    };

    if (action == "load")
        applyUser (index);
    else if (action == "factory")
        applyFactory (index);
    else if (action == "next" || action == "prev")
    {
        const int n = numFactory + user.size();
        const int p = positionOf (c.preset, user);
        // With n = 50, "next" goes from 49 to 0 and "prev" from 0 to 49. A name found in neither
        // list has p = -1, so "next" starts at 0 and "prev" at 49.
        applyAt (action == "next" ? (p + 1) % n : (p > 0 ? p : n) - 1);
    }
    else if (action == "copy")
    {
        channelClipboard = session.stripToVar (c, 0, true);
        setStatus ("Setting " + c.name + " disalin.", Col::green);
        return;
    }
    else if (action == "paste")
    {
        if (channelClipboard.getDynamicObject() == nullptr)
        {
            setStatus (T ("Clipboard kosong - klik C di strip lain dulu."), Col::accent);
            return;
        }
        const auto keptName = c.name;
        const KeptInput input (c);
        session.stripFromVar (c, channelClipboard, true);
        c.name = keptName;
        input.putBack (c);
        setStatus (T ("Setting ditempel ke ") + c.name, Col::green);
    }
    else if (action == "reset")
    {
        const KeptInput input (c);
        c.params.resetToDefaults();
        input.putBack (c);
        // Without a preset name the next step forward starts at the first factory preset.
        c.preset = {};
        if (c.busIndex >= 0)
        {
            // A bus feeds no effect return of its own and filters nothing by default.
            c.params.setClamped (ch::hpf, 0.0f);
            for (int k = 0; k < 8; ++k)
                c.params.setClamped (ch::sendDest (k), 0.0f);
        }
        setStatus (c.name + T (" di-reset ke default."), Col::green);
    }
    else if (action == "save")
    {
        juce::Component::SafePointer<ChannelStrip> safe (&strip);
        askUser (T ("Simpan preset channel"), T ("Nama preset:"), c.preset.isNotEmpty() ? c.preset : c.name + " preset",
                 [this, safe] (const juce::String& typed)
                 {
                     const auto name = typed.trim();
                     if (name.isEmpty() || safe == nullptr)
                         return;
                     auto& channel = safe->channel();
                     auto* o = new juce::DynamicObject();
                     o->setProperty ("name", name);
                     o->setProperty ("params", session.stripToVar (channel, 0, true));
                     // Counting down keeps the remaining indices valid while entries are removed.
                     // Any earlier preset of this name goes, so the new one replaces it and stands
                     // last.
                     for (int i = session.channelPresets.size(); --i >= 0;)
                         if (session.channelPresets.getReference (i)["name"].toString() == name)
                             session.channelPresets.remove (i);
                     // The var takes a share in the reference-counted object, so `o` needs no
                     // delete.
                     session.channelPresets.add (juce::var (o));
                     channel.preset = name;
                     refreshPresetCombos();
                     setStatus ("Preset " + quote + name + T ("\" disimpan."), Col::green);
                     notifyChanged();
                 });
        // Nothing has changed yet; the callback sends its own notification once a name is entered.
        return;
    }
    else
    {
        return;
    }

    strip.sync();
    strip.buildTab();
    notifyChanged();
}

void MainComponent::refreshPresetCombos()
{
    for (auto* list : { &strips, &busStrips })
        for (auto* s : *list)
            s->refreshPresets();
}

} // namespace vx
