// The menu bar's four menus, rebuilt each time one opens, the commands behind their ids, and the
// keyboard: key bindings first, then the command shortcuts, then the pad keys.
#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "panels/PanelText.h"
#include "session/Prefs.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
// Keeps template ids within 300..389. The menu builder and the selection handler both rely on this
// range, so files past the ninetieth get no menu item.
constexpr int kMaxTemplates = 90;

// This system's shortcut key is Ctrl, whatever the text table says.
juce::String shortcutText (const char* source)
{
    // The replacement runs on what T returns, so the source text handed to T keeps its "Cmd"
    // spelling: "(Cmd+R)" is shown as "(Ctrl+R)".
    return T (source).replace ("Cmd", "Ctrl");
}

// Called once to build the submenu and again when an item is chosen, because a template's menu id
// carries only its position in this list. The search does not go into subfolders.
juce::Array<juce::File> templateFiles()
{
    auto files = Prefs::userDir ("Templates").findChildFiles (juce::File::findFiles, false, "*.vxtemplate");
    // The array clips the range to what it holds: with 120 files the last 30 go, and with 5 files
    // nothing is removed.
    files.removeRange (kMaxTemplates, files.size());
    return files;
}

// A simulated click of a top-bar button, posted: its own toggling and action run afterwards.
void clickLater (juce::Button& b)
{
    // Going through the button itself flips a toggle button before its handler runs; calling
    // onClick directly would leave the toggle state behind.
    b.triggerClick();
}
} // namespace

juce::StringArray MainComponent::getMenuBarNames()
{
    // The position of each name is the index that getMenuForIndex switches on, so a menu added or
    // moved here must be added or moved there too.
    return { "File", "Edit", "Setup", "Help" };
}

// Ticks, enabled states and counts are read from the session, engine and buttons as the menu is
// built, so nothing has to be kept up to date while it is closed. Each id must match a case in
// menuItemSelected and must not be 0, which JUCE reserves for a menu dismissed without a choice.
juce::PopupMenu MainComponent::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    const auto& m = engine.masterRack;
    switch (index)
    {
        case 0:
        {
            menu.addItem (1, T ("Scene Baru..."));
            menu.addItem (2, langText ("Simpan Preset  (Ctrl+S)", "Save Preset  (Ctrl+S)"));
            menu.addSeparator();
            menu.addItem (3, "Import Scene...");
            menu.addItem (4, "Export Scene...");
            menu.addSeparator();
            menu.addItem (200, langText ("Duplikat Scene", "Duplicate Scene"));
            menu.addItem (201, langText ("Simpan Scene sebagai Template...", "Save Scene as Template..."));
            juce::PopupMenu templates;
            const auto files = templateFiles();
            for (int i = 0; i < files.size(); ++i)
                templates.addItem (300 + i, files[i].getFileNameWithoutExtension());
            // With no templates the submenu stays visible but greyed out.
            menu.addSubMenu (langText ("Scene baru dari Template", "New Scene from Template"), templates, ! files.isEmpty());
            menu.addItem (202, langText ("Impor scene dari file proyek lain...", "Import scenes from another project file..."));
            menu.addSeparator();
            // A non-null writer is taken to mean that a recording is running. Both texts share id
            // 5, since toggleRecord serves for starting and stopping.
            menu.addItem (5, engine.recorderWriter.load() != nullptr ? shortcutText ("Stop Rekam  (Cmd+R)")
                                                                     : shortcutText ("Rekam WAV  (Cmd+R)"));
            menu.addItem (6, T ("Buka Folder Rekaman"));
            break;
        }
        case 1:
            menu.addItem (7, "Undo  (Ctrl+Z)", ! session.undo.isEmpty());
            menu.addItem (8, "Redo  (Shift+Ctrl+Z)", ! session.redo.isEmpty());
            menu.addSeparator();
            menu.addItem (9, T ("Tambah Channel"));
            break;
        case 2:
        {
            size_t count = 0;
            {
                // The MIDI thread adds and erases bindings under this lock, so the size is read
                // under it too. The inner block releases it before the items are built.
                const juce::ScopedLock sl (midiLock);
                count = bindings.size();
            }
            menu.addItem (10, shortcutText ("Soundcard & Driver...  (Cmd+,)"));
            // Choosing this item clicks btnFx, so the item takes its enabled state from that
            // button; Sample Pads does the same with btnPads.
            menu.addItem (11, "FX Plugins...", btnFx.isEnabled());
            menu.addItem (15, T ("Plugin VST3 / AU (scan)..."));
            menu.addItem (16, T ("Audio Aplikasi & Driver Virtual..."));
            menu.addItem (17, "Sample Pads", btnPads.isEnabled(), padsShown);
            menu.addSeparator();
            menu.addItem (18, "MIDI Learn", true, btnMidi.getToggleState());
            menu.addItem (20, T ("Aktifkan semua MIDI input"));
            menu.addItem (19, T ("Hapus semua mapping MIDI (") + juce::String ((int) count) + ")", count > 0);
            menu.addSeparator();
            menu.addItem (13, "ON AIR", true, m.on (ms::onAir));
            menu.addItem (12, "PANIC", true, engine.panic.load());
            menu.addSeparator();
            menu.addItem (203, "Player & Retrospective Record...");
            menu.addItem (204, "Web Remote...");
            menu.addItem (205, langText ("Diagnostik audio / Multi-core...", "Audio diagnostics / Multi-core..."));
            menu.addItem (207, "Bluetooth MIDI...", false); // no pairing dialog on this system
            juce::PopupMenu panLaw;
            const char* const laws[] = { "0 dB (tengah tidak turun)", "-3 dB (constant power, default)", "-4.5 dB",
                                         "-6 dB (linear)" };
            // The id is 190 plus the stored pan law value, so the ticked item is the one whose
            // index equals that value: a value of 1 ticks the "-3 dB" entry, which has id 191.
            for (int k = 0; k < 4; ++k)
                panLaw.addItem (190 + k, T (laws[k]), true, m.whole (ms::panLaw) == k);
            menu.addSubMenu (langText ("Pan Law (pan mono + Stereo Pan)", "Pan Law (mono pan + Stereo Pan)"), panLaw);
            menu.addItem (206, langText ("Preferensi (bahasa, tema, nama I/O)...", "Preferences (language, theme, I/O names)..."));
            break;
        }
        case 3: menu.addItem (14, T ("Tentang Velmo Digital Vorid")); break;
        default: break;
    }
    return menu;
}

// Commands that belong to a top-bar button are sent as clicks on it, so its toggle state and its
// action stay together; the others call their method directly. Template ids are not listed as
// cases and are resolved in the default branch.
void MainComponent::menuItemSelected (int id, int)
{
    switch (id)
    {
        case 1: newScene(); break;
        case 2: clickLater (btnSavePreset); break;
        case 3: importScene(); break;
        case 4: exportScene(); break;
        case 5: toggleRecord(); break;
        case 6: recordingsFolder().revealToUser(); break;
        case 7: doUndo(); break;
        case 8: doRedo(); break;
        case 9: addChannel(); break;
        case 10: openSettings (0); break;
        case 11: clickLater (btnFx); break;
        case 12: clickLater (btnPanic); break;
        case 13: clickLater (btnOnAir); break;
        case 14: showAbout(); break;
        case 15: openSettings (3); break;
        case 16: openSettings (2); break;
        case 17: clickLater (btnPads); break;
        case 18: clickLater (btnMidi); break;
        case 19:
            {
                // The lock covers the clearing alone. The notification and the status text follow
                // once it is free, so the MIDI thread does not wait for them.
                const juce::ScopedLock sl (midiLock);
                bindings.clear(); // a pending learn stays
            }
            notifyChanged();
            setStatus (T ("Semua mapping MIDI dihapus."), Col::green);
            break;
        case 20:
            enableMidiInputs();
            // Counts every input device present, including those that were enabled before.
            setStatus ("MIDI input diaktifkan: " + juce::String (juce::MidiInput::getAvailableDevices().size()) + " device.",
                       Col::cyan);
            break;
        case 200: duplicateScene(); break;
        case 201:
            // The current scene's name is offered as the starting text, or an empty one when there
            // are no scenes. The template is written from the callback, once a name is given.
            askUser (langText ("Simpan template", "Save template"), langText ("Nama template:", "Template name:"),
                     session.scenes.isEmpty() ? juce::String() : session.scenes[session.sceneIndex]["name"].toString(),
                     [this] (const juce::String& name) { writeTemplate (name); });
            break;
        case 202:
            chooseFile (langText ("Impor scene dari file proyek", "Import scenes from a project file"),
                        juce::File::getSpecialLocation (juce::File::userDocumentsDirectory), "*.json;*.vxtemplate", false,
                        [this] (const juce::File& f) { importScenesFrom (f); });
            break;
        case 203: openTool (0); break;
        case 204: openTool (2); break;
        case 205: openTool (1); break;
        case 206: openTool (3); break;
        case 190:
        case 191:
        case 192:
        case 193:
        {
            // Indexed by id - 190, the same number that is stored, so the order must match the
            // `laws` list in the menu: id 192 stores 2 and reports "-4.5 dB".
            static const char* const names[] = { "0 dB", "-3 dB", "-4.5 dB", "-6 dB" };
            engine.masterRack.setClamped (ms::panLaw, (float) (id - 190));
            notifyChanged();
            setStatus (juce::String ("Pan law: ") + names[id - 190], Col::cyan);
            break;
        }
        default:
            if (id >= 300 && id < 300 + kMaxTemplates)
            {
                const auto files = templateFiles(); // read again: the file may have gone
                // The list may be shorter than when the menu opened, so the position is checked
                // against the fresh one: id 304 needs at least five files, otherwise nothing
                // happens.
                if (id - 300 < files.size())
                    newFromTemplate (files[id - 300]);
            }
            break;
    }
}

// Puts an independent copy right after the current scene and makes the copy current. Does nothing
// when there are no scenes.
void MainComponent::duplicateScene()
{
    if (session.scenes.isEmpty())
        return;
    // Has to run before the copy is taken, so that whatever it stores in the scene list is part of
    // the duplicate.
    session.storeScene();
    // Brings an index outside the list back to a valid scene: with 3 scenes, an index of 5 becomes
    // 2.
    const int current = juce::jlimit (0, session.scenes.size() - 1, session.sceneIndex);
    // A reference into the array, good only until the insert below, which may move the elements.
    const auto& original = session.scenes.getReference (current);
    auto* copy = new juce::DynamicObject();
    copy->setProperty ("name", original["name"].toString() + langText (" (salinan)", " (copy)"));
    // A juce::var that holds an object shares it when copied. Writing it to JSON text and parsing
    // that gives the new scene its own data; otherwise a change to one scene's snap would show in
    // both.
    copy->setProperty ("snap", juce::JSON::parse (juce::JSON::toString (original["snap"])));
    // The var takes over ownership of `copy` by reference counting. With scene 1 of 0..2 current,
    // the copy lands at 2 and the old scene 2 moves to 3.
    session.scenes.insert (current + 1, juce::var (copy));
    session.sceneIndex = current + 1;
    dirty = true;
    refreshScenes();
    setStatus (langText ("Scene diduplikat.", "Scene duplicated."), Col::green);
}

// The replacement looks for the exact phrase, so a translation that words the back ends
// differently is shown as it stands.
void MainComponent::showAbout()
{
    // The engine line names this system's audio back ends.
    const auto text = T (kAboutEngineLine).replace ("CoreAudio / ASIO / WASAPI", "ALSA / JACK")
                      + T ("VU 0 VU = -18 dBFS RMS. Knob: drag memutar. Fader: double-click angka untuk ketik dB.");
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::NoIcon, "Velmo Digital Vorid 2.0 (JUCE)", text);
}

// Returning true ends the handling of the key; false lets JUCE offer it to the parent component.
bool MainComponent::keyPressed (const juce::KeyPress& key)
{
    // 1. A bound key fires instead of any shortcut of the same key.
    if (handleKeyBinding (key))
        return true;

    // 2. Command shortcuts.
    const auto mods = key.getModifiers();
    // On Linux JUCE's command modifier is the Ctrl key, in line with the menu texts.
    if (mods.isCommandDown())
    {
        // Some key presses carry no text character, so the key code stands in. Lower-casing lets
        // one case serve both forms: a key code of 'Z' matches 'z', and Shift is then read from
        // the modifiers to tell redo from undo.
        const auto c = juce::CharacterFunctions::toLowerCase (key.getTextCharacter() != 0 ? key.getTextCharacter()
                                                                                          : (juce::juce_wchar) key.getKeyCode());
        switch (c)
        {
            case ',': openSettings (0); return true;
            case 'r': toggleRecord(); return true;
            case 's': clickLater (btnSavePreset); return true;
            case 'z': mods.isShiftDown() ? doRedo() : doUndo(); return true;
            default: break;
        }
    }

    // 3. Ctrl-P, and the pad keys while the pads are in sight.
    return padKeyPressed (key);
}

} // namespace vx
