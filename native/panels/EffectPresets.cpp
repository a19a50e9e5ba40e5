/*
 * Keeps effect presets on disk and connects them to the editor's preset box. Saving runs from
 * askSavePreset through a modal dialog, which answers later, to writePreset; that cleans the name,
 * writes the text made by toText and rebuilds the box. Loading goes the other way: the box's text
 * becomes a file name again, and apply copies the file's numbers into the slot before the controls
 * are synced. The file name without its extension is the link between the two, so box entries and
 * files have to keep matching.
 */
#include "panels/EffectPresets.h"

#include "engine/Hooks.h"
#include "panels/EffectEditor.h"
#include "panels/PanelText.h"
#include "session/AtomicFile.h"
#include "session/JsonInput.h"
#include "session/Prefs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace vx
{

namespace
{
// Preset names stay small files: anything near this is not a preset.
constexpr std::size_t kMaxPresetBytes = 64 * 1024;
} // namespace

juce::File EffectPresets::folder (const FxDef& row)
{
    return Prefs::userDir ("FX Presets").getChildFile (row.key);
}

juce::Array<juce::File> EffectPresets::list (const juce::File& folder)
{
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");
    // juce::File orders by full path the way the file system compares names.
    std::sort (files.begin(), files.end());
    return files;
}

juce::String EffectPresets::legalName (const juce::String& typed)
{
    // The second trim is needed because removing characters can bare a space: "? Warm" loses its
    // "?" and would otherwise become " Warm".
    return juce::File::createLegalFileName (typed.trim()).trim();
}

juce::String EffectPresets::toText (const juce::String& key, const MixerEngine::InsertSlot& slot)
{
    juce::Array<juce::var> params;
    for (const auto& p : slot.params)
        params.add ((double) p.load());
    // The juce::var made below holds a counted reference to this object and frees it, so there is
    // no delete here.
    auto* object = new juce::DynamicObject();
    object->setProperty ("effect", key);
    object->setProperty ("params", params);
    // Line ends are first reduced to "\n", so a "\r\n" already in the text does not turn into
    // "\r\r\n".
    const auto text = juce::JSON::toString (juce::var (object), false);
    return text.replace ("\r\n", "\n").replace ("\n", "\r\n");
}

bool EffectPresets::apply (const juce::File& file, MixerEngine::InsertSlot& slot)
{
    juce::var parsed;
    // The reader returns an error text, so an empty result means success.
    if (readJsonFileBounded (file, parsed, kMaxPresetBytes).isNotEmpty())
        return false;
    const auto* object = parsed.getDynamicObject();
    const auto* params = object != nullptr ? object->getProperty ("params").getArray() : nullptr;
    if (params == nullptr)
        return false;
    // A longer array is cut and a shorter one is accepted: with five numbers, parameters 0 to 4
    // are set and the rest keep their values. An empty array changes nothing and still counts as
    // success.
    const int count = juce::jmin (params->size(), kFxSlotParams);
    for (int i = 0; i < count; ++i)
    {
        const auto& v = params->getReference (i);
        if (! (v.isDouble() || v.isInt() || v.isInt64()))
            continue;
        const double d = v;
        // setParam keeps the stored value for a non-finite one; a finite double beyond the
        // float range is limited first, as a float cannot hold it.
        if (std::isfinite (d))
            slot.setParam (i, (float) juce::jlimit ((double) -FLT_MAX, (double) FLT_MAX, d));
    }
    return true;
}

//==============================================================================
juce::File EffectEditor::presetDir() const
{
    return EffectPresets::folder (row);
}

void EffectEditor::refreshPresets()
{
    presetBox.clear (juce::dontSendNotification);
    const auto files = EffectPresets::list (presetDir());
    // Item ids start at 1, because a juce::ComboBox uses id 0 for "nothing selected".
    for (int i = 0; i < files.size(); ++i)
        presetBox.addItem (files[i].getFileNameWithoutExtension(), i + 1);
    presetBox.setTextWhenNothingSelected (files.isEmpty() ? langText ("(belum ada)", "(none yet)")
                                                          : langText ("pilih preset...", "choose preset..."));
}

void EffectEditor::askSavePreset()
{
    auto* dialog = new juce::AlertWindow (langText ("Simpan preset efek", "Save effect preset"),
                                          langText ("Nama preset:", "Preset name:"), juce::MessageBoxIconType::NoIcon,
                                          this);
    // A text that begins with "(", as the prompt for an empty list does, is not offered as a name;
    // the field then opens blank.
    auto shown = presetBox.getText();
    if (shown.startsWithChar ('('))
        shown = {};
    dialog->addTextEditor ("name", shown, {});
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton (langText ("Batal", "Cancel"), 0, juce::KeyPress (juce::KeyPress::escapeKey));

    // The dialog is answered after this method has returned, and the editor may be gone by then;
    // the safe pointer turns null in that case and the answer is dropped.
    juce::Component::SafePointer<EffectEditor> editor (this);
    dialog->enterModalState (true, juce::ModalCallbackFunction::create ([editor, dialog] (int result) {
                                 // Runs before the dialog deletes itself.
                                 if (editor != nullptr && result == 1)
                                     editor->writePreset (dialog->getTextEditorContents ("name"));
                             }),
                             true);
}

void EffectEditor::writePreset (const juce::String& typedName)
{
    const auto name = EffectPresets::legalName (typedName);
    if (name.isEmpty())
        return;
    const auto folder = presetDir();
    folder.createDirectory();
    // A failed write is not reported: the list just does not show the preset.
    writeFileAtomically (folder.getChildFile (name + ".json"), EffectPresets::toText (row.key, slot), 0644);
    // The rebuild clears the selection, so the new entry is looked up afterwards, by the cleaned
    // name, since that is what the file is called. It is selected without a change message.
    refreshPresets();
    for (int i = 0; i < presetBox.getNumItems(); ++i)
        if (presetBox.getItemText (i) == name)
            presetBox.setSelectedItemIndex (i, juce::dontSendNotification);
}

void EffectEditor::loadPreset()
{
    // A missing or damaged file changes nothing, but the controls and the project still hear of it.
    EffectPresets::apply (presetDir().getChildFile (presetBox.getText() + ".json"), slot);
    syncControls();
    notifyChanged();
}

} // namespace vx
