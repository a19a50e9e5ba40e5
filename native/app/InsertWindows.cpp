// The insert chooser (built-in effects and hosted plug-ins), the effect editor windows, the
// plug-in editor windows, the master panel's insert and preset callbacks and the effect-returns
// editor. No editor outlives what it shows: every path that replaces or removes a slot's
// plug-in first deletes that plug-in's window.
#include "app/MainComponent.h"

#include "effects/Effect.h"
#include "engine/Hooks.h"
#include "engine/Presets.h"
#include "panels/EffectEditor.h"
#include "panels/FxEditor.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
// A built-in effect's menu id is this base plus its catalogue id, so effect 12 comes back as
// 900012 and applyInsertChoice subtracts the base again.
constexpr int kBuiltInBase = 900000;
// Both scan ids lead to the same place; a menu holds one or the other. Neither may be 0, which is
// the result of a menu dismissed without a choice.
constexpr int kScanFirst = 1, kScan = -2;

// The menu offers catalogue ids from 8 up, so 900008 is the first id accepted and 900007 is
// refused. The upper bound is exclusive.
bool isBuiltInChoice (int result) { return result >= kBuiltInBase + 8 && result < kBuiltInBase + kNumFxTypes; }

// Finds a row by its id, not by its position in the catalogue. An unknown id gives the first row,
// so callers get a valid reference as long as the catalogue is not empty.
const FxDef& catalogueRow (int type)
{
    for (auto& row : fxCatalog())
        if (row.id == type)
            return row;
    return fxCatalog().front();
}

// The close callback of a window kept in one of the editor maps. It erases the entry only while
// that entry still holds this very window: a close posted by a window that has been deleted
// since must not take its successor along (which may even live at the same address).
template <typename Map>
std::function<void()> closerOf (MainComponent& owner, Map MainComponent::*map, typename Map::key_type key,
                                std::shared_ptr<juce::Component::SafePointer<juce::Component>> window)
{
    // The window is held through a shared pointer to a SafePointer because a closer may have to
    // exist before its window does: openEffectEditor fills the pointer in afterwards. Until then
    // it is null and the closer does nothing.
    return [safe = juce::Component::SafePointer<MainComponent> (&owner), map, key, window]
    {
        if (safe == nullptr)
            return;
        // The pointer to member lets the same closer serve both the effect map and the plug-in
        // map, whose key types differ.
        auto& windows = safe.getComponent()->*map;
        auto it = windows.find (key);
        // If window A was deleted and B now stands under the same key, A's late close finds its
        // SafePointer null and leaves B alone. Comparing addresses alone would not be enough.
        if (it != windows.end() && *window != nullptr && it->second.get() == window->getComponent())
            windows.erase (it);
    };
}
} // namespace

// The plug-in ids in this menu index `types`, so the caller has to resolve the result against the
// same array in the same order.
juce::PopupMenu MainComponent::buildInsertChooser (const juce::Array<juce::PluginDescription>& types)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("VELMO BUILT-IN");
    juce::StringArray categories;
    // The first pass collects the categories in the order they first appear, compared with case;
    // the second fills one submenu for each. A category therefore needs at least one row from id 8
    // up to be shown.
    for (auto& row : fxCatalog())
        if (row.id >= 8)
            categories.addIfNotAlreadyThere (row.category, false);
    for (auto& category : categories)
    {
        juce::PopupMenu sub;
        for (auto& row : fxCatalog())
            if (row.id >= 8 && category == row.category)
                sub.addItem (kBuiltInBase + row.id, row.name);
        menu.addSubMenu (T (category.toRawUTF8()), sub);
    }
    menu.addSeparator();
    // With no known plug-in the menu ends here, with an offer to scan in place of the plug-in
    // section.
    if (types.isEmpty())
    {
        menu.addItem (kScanFirst, T ("VST3 / AU: belum ada plugin - scan dulu..."));
        return menu;
    }
    menu.addSectionHeader ("VST3 / AU");
    juce::KnownPluginList::addToMenu (menu, types, juce::KnownPluginList::sortByManufacturer);
    menu.addSeparator();
    menu.addItem (kScan, T ("Scan plugin..."));
    return menu;
}

// Returns at once; the choice arrives later through the menu's callback. The slot is captured by
// reference, so it must stay in place while the menu is open. If this component is gone by then,
// nothing is applied and `done` is not called.
void MainComponent::choosePlugin (MixerEngine::InsertSlot& slot, std::function<void()> done)
{
    // The menu keeps its own copy, so its ids stay paired with the list they index.
    auto types = pluginHost.knownList.getTypes();
    juce::Component::SafePointer<MainComponent> safe (this);
    buildInsertChooser (types).showMenuAsync (juce::PopupMenu::Options(),
                                              [safe, &slot, done = std::move (done), types] (int result)
                                              {
                                                  if (safe != nullptr)
                                                      safe->applyInsertChoice (slot, result, types, done);
                                              });
}

// Sorts the menu result into four cases: dismissed, scan, built-in effect or plug-in. `done` runs
// in each, but for a plug-in that starts loading it runs only from the load's callback, while this
// component still exists.
void MainComponent::applyInsertChoice (MixerEngine::InsertSlot& slot, int result,
                                       const juce::Array<juce::PluginDescription>& types, std::function<void()> done)
{
    // Captures `done` by reference, so it is only for use before this method returns. The load
    // callback below takes its own copy.
    auto finish = [&done] { if (done) done(); };
    if (result == 0)
        return finish();
    if (result == kScanFirst || result == kScan)
    {
        openSettings (3);
        return finish();
    }
    if (isBuiltInChoice (result))
    {
        const int type = result - kBuiltInBase;
        // The hosted plug-in and its window go before the slot gets its new type. `finish` then
        // lets the caller rebuild its view before the editor opens.
        releaseSlotPlugin (slot);
        engine.setInsertType (slot, type, true);
        notifyChanged();
        finish();
        openEffectEditor (slot, catalogueRow (type).name);
        return;
    }

    // JUCE numbers its plug-in items far above the built-in ones: everything else is a plug-in.
    const int index = juce::KnownPluginList::getIndexChosenByMenu (types, result);
    // JUCE gives -1 for an id that matches no entry of the list; such a result leaves the slot as
    // it was.
    if (! juce::isPositiveAndBelow (index, types.size()))
        return finish();
    const auto description = types.getReference (index);
    // The old plug-in stays in the slot until the new one is in; its window goes now and again
    // when the load replaced it, in case it was opened meanwhile.
    auto* previous = slot.plugin.get();
    // From here on `previous` serves only as a map key. The callback may run after that plug-in
    // was destroyed, so it must not be dereferenced there.
    if (previous != nullptr)
        pluginWindows.erase (previous);
    setStatus (T ("Memuat ") + description.name + "...", Col::accent);
    juce::Component::SafePointer<MainComponent> safe (this);
    pluginHost.loadInto (engine, slot, description, nullptr,
                         [safe, &slot, name = description.name, done, previous] (const juce::String& error)
                         {
                             if (safe == nullptr)
                                 return;
                             // Only a successful load closes the old plug-in's window a second
                             // time; after an error a window opened meanwhile stays.
                             if (error.isEmpty() && previous != nullptr)
                                 safe->pluginWindows.erase (previous);
                             if (error.isNotEmpty())
                                 safe->setStatus (T ("Gagal memuat ") + name + ": " + error, Col::red);
                             else
                                 safe->setStatus (name + T (" dimuat."), Col::green);
                             notifyChanged();
                             if (done)
                                 done();
                             // `done` is the caller's code, so the pointer is tested once more
                             // before the new plug-in's editor opens.
                             if (error.isEmpty() && safe != nullptr)
                                 safe->editPlugin (slot, name);
                         });
}

// Keeps at most one window per slot, keyed by the slot's address. An open one is brought to the
// front if it still fits the slot's type, otherwise it is replaced.
void MainComponent::openEffectEditor (MixerEngine::InsertSlot& slot, const juce::String& where)
{
    if (auto it = effectWindows.find (&slot); it != effectWindows.end())
    {
        auto* editor = dynamic_cast<EffectEditor*> (it->second->getContentComponent());
        // If the window was built for type 9 and the slot now holds type 12, the editor no longer
        // fits and the entry is erased.
        if (editor != nullptr && editor->builtForType() == slot.type.load())
        {
            it->second->toFront (true);
            return;
        }
        effectWindows.erase (it); // stale: built for another effect
    }
    // This test comes after the stale window is removed: a slot that went from type 9 to 0 loses
    // its old window and gets no new one.
    if (slot.type.load() < 8)
        return;

    const auto title = juce::String (catalogueRow (slot.type.load()).name) + " - " + where;
    auto shown = std::make_shared<juce::Component::SafePointer<juce::Component>>();
    auto window = std::make_unique<ToolWindow> (title, new EffectEditor (engine, slot, where),
                                                closerOf (*this, &MainComponent::effectWindows, &slot, shown), false);
    *shown = window.get();
    effectWindows[&slot] = std::move (window);
}

// Windows are keyed by the plug-in, not by the slot, so a replaced plug-in never brings up its
// predecessor's window. An empty slot does nothing.
void MainComponent::editPlugin (MixerEngine::InsertSlot& slot, const juce::String& title)
{
    auto* plugin = slot.plugin.get();
    if (plugin == nullptr)
        return;
    if (auto it = pluginWindows.find (plugin); it != pluginWindows.end())
    {
        it->second->toFront (true);
        return;
    }
    // JUCE returns null for a plug-in without an editor of its own; the generic one then shows its
    // parameters.
    juce::AudioProcessorEditor* editor = plugin->createEditorIfNeeded();
    if (editor == nullptr)
        editor = new juce::GenericAudioProcessorEditor (*plugin);
    auto window = std::make_unique<PluginWindow> (title, editor);
    auto shown = std::make_shared<juce::Component::SafePointer<juce::Component>> (window.get());
    window->onClose = closerOf (*this, &MainComponent::pluginWindows, plugin, shown);
    pluginWindows[plugin] = std::move (window);
}

// Works in three steps: delete the window, take the plug-in out of the slot under the engine lock,
// destroy it outside the lock. An editor must not outlive its processor, so the window has to go
// first.
void MainComponent::releaseSlotPlugin (MixerEngine::InsertSlot& slot)
{
    if (slot.plugin != nullptr)
        pluginWindows.erase (slot.plugin.get());

    std::unique_ptr<juce::AudioPluginInstance> old;
    {
        // A spin lock keeps its waiters busy, so only the swap and the small resets happen under
        // it.
        const juce::SpinLock::ScopedLockType sl (engine.lock);
        std::swap (old, slot.plugin);
        slot.pluginName = {};
        // Only type 7 is put back to 0; another type stays as it is.
        if (slot.type.load() == 7)
            slot.type = 0;
    }
    if (old != nullptr)
    {
        // The slot no longer refers to the plug-in here, so its shut-down can take its time
        // without holding the engine lock.
        old->releaseResources();
        old.reset();
    }
}

void MainComponent::applyMasterPresetChoice (int index)
{
    // The preset replaces both master inserts: their windows go first.
    for (auto& slot : engine.masterInserts)
    {
        if (slot.plugin != nullptr)
            pluginWindows.erase (slot.plugin.get());
        effectWindows.erase (&slot);
    }
    // When the preset is not applied, the session and the panel keep their state, though the
    // windows are already closed. The index is used on the preset list only after success.
    if (! applyMasterPreset (engine, index))
        return;
    const auto& preset = masterPresets()[(size_t) index];
    session.masterPreset = preset.name;
    masterPanel->sync();
    masterPanel->build();
    masterPanel->setPresetName (preset.name);
    notifyChanged();
    setStatus ("Preset master \"" + juce::String (preset.name) + "\": " + T (preset.description)
                   + "  (-16 LUFS / -1 dBTP)",
               Col::green);
}

void MainComponent::wireMasterInserts()
{
    auto& panel = *masterPanel;
    panel.onChoosePlugin = [this] (int i)
    {
        // The chooser can finish long after this call, so the callback checks both this component
        // and the panel again before rebuilding.
        choosePlugin (engine.masterInserts[i], [safe = juce::Component::SafePointer<MainComponent> (this)]
                      {
                          if (safe != nullptr && safe->masterPanel != nullptr)
                              safe->masterPanel->build();
                      });
    };
    panel.onEditPlugin = [this] (int i)
    {
        auto& slot = engine.masterInserts[i];
        editPlugin (slot, "MASTER - " + slot.pluginName);
    };
    panel.onReleasePlugin = [this] (int i) { releaseSlotPlugin (engine.masterInserts[i]); };
    panel.onEditEffect = [this] (int i) { openEffectEditor (engine.masterInserts[i], "MASTER"); };
    panel.onMasterPreset = [this] (int i) { applyMasterPresetChoice (i); };
}

// The callbacks act on the strip handed to them, not on a captured one, and look up its channel
// and insert slot at each call.
void MainComponent::wireStripInserts (ChannelStrip& strip)
{
    strip.onChoosePlugin = [this] (ChannelStrip& s, int i)
    {
        // The strip may have been rebuilt away before the chooser is over.
        choosePlugin (s.channel().inserts[i], [safe = juce::Component::SafePointer<ChannelStrip> (&s)]
                      {
                          if (safe != nullptr)
                              safe->buildTab();
                      });
    };
    strip.onEditPlugin = [this] (ChannelStrip& s, int i)
    {
        auto& slot = s.channel().inserts[i];
        editPlugin (slot, s.channel().name + " - " + slot.pluginName);
    };
    strip.onEditEffect = [this] (ChannelStrip& s, int i)
    {
        // The index counts from 0 and the title from 1: the strip at index 0 named Vox gives "CH 1
        // Vox". A bus strip uses the bus name alone.
        const auto where = s.isBusStrip() ? MixerEngine::busName (s.busKind)
                                          : "CH " + juce::String (s.index + 1) + " " + s.channel().name;
        openEffectEditor (s.channel().inserts[i], where);
    };
}

void MainComponent::openFx()
{
    if (fxDialog != nullptr)
    {
        fxDialog->toFront (true);
        return;
    }
    juce::DialogWindow::LaunchOptions options;
    // The dialog owns the editor and deletes it along with itself.
    options.content.setOwned (new FxEditor (engine));
    options.dialogTitle = "FX PLUGINS - REVERB / DELAY / HARMONISER / CHORUS";
    options.dialogBackgroundColour = Col::panel;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    fxDialog = options.launchAsync();
    // The dialog would grow its content past the editor's own size.
    if (fxDialog != nullptr)
        fxDialog->setContentComponentSize (FxEditor::kWidth, FxEditor::kHeight);
}

} // namespace vx
