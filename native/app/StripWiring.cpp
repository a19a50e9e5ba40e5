// The owner's side of the strips: creating and wiring them, the output, VCA and latency menus,
// the latency overview, releasing a hosted plug-in and adding a channel.

#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <cmath>
#include <iterator>
#include <map>

namespace vx
{

namespace
{
// The menu's item ids are offsets into this table: item 100 + i stands for kSyncSteps[i], so 107
// sets 80 ms. buildLatencyMenu loops to 16 and applyLatencyMenuResult accepts 100 to 115, so a
// change in the number of steps has to reach both places. Entry 0 must stay 0, because the menu
// labels item 100 as off.
constexpr int kSyncSteps[] = { 0, 5, 10, 20, 30, 40, 50, 80, 100, 120, 150, 200, 250, 300, 400, 500 };

// The rate is held to at least 1 so that a rate of zero does not divide by zero. For example, 480
// samples at 48000 Hz give "10.0".
juce::String ms1 (double samples, double rate) { return juce::String (samples * 1000.0 / juce::jmax (1.0, rate), 1); }

juce::String pad6 (const juce::String& s) { return s.paddedLeft (' ', 6); }

// Bus strips take the fixed bus name, input strips the channel's own editable name.
juce::String whereOf (ChannelStrip& strip)
{
    return strip.isBusStrip() ? MixerEngine::busName (strip.busKind) : strip.channel().name;
}

// Both latencies the device reports plus two blocks, in samples. With 100 in, 100 out and a block
// of 128 this gives 456, or 9.5 ms at 48000 Hz.
int deviceSamples (MixerEngine& e) { return e.inputLatency.load() + e.outputLatency.load() + 2 * e.blockSize.load(); }

// What the menu header and the report's TOTAL column show: the device share, which is the same for
// each channel, plus this channel's own inserts, compensation and sync delay. The figures are read
// one after another, so a total can mix values from before and after a change on another thread.
int totalSamples (MixerEngine& e, MixerEngine::Channel& c)
{
    return deviceSamples (e) + c.insertLatency() + c.pdcDelay.load() + c.syncDelaySamples.load();
}

// A menu that targets a strip's component; the strip may be gone before the answer comes.
template <typename Handler>
void showFor (MainComponent& owner, juce::PopupMenu menu, ChannelStrip& strip, juce::Component& anchor, Handler handler)
{
    // The menu answers after this function has returned, and rebuildStrips may have deleted the
    // strip by then. The safe pointers turn null in that case, where plain references would
    // dangle.
    juce::Component::SafePointer<MainComponent> self (&owner);
    juce::Component::SafePointer<ChannelStrip> safe (&strip);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&anchor)
                            .withPreferredPopupDirection (juce::PopupMenu::Options::PopupDirection::downwards),
                        [self, safe, handler] (int result)
                        {
                            // The owner hears that the menu has closed even when nothing was
                            // picked or the strip is gone. The handler runs only for a real
                            // choice, since JUCE reports a dismissed menu as 0; item ids therefore
                            // start at 1.
                            if (self != nullptr)
                                self->menuClosed();
                            if (safe != nullptr && result != 0)
                                handler (*safe, result);
                        });
}
} // namespace

// Deletes the strips and builds them again from the engine's current channel count, then lays them
// out. Pointers and references to the old strips are invalid afterwards, so code that holds one
// across this call needs a SafePointer.
void MainComponent::rebuildStrips()
{
    // Each strip keeps the tab the user chose across the rebuild.
    std::map<std::pair<int, int>, juce::String> tabs;
    // The tabs must be read before the lists are cleared. Input strips are keyed (k, -1) and bus
    // strips (0, b), so channel 0 and the buses do not collide.
    for (auto* list : { &strips, &busStrips })
        for (auto* s : *list)
            tabs[{ s->index, s->busKind }] = s->tab;
    // The strip's constructor has already chosen a tab and built it, so the body is rebuilt only
    // when the remembered tab differs. A channel that had no strip before has no entry and keeps
    // the constructor's choice. The key is the position, so the tab stays with the position and
    // not with the channel's name.
    const auto keepTab = [&tabs] (ChannelStrip& s)
    {
        const auto found = tabs.find ({ s.index, s.busKind });
        if (found != tabs.end() && found->second != s.tab)
        {
            s.tab = found->second;
            s.buildTab();
        }
    };

    strips.clear();
    busStrips.clear();
    // An index of k with bus -1 makes an input strip; the loop below passes index 0 and the bus
    // number instead.
    for (int k = 0; k < engine.numChannels.load(); ++k)
    {
        auto* s = strips.add (new ChannelStrip (engine, k, -1));
        keepTab (*s);
        wireStrip (*s);
        stripArea.addAndMakeVisible (s);
    }
    for (int b = 0; b < MixerEngine::kNumBuses; ++b)
    {
        auto* s = busStrips.add (new ChannelStrip (engine, 0, b));
        keepTab (*s);
        wireStrip (*s);
        // Bus strips are added hidden, unlike the input strips above, so showing them is a
        // separate step.
        stripArea.addChildComponent (s);
    }
    updateInputs();
    resized();
}

// Connects a fresh strip to this window. The strip calls these hooks with itself as the argument,
// so a callback does not need to capture the strip, which a rebuild may delete. The lambdas hold a
// plain this, so the strips must not outlive the window.
void MainComponent::wireStrip (ChannelStrip& strip)
{
    strip.onMenu = [this] (ChannelStrip& s) { showChannelMenu (s); };
    strip.onPresetAction = [this] (ChannelStrip& s, const juce::String& action, int index)
    {
        presetAction (s, action, index);
    };
    strip.onOutputMenu = [this] (ChannelStrip& s) { showOutputMenu (s); };
    strip.onVcaMenu = [this] (ChannelStrip& s) { showVcaMenu (s); };
    strip.onLatencyMenu = [this] (ChannelStrip& s) { showLatencyMenu (s); };
    strip.onReleasePlugin = [this] (ChannelStrip& s, int slot) { releasePlugin (s, slot); };
    strip.onAppInput = [this] (ChannelStrip& s, int app) { pickApp (s, app); };
    wireStripInserts (strip);
    // Read from the session at each call, so presets saved or deleted later show up without wiring
    // the strip again.
    strip.getUserPresetNames = [this]
    {
        juce::StringArray names;
        for (auto& preset : session.channelPresets)
            names.add (preset.getProperty ("name", {}).toString());
        return names;
    };

    // The list is copied in the order of apps, so an entry's position in the strip is its position
    // in apps. onAppInput hands back an index, so the two must keep the same order. The preset
    // refresh comes last, once the name callback above is set.
    strip.appNames.clear();
    for (auto& app : apps)
        strip.appNames.add (app.second);
    strip.appNote = appListError;
    strip.refreshPresets();
}

void MainComponent::releasePlugin (ChannelStrip& strip, int slotIndex)
{
    releaseSlotPlugin (strip.channel().inserts[slotIndex]);
}

// --- output and direct out ---

juce::PopupMenu MainComponent::buildOutputMenu (ChannelStrip& strip)
{
    // The three buses are independent ticks, so a channel can feed several at once. Direct out is
    // a single choice in its own submenu.
    auto& p = strip.channel().params;
    juce::PopupMenu menu;
    menu.addSectionHeader ("OUTPUT " + strip.channel().name);
    menu.addItem (1, "Master", true, p.on (ch::outMaster));
    menu.addItem (2, "GRP A", true, p.on (ch::outGrpA));
    menu.addItem (3, "GRP B", true, p.on (ch::outGrpB));

    // Id 100 stands for no direct out, which the parameter stores as a negative number; 101 + n
    // stands for hardware pair n. It is the one entry when no device is open.
    juce::PopupMenu direct;
    direct.addItem (100, T ("- tidak ada -"), true, p.whole (ch::directOut) < 0);
    if (auto* device = deviceManager.getCurrentAudioDevice())
    {
        const auto names = device->getOutputChannelNames();
        // Steps through the outputs in pairs, so a last output without a partner is not offered.
        // The limit of 30 allows at most 16 pairs, with ids 101 to 116. For example, i = 4 gives
        // id 103, the label "Out 5-6" and a tick when the parameter is 2.
        for (int i = 0; i + 1 < names.size() && i <= 30; i += 2)
            direct.addItem (101 + i / 2, "Out " + juce::String (i + 1) + "-" + juce::String (i + 2) + "  "
                                             + hardwareName (names, i, true),
                            true, p.whole (ch::directOut) == i / 2);
    }
    menu.addSubMenu (T ("Direct out ke hardware (post-fader)"), direct, true);
    return menu;
}

// Undoes the id scheme of buildOutputMenu. Results 1 to 3 flip one bus and leave the others alone.
// From 100 up, the result less 101 is the pair: 100 stores -1 for none and 103 stores pair 2.
// Other results return before the buttons are refreshed or a change is reported.
void MainComponent::applyOutputMenuResult (ChannelStrip& strip, int result)
{
    auto& p = strip.channel().params;
    if (result >= 1 && result <= 3)
    {
        const int row = result == 1 ? ch::outMaster : result == 2 ? ch::outGrpA : ch::outGrpB;
        p.setClamped (row, p.on (row) ? 0.0f : 1.0f);
    }
    else if (result >= 100)
    {
        p.setClamped (ch::directOut, (float) (result - 101));
    }
    else
    {
        return;
    }
    strip.refreshRouteButtons();
    notifyChanged();
}

void MainComponent::showOutputMenu (ChannelStrip& strip)
{
    showFor (*this, buildOutputMenu (strip), strip, strip.outputCombo,
             [this] (ChannelStrip& s, int r) { applyOutputMenuResult (s, r); });
}

// --- VCA ---

juce::PopupMenu MainComponent::buildVcaMenu (ChannelStrip& strip)
{
    // Zero means no VCA and 1 to 4 name the group, so the item id is simply 100 plus the stored
    // value.
    const int v = strip.channel().params.whole (ch::vca);
    juce::PopupMenu menu;
    menu.addItem (100, T ("- tanpa VCA -"), true, v == 0);
    for (int n = 1; n <= 4; ++n)
        menu.addItem (100 + n, "VCA " + juce::String (n), true, v == n);
    return menu;
}

void MainComponent::applyVcaMenuResult (ChannelStrip& strip, int result)
{
    // The ids start at 100, so a lower result is not from this menu and changes nothing. Result
    // 100 clears the group and 103 stores 3.
    if (result < 100)
        return;
    strip.channel().params.setClamped (ch::vca, (float) (result - 100));
    strip.refreshRouteButtons();
    notifyChanged();
}

void MainComponent::showVcaMenu (ChannelStrip& strip)
{
    showFor (*this, buildVcaMenu (strip), strip, strip.vcaButton,
             [this] (ChannelStrip& s, int r) { applyVcaMenuResult (s, r); });
}

// --- latency, sync delay and PDC ---

juce::PopupMenu MainComponent::buildLatencyMenu (ChannelStrip& strip, float& syncAtBuild)
{
    // Hands the sync delay it showed back through syncAtBuild, so that the answer can be worked
    // out from the number the user saw. Ids 1 to 4 are disabled lines that only display figures,
    // 90 to 96 are actions and 100 to 115 are the fixed steps.
    auto& c = strip.channel();
    const double rate = engine.sampleRate.load();
    const float s = c.params.get (ch::syncDelay);
    syncAtBuild = s;

    juce::PopupMenu menu;
    menu.addSectionHeader ("LATENCY " + whereOf (strip) + " = " + ms1 (totalSamples (engine, c), rate) + " ms");
    menu.addItem (1, "Device I/O + buffer   " + ms1 (deviceSamples (engine), rate) + " ms", false, false);
    menu.addItem (2, "Plugin / insert         " + ms1 (c.insertLatency(), rate) + " ms", false, false);
    menu.addItem (3, "PDC (kompensasi)       " + ms1 (c.pdcDelay.load(), rate) + " ms", false, false);
    menu.addItem (4, "Sync delay                " + ms1 (c.syncDelaySamples.load(), rate) + " ms", false, false);
    menu.addSeparator();

    juce::PopupMenu sync;
    // The value is a float, so a step is ticked when it lies within 0.05 ms of it. A custom value
    // such as 12.5 ticks none, and the submenu's title still shows it.
    sync.addItem (100, "0 ms (off)", true, std::abs (s) < 0.05f);
    for (int i = 1; i < 16; ++i)
        sync.addItem (100 + i, juce::String (kSyncSteps[i]) + " ms", true, std::abs (s - (float) kSyncSteps[i]) < 0.05f);
    sync.addSeparator();
    sync.addItem (90, "Nilai custom...");
    sync.addItem (91, "+1 ms");
    sync.addItem (92, "-1 ms");
    menu.addSubMenu (T ("Sync delay (samakan audio dengan video)   [") + juce::String (s, 1) + " ms]", sync, true);

    menu.addItem (93, T ("Terapkan sync delay ini ke semua channel"));
    menu.addSeparator();
    // Bus strips do not get the PDC bypass entry. The PDC master item below belongs to the whole
    // engine and looks the same from whichever strip the menu is opened.
    if (! strip.isBusStrip())
        menu.addItem (94, "Bypass PDC (channel ini latency minimum, mis. mic monitoring)", true, c.params.on (ch::pdcBypass));
    menu.addItem (95, "PDC master (kompensasi delay plugin)", true, engine.masterRack.on (ms::pdcEnabled));
    menu.addSeparator();
    menu.addItem (96, T ("Ringkasan latency semua channel..."));
    return menu;
}

// The parameter s is the delay from when the menu was built, not a fresh reading. The steps of 1
// ms, the copy to the channels and the dialog's starting text work from it, so they match what the
// menu showed even if the parameter has moved since.
void MainComponent::applyLatencyMenuResult (ChannelStrip& strip, int result, float s)
{
    auto& p = strip.channel().params;
    // Keeps the delay within 0 to 500 ms, so -1 ms at 0 stays 0 and +1 ms at 499.5 ends at 500.
    const auto setSync = [&p] (float v) { p.setClamped (ch::syncDelay, juce::jlimit (0.0f, 500.0f, v)); };

    if (result >= 100 && result <= 115)
    {
        setSync ((float) kSyncSteps[result - 100]);
        notifyChanged();
    }
    else if (result == 90)
    {
        openSyncDelayDialog (strip, s);
    }
    else if (result == 91 || result == 92)
    {
        setSync (s + (result == 91 ? 1.0f : -1.0f));
        notifyChanged();
    }
    else if (result == 93)
    {
        // Runs over the live input channels and leaves the buses alone. When the menu was opened
        // on a bus strip, that bus's delay is what the channels receive.
        for (int i = 0; i < engine.numChannels.load(); ++i)
            engine.channel (i).params.setClamped (ch::syncDelay, s);
        notifyChanged();
        setStatus ("Sync delay " + juce::String (s, 1) + T (" ms diterapkan ke semua channel"), Col::green);
    }
    else if (result == 94)
    {
        p.setClamped (ch::pdcBypass, p.on (ch::pdcBypass) ? 0.0f : 1.0f);
        notifyChanged();
    }
    else if (result == 95)
    {
        // PDC on or off is one switch in the master rack, so this branch affects the engine as a
        // whole and not just the strip.
        auto& m = engine.masterRack;
        m.setClamped (ms::pdcEnabled, m.on (ms::pdcEnabled) ? 0.0f : 1.0f);
        notifyChanged();
    }
    else if (result == 96)
    {
        openLatencyOverview();
    }
}

void MainComponent::showLatencyMenu (ChannelStrip& strip)
{
    // The lambda copies s because this local is gone by the time the menu answers.
    float s = 0.0f;
    auto menu = buildLatencyMenu (strip, s);
    showFor (*this, std::move (menu), strip, strip.latencyLabel,
             [this, s] (ChannelStrip& st, int r) { applyLatencyMenuResult (st, r, s); });
}

float MainComponent::syncDelayFromText (const juce::String& text)
{
    // The leading decimal number; "nan" and "inf" are no number here.
    const auto t = text.trimStart();
    // Keeps the text up to the first character that is not a digit, sign or point, so "12.5 ms"
    // gives 12.5. Text with no leading number gives an empty section and hence 0.
    const auto number = t.initialSectionContainingOnly ("+-0123456789.");
    const double v = number.getDoubleValue();
    // A very long run of digits can still overflow to infinity, which would otherwise be clamped
    // to 500. Ordinary numbers are clamped: "-5" becomes 0 and "900" becomes 500.
    if (! std::isfinite (v))
        return 0.0f;
    return juce::jlimit (0.0f, 500.0f, (float) v);
}

void MainComponent::openSyncDelayDialog (ChannelStrip& strip, float s)
{
    // Storing the dialog in alertWindow destroys whichever dialog was held there before. The raw
    // pointer taken just ahead of the move serves to configure the window and later to recognise
    // it.
    auto dialog = std::make_unique<juce::AlertWindow> (
        "Sync delay",
        T ("Delay channel dalam milidetik (0 - 500 ms).\nGunakan untuk menyamakan suara dengan kamera / video yang terlambat."),
        juce::MessageBoxIconType::NoIcon);
    dialog->addTextEditor ("ms", juce::String (s, 1));
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton (T ("Batal"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    auto* raw = dialog.get();
    alertWindow = std::move (dialog);

    juce::Component::SafePointer<MainComponent> self (this);
    juce::Component::SafePointer<ChannelStrip> safeStrip (&strip);
    juce::Component::SafePointer<juce::AlertWindow> safeDialog (raw);
    // The callback may come after the window, the strip or the dialog has gone, so each is checked
    // before use. The text is read while the dialog still exists, ahead of the reset below.
    raw->enterModalState (true, juce::ModalCallbackFunction::create ([self, safeStrip, safeDialog, raw] (int result)
    {
        if (self == nullptr)
            return;
        if (result == 1 && safeDialog != nullptr && self->alertWindow.get() == raw && safeStrip != nullptr)
        {
            safeStrip->channel().params.setClamped (ch::syncDelay, syncDelayFromText (raw->getTextEditorContents ("ms")));
            notifyChanged();
        }
        // The comparison matters when another dialog has taken the slot in the meantime: a late
        // callback of this one must not destroy its successor.
        if (self->alertWindow.get() == raw)
            self->alertWindow.reset();
    }));
}

void MainComponent::openLatencyOverview()
{
    auto dialog = std::make_unique<juce::AlertWindow> ("Latency per channel", juce::String(), juce::MessageBoxIconType::NoIcon);
    // Held by a shared pointer because the alert window does not take ownership of custom
    // components. The callback's copy keeps the editor alive while the dialog is on screen.
    auto editor = std::make_shared<juce::TextEditor>();
    editor->setMultiLine (true);
    editor->setReadOnly (true);
    // The report lines up its columns with spaces, so it needs a fixed-width font.
    editor->setFont (juce::Font (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain));
    editor->setSize (560, 380);
    // The figures are taken once here; the open window does not follow later changes.
    editor->setText (latencyReport(), false);
    dialog->addCustomComponent (editor.get());
    dialog->addButton (T ("Tutup"), 0);
    auto* raw = dialog.get();
    alertWindow = std::move (dialog);

    juce::Component::SafePointer<MainComponent> self (this);
    raw->enterModalState (true, juce::ModalCallbackFunction::create ([self, raw, editor] (int)
    {
        if (self != nullptr && self->alertWindow.get() == raw)
            self->alertWindow.reset();
        // The dialog does not own the editor; the last reference goes with this callback.
    }));
}

namespace
{
// The overview's columns after the channel label. The header and every row come from this one
// table, so each figure stands right-aligned under its title.
struct LatencyColumn
{
    const char* title;
    int width;
};
// The order must match the figures array in latencyReport, which pairs the two by position. A new
// column needs an entry in both, or the row loop reads past the figures.
constexpr LatencyColumn kLatencyColumns[] = { { "PLUGIN", 6 }, { "PDC", 7 }, { "SYNC", 7 }, { "TOTAL", 8 } };
constexpr int kLatencyLabelWidth = 17; // "CHANNEL" and its gap; labels are cut to 14 characters
} // namespace

juce::String MainComponent::latencyReport()
{
    const double rate = engine.sampleRate.load();
    const int device = deviceSamples (engine);
    juce::String text;
    text << "Device I/O + buffer (" << engine.blockSize.load() << " smp @ " << juce::String (rate / 1000.0, 1)
         << " kHz): " << pad6 (ms1 (device, rate)) << " ms\n";
    // The maximum compensation is one number for the engine, while the PDC column below shows the
    // delay each channel actually gets.
    text << "PDC master: " << (engine.masterRack.on (ms::pdcEnabled) ? "ON" : "OFF") << ", kompensasi maks "
         << pad6 (ms1 (engine.pdcLatency.load(), rate)) << " ms\n\n";
    text << juce::String ("CHANNEL").paddedRight (' ', kLatencyLabelWidth);
    for (const auto& column : kLatencyColumns)
        text << juce::String (column.title).paddedLeft (' ', column.width);
    text << " (ms)\n";

    // Writes one line for a channel or a bus, both of which are the same Channel type. Labels are
    // cut to 14 and padded to 17, so at least three spaces remain before the first column. The
    // bypass mark goes after the figures and so does not shift them.
    const auto row = [&] (const juce::String& label, MixerEngine::Channel& c)
    {
        const int figures[] = { c.insertLatency(), c.pdcDelay.load(), c.syncDelaySamples.load(), totalSamples (engine, c) };
        text << label.substring (0, 14).paddedRight (' ', kLatencyLabelWidth);
        for (size_t k = 0; k < std::size (kLatencyColumns); ++k)
            text << ms1 (figures[k], rate).paddedLeft (' ', kLatencyColumns[k].width);
        if (c.params.on (ch::pdcBypass))
            text << "  [PDC bypass]";
        text << "\n";
    };
    for (int i = 0; i < engine.numChannels.load(); ++i)
        row (juce::String (i + 1) + " " + engine.channel (i).name, engine.channel (i));
    for (int b = 0; b < MixerEngine::kNumBuses; ++b)
        row (MixerEngine::busName (b), engine.bus (b));
    return text;
}

// --- adding a channel ---

void MainComponent::addChannel()
{
    // Taken before the engine adds the channel, so n is both the current count and the position
    // the new channel will get. The message at the end shows n + 1.
    const int n = engine.numChannels.load();
    if (n >= MixerEngine::kMaxChannels)
    {
        setStatus ("Maksimum 32 channel.", Col::accent);
        return;
    }

    // The object waiting at position n may be a removed channel: it is not processed until it
    // is live, so it is emptied first (plug-ins out under the lock, released after it), and
    // keeps no insert, processing order, icon or preset of its former life.
    auto& c = engine.channel (n);
    for (auto& slot : c.inserts)
    {
        engine.removePlugin (slot);
        slot.pluginName = {};
        engine.setInsertType (slot, 0, true);
    }
    // Puts the twelve inserts back in natural order, 0 to 11, so an order chosen in the channel's
    // former life does not carry over.
    for (int i = 0; i < 12; ++i)
        c.insertOrder[i].store (i);
    c.icon = {};
    c.preset = {};

    if (engine.addChannel() < 0)
    {
        setStatus ("Maksimum 32 channel.", Col::accent);
        return;
    }

    // The strips are built after the engine's count has grown, since rebuildStrips reads that
    // count. Scrolling follows because it uses the strip area's width after the new layout; the
    // viewport limits the position to its right-hand end.
    rebuildStrips();
    notifyChanged();
    viewport.setViewPosition (stripArea.getWidth(), 0);
    setStatus ("CH " + juce::String (n + 1) + T (" ditambahkan - pilih input di strip."), Col::green);
}

} // namespace vx
