// Scenes from the main window's side: recalling one and bringing every panel up to date, the
// scene box with its changed marker, new, saved, imported and exported scenes, templates, undo
// and redo, and the file dialog and alert windows these operations ask through.
#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "panels/PanelText.h"
#include "session/JsonInput.h"
#include "session/Prefs.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

namespace
{
const juce::String quote ("\"");

juce::File documentsFolder() { return juce::File::getSpecialLocation (juce::File::userDocumentsDirectory); }

// Builds the shape that a scene has in the session's list and in a template file: an object with
// "name" and "snap". The import functions and recallScene read the same two keys.
juce::var sceneObject (const juce::String& name, const juce::var& snap)
{
    // The returned var holds a counted reference to this object, so the plain new needs no
    // matching delete.
    auto* o = new juce::DynamicObject();
    o->setProperty ("name", name);
    o->setProperty ("snap", snap);
    return juce::var (o);
}

// An outside file's JSON object, or void with the reason (the reader's, or that the top of the
// file is no object: an array reads as a var that has no object).
juce::var readObject (const juce::File& file, juce::String& error)
{
    juce::var value;
    error = readJsonFileBounded (file, value);
    if (error.isEmpty() && value.getDynamicObject() == nullptr)
        error = "no JSON object at the top of the file";
    // A void var answers any key with void, so callers may look up "snap" or "scenes" in the
    // result before they test the error.
    return error.isEmpty() ? value : juce::var();
}

// Undo takes the top of `from` (the undo stack) as the state in force and keeps the one it
// replaces on `to`; redo is the same with the stacks swapped.
bool stepHistory (Session& session, juce::StringArray& from, juce::StringArray& to)
{
    // False means the session was not touched, and doUndo and doRedo then refresh nothing.
    if (from.isEmpty())
        return false;
    // The current state is pushed before it is overwritten. With undo [A, B] and current C, an
    // undo leaves undo [A], current B and redo [C]; a redo then brings C back.
    to.add (session.current);
    session.current = from[from.size() - 1];
    from.remove (from.size() - 1);
    session.restore (session.current);
    return true;
}

void showHistoryStep (MainComponent& m, const char* what)
{
    // The strips are rebuilt first because resync walks the strip lists and must reach the new
    // ones.
    m.rebuildStrips();
    m.resync();
    m.setStatus (what, Col::green);
}

juce::String withReason (const juce::String& text, const juce::String& reason)
{
    return reason.isEmpty() ? text : text + " (" + reason + ")";
}
} // namespace

// Brings the existing panels in line with the session without rebuilding them; callers that need
// other strips or tab contents do that themselves. The master panel may not exist yet, hence the
// null test.
void MainComponent::resync()
{
    for (auto* list : { &strips, &busStrips })
        for (auto* strip : *list)
            strip->sync();
    if (masterPanel != nullptr)
        masterPanel->sync();
    refreshTopBar();
    refreshScenes();
}

void MainComponent::recallScene (int index)
{
    // Refuses a negative index and one equal to the number of scenes, before any window is closed.
    if (! juce::isPositiveAndBelow (index, session.scenes.size()))
        return;
    // Effect windows go before the snapshot is applied, so that none stays open over inserts the
    // recall may change.
    effectWindows.clear();
    const auto scene = session.scenes[index];
    const int skipped = session.recall (scene["snap"]);
    // Must be set before resync, whose refreshScenes selects the box entry from this index.
    session.sceneIndex = index;
    resync();
    notifyChanged();
    for (auto* list : { &strips, &busStrips })
        for (auto* strip : *list)
            strip->buildTab();
    if (masterPanel != nullptr)
        masterPanel->build();

    auto text = "Scene " + quote + scene["name"].toString() + T ("\" dipanggil");
    if (skipped != 0)
        text << " - " << skipped << T (" channel SAFE tidak diubah");
    setStatus (text, Col::green);
}

void MainComponent::stepScene (int delta)
{
    const int count = session.scenes.size();
    // The test for an empty list also keeps the modulo from dividing by zero. In C++ a negative
    // left side gives a negative remainder, so count is added before the second modulo: with 3
    // scenes, index 0 and delta -1, (-1 + 3) % 3 gives 2, the last scene.
    if (count > 0)
        recallScene (((session.sceneIndex + delta) % count + count) % count);
}

void MainComponent::refreshScenes()
{
    // The box is refilled without notifications, so that showing the list is not taken for the
    // user choosing a scene.
    sceneBox.clear (juce::dontSendNotification);
    for (int i = 0; i < session.scenes.size(); ++i)
        sceneBox.addItem (juce::String (i + 1) + ". " + session.scenes[i]["name"].toString(), i + 1);
    // Item ids are the index plus one because a combo box reserves id 0 for "nothing selected".
    sceneBox.setSelectedId (session.sceneIndex + 1, juce::dontSendNotification);

    const bool changed = session.sceneDirty();
    const juce::String caption = changed ? "SAVE PRESET *" : "SAVE PRESET";
    if (btnSavePreset.getButtonText() != caption)
        btnSavePreset.setButtonText (caption);
    btnSavePreset.setColour (juce::TextButton::textColourOffId, changed ? Col::accent : Col::muted);
}

void MainComponent::savePreset()
{
    // Stored before refreshScenes, which asks the session again whether the scene differs and sets
    // the button's caption and colour by the answer.
    session.storeScene();
    dirty = true;
    refreshScenes();
    setStatus ("Preset " + quote + session.scenes[session.sceneIndex]["name"].toString() + T ("\" disimpan."),
               Col::green);
}

void MainComponent::newScene()
{
    // The suggested name counts on from the list, so with 4 scenes it is "Scene 5". Capturing
    // plain this is enough, as askUser runs the callback only while the component still exists.
    askUser (T ("Scene baru"), T ("Nama scene:"), "Scene " + juce::String (session.scenes.size() + 1),
             [this] (const juce::String& name)
             {
                 if (name.isEmpty())
                     return;
                 session.addScene (name);
                 dirty = true;
                 refreshScenes();
                 setStatus (T ("Scene dibuat."), Col::green);
             });
}

void MainComponent::importScene()
{
    chooseFile ("Import scene (.json)", documentsFolder(), "*.json", false,
                [this] (const juce::File& file) { importSceneFrom (file); });
}

void MainComponent::importSceneFrom (const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    juce::String error;
    const auto project = readObject (file, error);
    // A file that cannot be used is turned away here, before windows close or the session changes.
    if (error.isNotEmpty())
    {
        setStatus (withReason ("File bukan scene JSON.", error), Col::red);
        return;
    }

    // The audio device setup belongs to this machine and not to the imported scene, so it is kept
    // aside and put back once fromVar has run.
    const auto keptDevice = session.deviceState;
    pluginWindows.clear();
    effectWindows.clear();
    // A file without a MIDI map brings no bindings: the reader keeps the map it has otherwise.
    session.midiMap = juce::var();
    session.fromVar (project, true);
    session.deviceState = keptDevice;
    rebuildStrips();
    resync();
    // Comes after fromVar, so that the bindings are loaded from the map the file brought, or from
    // the void one set above.
    loadMidiMap();
    notifyChanged();
    setStatus ("Scene diimport: " + file.getFileName(), Col::green);
}

void MainComponent::exportScene()
{
    chooseFile ("Export scene", documentsFolder().getChildFile ("velmo-mixer-scene.json"), "*.json", true,
                [this] (const juce::File& file) { exportSceneTo (file); });
}

void MainComponent::exportSceneTo (const juce::File& chosen)
{
    // Replaces any other extension: "mix" and "mix.txt" both become "mix.json".
    const auto target = chosen.withFileExtension (".json");
    // Holds target by value because askUser calls it after this function has returned. The session
    // is read when the write runs, so the file gets the state at the moment of the answer. The
    // unused text parameter only fits askUser's callback type.
    const auto write = [this, target] (const juce::String&)
    {
        const auto error = Session::writeDocument (target, session.toVar (true), {});
        if (error.isNotEmpty())
            setStatus (langText ("Scene gagal diexport: ", "Scene export failed: ") + error, Col::red);
        else
            setStatus ("Scene diexport: " + target.getFullPathName(), Col::green);
    };
    // The chooser warned about the name as chosen, not about its ".json" twin.
    if (target != chosen && target.exists())
        askUser ("Export scene",
                 target.getFullPathName() + langText (" sudah ada. Ganti?", " already exists. Replace it?"),
                 std::nullopt, write);
    else
        write ({});
}

void MainComponent::doUndo()
{
    if (stepHistory (session, session.undo, session.redo))
        showHistoryStep (*this, "Undo");
}

void MainComponent::doRedo()
{
    if (stepHistory (session, session.redo, session.undo))
        showHistoryStep (*this, "Redo");
}

void MainComponent::newFromTemplate (const juce::File& file)
{
    juce::String error;
    const auto templ = readObject (file, error);
    const auto snap = templ["snap"];
    // A reading error keeps its own reason; this one is given only for a readable object without a
    // usable snapshot.
    if (error.isEmpty() && snap.getDynamicObject() == nullptr)
        error = "no \"snap\" object";
    if (error.isNotEmpty())
    {
        setStatus (withReason (langText ("Template rusak.", "Template is damaged."), error), Col::red);
        return;
    }

    effectWindows.clear();
    // The template is applied to the running session, unlike importScenesFrom, which only extends
    // the list.
    session.recall (snap);
    // The name inside the file wins; the file's own name serves when that is missing or empty.
    auto name = templ["name"].toString();
    if (name.isEmpty())
        name = file.getFileNameWithoutExtension();
    session.addScene (name);
    resync();
    for (auto* strip : strips)
        strip->buildTab();
    if (masterPanel != nullptr)
        masterPanel->build();
    dirty = true;
    refreshScenes();
    notifyChanged();
    setStatus (langText ("Scene baru dari template ", "New scene from template ") + quote
                   + file.getFileNameWithoutExtension() + quote + ".",
               Col::green);
}

void MainComponent::writeTemplate (const juce::String& dialogName)
{
    // Characters that file names may not hold are dropped, and the cleaned name is also the one
    // stored inside the template. A name of spaces alone ends up empty and writes nothing.
    const auto name = juce::File::createLegalFileName (dialogName.trim());
    if (name.isEmpty())
        return;
    const auto file = Prefs::userDir ("Templates").getChildFile (name + ".vxtemplate");
    const auto error = Session::writeDocument (file, sceneObject (name, session.snapshot()), {});
    if (error.isNotEmpty())
        setStatus (langText ("Template gagal disimpan: ", "Template not saved: ") + error, Col::red);
    else
        setStatus ("Template " + quote + name + quote + langText (" disimpan.", " saved."), Col::green);
}

void MainComponent::importScenesFrom (const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    juce::String error;
    const auto source = readObject (file, error);

    // Everything is collected first, so that a file read half-way appends nothing.
    juce::Array<juce::var> found;
    // Two shapes are accepted: a project with a "scenes" array, or a single scene with "snap". An
    // array is decisive even when empty. Its entries without a snapshot object are passed over,
    // and the others are marked with their origin: "Intro" from gig.json becomes "Intro [gig]".
    if (const auto* list = source["scenes"].getArray())
    {
        for (const auto& scene : *list)
            if (scene["snap"].getDynamicObject() != nullptr)
                found.add (sceneObject (scene["name"].toString() + " [" + file.getFileNameWithoutExtension() + "]",
                                        scene["snap"]));
    }
    else if (source["snap"].getDynamicObject() != nullptr)
    {
        found.add (sceneObject (source["name"].toString(), source["snap"]));
    }

    // An unreadable file and one without scenes both end here; in the second case the error is
    // empty and withReason adds nothing.
    if (found.isEmpty())
    {
        setStatus (withReason (quote + file.getFileName() + T ("\" tidak punya scene untuk diimpor."), error),
                   Col::accent);
        return;
    }
    // Appending at the end leaves the indices of the existing scenes, and so sceneIndex, valid.
    session.scenes.addArray (found);
    dirty = true;
    refreshScenes();
    setStatus (juce::String (found.size())
                   + langText (" scene diimpor (mixer tidak berubah sampai scene dipanggil).",
                               " scenes imported (the mixer does not change until you recall one)."),
               Col::green);
}

void MainComponent::chooseFile (const juce::String& title, const juce::File& start, const juce::String& patterns,
                                bool forSaving, std::function<void (const juce::File&)> done)
{
    // When this function is set it answers in place of the system dialog, and done runs before
    // chooseFile returns. An empty File counts as cancelled, as it does below.
    if (answerFileDialog)
    {
        const auto file = answerFileDialog (title);
        if (file != juce::File())
            done (file);
        return;
    }
    // Kept in a member because launchAsync returns at once and the chooser must outlive the open
    // dialog.
    chooser = std::make_unique<juce::FileChooser> (title, start, patterns);
    const int flags = forSaving ? juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                                      | juce::FileBrowserComponent::warnAboutOverwriting
                                : juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    // Becomes null if the component is deleted while the dialog is open, and the choice is then
    // dropped.
    juce::Component::SafePointer<MainComponent> self (this);
    chooser->launchAsync (flags, [self, done] (const juce::FileChooser& fc)
    {
        const auto file = fc.getResult();
        if (self != nullptr && file != juce::File())
            done (file);
    });
}

// Shows one modal question and returns at once; onOk runs later, and only for OK. Without a field
// there is no text editor and onOk receives an empty string.
void MainComponent::askUser (const juce::String& title, const juce::String& message,
                             std::optional<juce::String> field, std::function<void (const juce::String&)> onOk)
{
    auto dialog = std::make_unique<juce::AlertWindow> (title, message, juce::MessageBoxIconType::NoIcon, this);
    if (field.has_value())
        dialog->addTextEditor ("name", *field);
    dialog->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    dialog->addButton (T ("Batal"), 0, juce::KeyPress (juce::KeyPress::escapeKey));
    // The plain pointer reaches the window after ownership has moved to alertWindow, and lets the
    // callback tell whether its own window is still the current one.
    auto* raw = dialog.get();
    alertWindow = std::move (dialog);

    juce::Component::SafePointer<MainComponent> self (this);
    raw->enterModalState (true, juce::ModalCallbackFunction::create ([self, raw, onOk] (int result)
    {
        // A newer dialog replaced this one: its window is gone and its answer counts no more.
        if (self == nullptr || self->alertWindow.get() != raw)
            return;
        // The text has to be read before the reset below destroys the window that holds it.
        const auto text = raw->getTextEditor ("name") != nullptr ? raw->getTextEditorContents ("name") : juce::String();
        // Cleared before onOk runs, so that a callback which opens another question does not have
        // its new window removed here.
        self->alertWindow.reset();
        if (result == 1)
            onOk (text);
    }));
}

} // namespace vx
