// The strip's "..." menu: everything about its channel that has no control of its own on the
// strip (presets, type, colour, icon, name, pan mode, width, meter source, deleting it). The
// builder and the result handler stand apart, so each can be driven alone.
#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "engine/Presets.h"
#include "panels/PanelText.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vx
{

namespace
{
// Offers a channel's settings as a popup menu and carries out the chosen item. showChannelMenu
// opens what buildChannelMenu makes and, once the user has picked, hands the item id to
// applyChannelMenuResult. The ids are the only link between the two, so the tables and id bases
// here serve both: one turns a row into an id, the other turns it back. Copy, paste, reset, save
// and loading go on to presetAction; deleting goes to deleteChannel, which ends with the strip
// itself gone.
struct ColourRow
{
    const char* name;
    const char* value;
};
// Row 0 leaves the colour empty: the strip colours itself by its channel type.
constexpr ColourRow kColours[] = { { "Default (tipe)", "" },  { "Orange", "#f08a1c" }, { "Merah", "#e0452b" },
                                   { "Pink", "#ff4fa3" },     { "Ungu", "#9a6bff" },   { "Biru", "#3b97ff" },
                                   { "Cyan", "#2ec5ff" },     { "Hijau", "#33c870" },  { "Kuning", "#c9b200" },
                                   { "Abu-abu", "#8d99ae" } };
// The position in the table is the offset from typeBase, so ids 10 to 13 stand for these four; the
// menu loop and the result check both use a literal 4 and must follow a longer table.
constexpr const char* kTypes[] = { "mic", "loopback", "guest", "line" };
// Each width must be a multiple of 25: the menu stores w / 25 and the result handler multiplies by
// 25 again, so 125 becomes id 415 and comes back as 125, while 60 would come back as 50.
constexpr int kWidths[] = { 0, 50, 75, 100, 125, 150, 200 };

// Ids: 100 + i loads user preset i, 300 + i deletes it; 400 and up are the pan, width and meter
// items, so each list stops at 100 entries.
constexpr int kMaxListedPresets = 100;

// The ranges must not overlap, as the id alone tells the handler what was picked. removeBase has
// no upper limit in its branch, so each range above it has to be tested earlier.
enum Id
{
    copyId = 1, pasteId = 2, resetId = 3, deleteId = 4, saveId = 5, renameId = 6, iconId = 61,
    typeBase = 10, colourBase = 20, loadBase = 100, removeBase = 300,
    panBase = 400, widthBase = 410, meterBase = 430, factoryBase = 2000
};

int rounded (float v) { return (int) std::lrint (v); } // ties to even
} // namespace

juce::PopupMenu MainComponent::buildChannelMenu (ChannelStrip& strip)
{
    auto& c = strip.channel();
    const bool bus = strip.isBusStrip();
    juce::PopupMenu menu;
    menu.addSectionHeader (bus ? c.name : "CH " + juce::String (strip.index + 1) + " - " + c.name);
    menu.addItem (copyId, T ("Copy setting (C)"));
    menu.addItem (pasteId, T ("Paste setting (P)"), channelClipboard.getDynamicObject() != nullptr);
    menu.addItem (resetId, T ("Reset ke default (R)"));
    menu.addItem (saveId, T ("Save preset channel (S)..."));

    juce::PopupMenu factory;
    juce::String section;
    const auto& presets = factoryChannelPresets();
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto name = juce::String::fromUTF8 (presets[i].name);
        const auto sectionText = juce::String::fromUTF8 (presets[i].section);
        // A heading appears where the section differs from the previous preset's, so presets of
        // one section must stand together: the order A, A, B, A would show A twice.
        if (sectionText != section)
            factory.addSectionHeader (sectionText);
        section = sectionText;
        factory.addItem (factoryBase + (int) i, name, true, c.preset == name);
    }
    menu.addSubMenu (T ("Preset bawaan"), factory);

    juce::PopupMenu load, remove;
    const int listed = juce::jmin (kMaxListedPresets, session.channelPresets.size());
    for (int i = 0; i < listed; ++i)
    {
        const auto name = session.channelPresets.getReference (i)["name"].toString();
        load.addItem (loadBase + i, name);
        remove.addItem (removeBase + i, name);
    }
    menu.addSubMenu ("Load preset", load, listed > 0);
    menu.addSubMenu (T ("Hapus preset"), remove, listed > 0);
    menu.addSeparator();

    if (! bus)
    {
        juce::PopupMenu types;
        for (int k = 0; k < 4; ++k)
            types.addItem (typeBase + k, juce::String (kTypes[k]).toUpperCase(), true, c.type == kTypes[k]);
        menu.addSubMenu (T ("Tipe"), types);
    }

    juce::PopupMenu colours;
    for (int k = 0; k < (int) std::size (kColours); ++k)
        colours.addItem (colourBase + k, kColours[k].name, true, c.color == kColours[k].value);
    menu.addSubMenu (T ("Warna"), colours);
    menu.addItem (iconId, T ("Ikon") + "...");
    menu.addItem (renameId, "Rename...");

    const auto& p = c.params;
    juce::PopupMenu pan;
    const int panMode = rounded (p.get (ch::panMode));
    pan.addItem (panBase, "Balance (default)", true, panMode == 0);
    pan.addItem (panBase + 1, langText ("Stereo pan (seluruh gambar stereo bergeser)", "Stereo pan (moves the whole stereo image)"),
                 true, panMode == 1);
    pan.addItem (panBase + 2, langText ("Binaural (posisi 3D untuk headphone)", "Binaural (3D position for headphones)"),
                 true, panMode == 2);
    menu.addSubMenu (langText ("Mode pan", "Pan mode"), pan);

    juce::PopupMenu widths;
    // The ticks compare whole numbers, so a stored 99.8 still ticks 100.
    const int width = rounded (p.get (ch::width));
    for (int w : kWidths)
        widths.addItem (widthBase + w / 25, juce::String (w) + "%" + (w == 0 ? " (mono)" : w == 100 ? " (normal)" : ""),
                        true, width == w);
    menu.addSubMenu (langText ("Lebar stereo (width)", "Stereo width"), widths);

    juce::PopupMenu meter;
    const int source = rounded (p.get (ch::meterSrc));
    meter.addItem (meterBase, langText ("Input (setelah gain)", "Input (after gain)"), true, source == 0);
    meter.addItem (meterBase + 1, "Post-insert (pre-fader)", true, source == 1);
    meter.addItem (meterBase + 2, "Post-fader", true, source == 2);
    menu.addSubMenu (langText ("Sumber meter VU", "VU meter source"), meter);

    if (! bus)
    {
        menu.addSeparator();
        // numChannels must stay at 1 or more; deleteChannel checks again, since the count can
        // change while the menu is open.
        menu.addItem (deleteId, T ("Hapus channel"), engine.numChannels.load() >= 2);
    }
    return menu;
}

void MainComponent::applyChannelMenuResult (ChannelStrip& strip, int r)
{
    auto& c = strip.channel();
    auto& p = c.params;
    const auto rebuilt = [&]
    {
        strip.sync();
        strip.buildTab();
        notifyChanged();
    };

    if (r <= 0)
        return;
    if (r == copyId || r == pasteId || r == resetId || r == saveId)
    {
        presetAction (strip, r == copyId ? "copy" : r == pasteId ? "paste" : r == resetId ? "reset" : "save", 0);
    }
    else if (r >= panBase && r < panBase + 40)
    {
        // Ids 400 to 409 are pan modes, 410 to 429 widths and 430 to 439 meter sources: 418 gives
        // width 200, 432 gives source 2.
        if (r < widthBase)
            p.setClamped (ch::panMode, (float) (r - panBase));
        else if (r < meterBase)
            p.setClamped (ch::width, (float) ((r - widthBase) * 25));
        else
            p.setClamped (ch::meterSrc, (float) (r - meterBase));
        strip.sync();
        notifyChanged();
    }
    else if (r >= factoryBase && r < factoryBase + 100)
    {
        // This range comes before the open-ended delete branch; there, id 2003 would count as an
        // entry to remove, not as factory preset 3.
        presetAction (strip, "factory", r - factoryBase);
        strip.sync();
        strip.buildTab();
        strip.refreshPresets();
        notifyChanged();
    }
    else if (r >= loadBase && r < removeBase)
    {
        presetAction (strip, "load", r - loadBase);
    }
    else if (r >= removeBase)
    {
        // The list may have become shorter while the menu was open, so the index is checked before
        // the removal.
        if (juce::isPositiveAndBelow (r - removeBase, session.channelPresets.size()))
            session.channelPresets.remove (r - removeBase);
        refreshPresetCombos();
        notifyChanged();
    }
    else if (r == deleteId)
    {
        // Neither `strip` nor `c` and `p` may be used after this call.
        deleteChannel (strip);
    }
    else if (r == renameId)
    {
        // The answer comes after this method has returned, so the callback keeps a weak pointer
        // and asks the strip for its channel again instead of holding `c`.
        juce::Component::SafePointer<ChannelStrip> safe (&strip);
        askUser (T ("Rename channel"), T ("Nama:"), c.name, [safe] (const juce::String& typed)
        {
            const auto name = typed.trim();
            if (name.isEmpty() || safe == nullptr)
                return;
            safe->channel().name = name.toUpperCase();
            safe->sync();
            notifyChanged();
        });
    }
    else if (r >= typeBase && r < typeBase + 4)
    {
        c.type = kTypes[r - typeBase];
        rebuilt();
    }
    else if (r >= colourBase && r < colourBase + (int) std::size (kColours))
    {
        c.color = kColours[r - colourBase].value;
        rebuilt();
    }
    else if (r == iconId)
    {
        strip.showIconMenu();
    }
}

void MainComponent::showChannelMenu (ChannelStrip& strip)
{
    juce::Component::SafePointer<ChannelStrip> safe (&strip);
    juce::Component::SafePointer<MainComponent> self (this);
    buildChannelMenu (strip).showMenuAsync (juce::PopupMenu::Options(), [self, safe] (int result)
    {
        // Both objects can vanish while the menu is open; either being gone makes the choice
        // lapse.
        if (self != nullptr && safe != nullptr && result != 0)
            self->applyChannelMenuResult (*safe, result);
    });
}

void MainComponent::deleteChannel (ChannelStrip& strip)
{
    if (strip.isBusStrip() || engine.numChannels.load() < 2)
        return;
    pluginWindows.clear();
    effectWindows.clear();

    // The removed object parks and comes back as the next new channel: no binding, nor a learn
    // waiting for its controller, may follow it.
    const auto& values = strip.channel().params.v;
    // A binding points at the atomic value itself, so it belongs to this channel exactly when its
    // target is the address of one of these values.
    const auto onChannel = [&values] (const MidiBinding& b)
    {
        return std::any_of (std::begin (values), std::end (values),
                            [&b] (const std::atomic<float>& v) { return b.target == &v; });
    };
    {
        const juce::ScopedLock sl (midiLock);
        std::erase_if (bindings, onChannel);
        if (pendingLearn.has_value() && onChannel (*pendingLearn))
            pendingLearn.reset();
    }
    // strip.index is read here, so the engine call has to come before the strips are rebuilt.
    engine.removeChannel (strip.index);
    rebuildStrips(); // the strip is gone from here on
    notifyChanged();
}

} // namespace vx
