// The pads panel's two homes, the floating pads window and the master's PADS tab, and what the
// main component does for the panel and its pad editors: sound files for pads, the editors'
// LEARN, the pad keys. The panel is owned here and only ever lent to a window or the master.
#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "panels/PadEditor.h"
#include "panels/PanelText.h"
#include "session/PadLoader.h"
#include "session/Prefs.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

MainComponent::PadsWindow::PadsWindow()
    : juce::DocumentWindow ("Sample Pads", Col::panel, juce::DocumentWindow::closeButton)
{
    setUsingNativeTitleBar (true);
}

MainComponent::PadsWindow::~PadsWindow()
{
    // Cleared first, so nothing during the teardown can post another close.
    onClose = nullptr;
    clearContentComponent(); // the panel is lent, never owned
}

void MainComponent::PadsWindow::closeButtonPressed()
{
    // Posted: the owner deletes this window from the callback.
    if (onClose)
        juce::MessageManager::callAsync (onClose);
}

// Must run before refreshPads, placePadsPanel or togglePads, which use the panel without a null
// check. The callbacks capture a plain this because the panel belongs to this component.
void MainComponent::wirePadsPanel()
{
    padsPanel = std::make_unique<PadsPanel> (engine);
    padsPanel->onPickFile = [this] (int pad) { loadPad (pad); };
    padsPanel->onEditPad = [this] (int pad) { openPadEditor (pad); };
    padsPanel->onSaveKit = [this] { saveKit(); };
    padsPanel->onLoadKit = [this] { loadKit(); };
    padsPanel->onHide = [this] {
        // In floating mode togglePads takes the button's state as the wish, so the button has to
        // be off before the call for the window to close.
        btnPads.setToggleState (false, juce::dontSendNotification);
        togglePads();
    };
    padsPanel->onPin = [this] { pinPads(); };
}

// Applies a stored pin by giving the panel to the master. When unpinned, the panel has no home
// until togglePads builds its window.
void MainComponent::placePadsPanel()
{
    refreshPads();
    if (! Prefs::get().padsPinned)
        return;
    padsPanel->compact = true;
    padsPanel->pinButton.setButtonText ("UNPIN");
    padsPanel->resized();
    masterPanel->setPadsView (padsPanel.get());
}

void MainComponent::refreshPads()
{
    // The level is set without a notification, so showing the engine's value does not come back as
    // a change made by the user.
    padsPanel->rebuildPads();
    padsPanel->level.setValue (engine.padsLevel.load(), juce::dontSendNotification);
    padsPanel->refreshLibrary();
}

namespace
{
// The pads window gives the panel back before it goes.
void dropPadsWindow (std::unique_ptr<MainComponent::PadsWindow>& window)
{
    // No window is a normal case, so callers need not know whether the panel was floating.
    if (window == nullptr)
        return;
    window->clearContentComponent();
    window.reset();
}

// Uses find, since operator[] would insert an empty entry for a pad without an editor. The result
// is null when no editor is open or the window's content is of another type.
PadEditor* padEditorOf (const std::map<int, std::unique_ptr<ToolWindow>>& editors, int pad)
{
    const auto it = editors.find (pad);
    return it != editors.end() ? dynamic_cast<PadEditor*> (it->second->getContentComponent()) : nullptr;
}
} // namespace

// Works in two ways. Pinned, it brings the master's pads tab into view; floating, it makes the
// window follow the button's state, so callers set the button before calling.
void MainComponent::togglePads()
{
    refreshPads();
    if (Prefs::get().padsPinned)
    {
        // While pinned, the button acts as a shortcut to the tab and never stays lit.
        btnPads.setToggleState (false, juce::dontSendNotification);
        if (masterPanel->minimised)
        {
            // A minimised master is opened first, or the tab chosen below would stay out of sight.
            masterPanel->minimised = false;
            masterPanel->layoutVisibility();
            if (masterPanel->onLayoutChanged)
                masterPanel->onLayoutChanged();
        }
        // The tab is selected only when the master really holds this panel. Tab and section are
        // set before build, so that the rebuild can use them.
        if (masterPanel->padsView == padsPanel.get())
        {
            masterPanel->tab = "pads";
            masterPanel->sectionOpen[1] = true;
            masterPanel->build();
            masterPanel->resized();
        }
        resized();
        return;
    }

    // padKeyPressed reads this flag to decide whether the digit keys play pads.
    padsShown = btnPads.getToggleState();
    if (padsShown && padsWindow == nullptr)
    {
        padsWindow = std::make_unique<PadsWindow>();
        // Non-owned, so deleting the window leaves the panel alive; false keeps the window from
        // taking its size from the panel.
        padsWindow->setContentNonOwned (padsPanel.get(), false);
        padsWindow->setResizable (true, false);
        padsWindow->setResizeLimits (520, 300, 1800, 1200);
        padsWindow->centreWithSize (900, 540);
        padsWindow->setVisible (true);
        // The close is posted and may run after the main component has gone, hence the safe
        // pointer. Turning the button off makes togglePads take its closing branch and delete the
        // window.
        padsWindow->onClose = [safe = juce::Component::SafePointer<MainComponent> (this)] {
            if (safe == nullptr)
                return;
            safe->btnPads.setToggleState (false, juce::dontSendNotification);
            safe->togglePads();
        };
    }
    else if (! padsShown)
    {
        dropPadsWindow (padsWindow);
    }
}

// Flips the stored choice, then moves the panel. It leaves its old home before it enters the new
// one, so the window and the master never hold it together.
void MainComponent::pinPads()
{
    auto& prefs = Prefs::get();
    prefs.padsPinned = ! prefs.padsPinned;
    // In a read-only run the choice changes in memory and is not saved.
    if (! readOnly)
        prefs.save();

    dropPadsWindow (padsWindow);
    padsShown = false;
    btnPads.setToggleState (false, juce::dontSendNotification);

    if (! prefs.padsPinned)
    {
        masterPanel->setPadsView (nullptr);
        padsPanel->compact = false;
        padsPanel->pinButton.setButtonText ("PIN");
        padsPanel->resized();
        // togglePads sees the pin already off and the button on, and since the old window was
        // dropped above it builds a new one.
        btnPads.setToggleState (true, juce::dontSendNotification);
        togglePads();
        resized();
        return;
    }
    padsPanel->compact = true;
    padsPanel->pinButton.setButtonText ("UNPIN");
    padsPanel->resized();
    masterPanel->setPadsView (padsPanel.get());
    setStatus ("Pad di-pin ke tab PADS di Master Buss.", Col::cyan);
    resized();
}

// launchAsync returns before the user has chosen, so the chooser is kept in a member to stay
// alive. The pad number is copied into the callback.
void MainComponent::loadPad (int pad)
{
    const auto zorad = juce::File::getSpecialLocation (juce::File::userHomeDirectory).getChildFile ("Zorad");
    chooser = std::make_unique<juce::FileChooser> (T ("Audio untuk pad ") + juce::String (pad + 1), zorad,
                                                   "*.wav;*.mp3;*.m4a;*.aac;*.aif;*.aiff;*.flac;*.ogg");
    juce::Component::SafePointer<MainComponent> safe (this);
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [safe, pad] (const juce::FileChooser& fc) {
                              if (safe != nullptr)
                                  safe->padFileChosen (pad, fc.getResult());
                          });
}

void MainComponent::padFileChosen (int pad, const juce::File& file)
{
    if (! file.existsAsFile())
        return; // cancelled, gone, or a folder
    // An empty string means success. The refresh and the change notice below run after a failure
    // too.
    const auto error = loadPadFile (engine, pad, file);
    if (error.isNotEmpty())
        setStatus (T ("Pad gagal: ") + error, Col::red);
    else
        setStatus ("Pad " + juce::String (pad + 1) + ": " + file.getFileName() + T (" dimuat."), Col::green);

    refreshPads();
    notifyChanged();
    // The waveform is redrawn only if this pad's editor is open; otherwise there is nothing to
    // update.
    if (auto* editor = padEditorOf (padEditors, pad))
    {
        editor->rebuildPeaks();
        editor->repaint();
    }
}

// One editor per pad: a second request raises the window that is already open.
void MainComponent::openPadEditor (int pad)
{
    if (auto it = padEditors.find (pad); it != padEditors.end())
    {
        it->second->toFront (true);
        return;
    }
    auto* editor = new PadEditor (engine, pad);
    editor->onReplaceFile = [this] (int p) { loadPad (p); };
    editor->onLearn = [this] (int p) { learnPad (p); };
    auto onClose = [safe = juce::Component::SafePointer<MainComponent> (this), pad] {
        if (safe == nullptr)
            return;
        safe->padEditors.erase (pad);
        // Cancels the learn only if it waits for this pad. Closing pad 3's editor while pad 5 is
        // learning leaves 5 in place. The exchange needs a variable, as it writes the found value
        // back on a mismatch.
        int learning = pad;
        safe->padLearnIndex.compare_exchange_strong (learning, -1);
        safe->refreshPads();
    };
    padEditors[pad] = std::make_unique<ToolWindow> ("Sample Pad " + juce::String (pad + 1), editor, onClose, false);
}

// A negative pad ends a learn without a status message.
void MainComponent::learnPad (int pad)
{
    padLearnIndex = pad;
    if (pad >= 0)
        setStatus (langText ("PAD LEARN: pukul pad / tuts di MIDI controller untuk PAD ",
                             "PAD LEARN: hit a pad / key on the MIDI controller for PAD ")
                       + juce::String (pad + 1),
                   Col::cyan);
}

void MainComponent::padLearned (int pad)
{
    refreshPads();
    if (auto* editor = padEditorOf (padEditors, pad))
    {
        editor->learnButton.setToggleState (false, juce::dontSendNotification);
        // A combo box uses id 0 for no selection, so the notes -1 to 127 are shifted to ids 1 to
        // 129: note 60 selects id 62.
        editor->noteBox.setSelectedId (juce::jlimit (-1, 127, engine.pads[pad].note.load()) + 2,
                                       juce::dontSendNotification);
    }
}

bool MainComponent::padKeyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    // Checked before the modifier test below, which would reject it. Upper-casing the key code
    // accepts either case of the letter.
    if (mods.isCommandDown() && juce::CharacterFunctions::toUpperCase ((juce::juce_wchar) key.getKeyCode()) == 'P')
    {
        btnPads.triggerClick();
        return true;
    }
    // The digits are left to others when a modifier is down or when the pads are neither shown nor
    // pinned.
    if (mods.isAnyModifierKeyDown() || ! (padsShown || Prefs::get().padsPinned))
        return false;
    const int code = key.getKeyCode();
    if (code < '1' || code > '8')
        return false;
    // Key '1' is pad 0 and key '8' is pad 7. An empty pad opens the file chooser instead of
    // playing, and the key counts as handled either way.
    const int pad = code - '1';
    if (engine.pads[pad].length.load() <= 0)
        loadPad (pad);
    else
        engine.padPress (pad, 1.0f);
    return true;
}

// Takes the panel out of both possible homes and closes the editors. The master may already be
// gone, so it is checked.
void MainComponent::closePadWindows()
{
    dropPadsWindow (padsWindow);
    if (masterPanel != nullptr)
        masterPanel->setPadsView (nullptr);
    padEditors.clear();
}

} // namespace vx
