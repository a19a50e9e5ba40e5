// The secondary windows of the console: the set-up dialog, the four tool windows and the routing
// window. Each tool window exists at most once; asking again brings it to the front.
#include "app/MainComponent.h"

#include "engine/Hooks.h"
#include "integration/RemotePanel.h"
#include "panels/DiagPanel.h"
#include "panels/PanelText.h"
#include "panels/PlayerPanel.h"
#include "panels/PrefsPanel.h"
#include "panels/RoutingView.h"
#include "ui/Palette.h"
#include "ui/Text.h"

namespace vx
{

// Built on first use and then reused, so the set-up windows share one context. It holds plain
// pointers to this window's members and owns none of them, so it must not be used after the window
// is gone.
SetupContext& MainComponent::settingsContext()
{
    if (setupContext == nullptr)
    {
        setupContext = std::make_unique<SetupContext>();
        setupContext->deviceManager = &deviceManager;
        setupContext->engine = &engine;
        setupContext->pluginHost = &pluginHost;
        setupContext->capture = &capture;
        setupContext->soundcards = &soundcards;
        juce::Component::SafePointer<MainComponent> safe (this);
        // A change in the channel count makes the strips stale, so they are rebuilt before the top
        // bar is refreshed and the change is reported.
        setupContext->onChannelsChanged = [safe] {
            if (safe == nullptr)
                return;
            safe->rebuildStrips();
            safe->refreshTopBar();
            notifyChanged();
        };
        setupContext->onStatus = [safe] (const juce::String& text, juce::Colour colour) {
            if (safe != nullptr)
                safe->setStatus (text, colour);
        };
    }
    return *setupContext;
}

void MainComponent::openSettings (int tab)
{
    // Deleting through the safe pointer also sets it to null. The launched dialog is not held by a
    // smart pointer here, which is why it is deleted by hand.
    if (setupDialog != nullptr)
        delete setupDialog.getComponent(); // the next request opens at its own tab

    juce::DialogWindow::LaunchOptions options;
    options.content.setOwned (new SetupWindow (settingsContext(), tab));
    options.dialogTitle = "SOUNDCARD & DRIVER";
    options.dialogBackgroundColour = Col::panel;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = true;
    setupDialog = options.launchAsync();
}

void MainComponent::openTool (int type)
{
    struct Tool
    {
        // Points at the window's own member, so one piece of code can test, create and clear any
        // of the four tools. The position in the table is the type number and must agree with the
        // switch below.
        std::unique_ptr<ToolWindow>* member;
        const char* indonesian;
        const char* english;
        bool resizable;
    };
    const Tool tools[] = {
        { &playerWindow, "Player & Retrospective Record", "Player & Retrospective Record", false },
        { &diagWindow, "Diagnostik audio", "Audio diagnostics", true },
        { &remoteWindow, "Web Remote", "Web Remote", false },
        { &prefsWindow, "Preferensi", "Preferences", false },
    };
    // Also guards the default case of the switch: after this check it can only mean type 3, the
    // preferences.
    if (type < 0 || type >= (int) std::size (tools))
        return;
    const auto& tool = tools[type];
    if (*tool.member != nullptr)
    {
        (*tool.member)->toFront (true);
        return;
    }

    juce::Component* panel = nullptr;
    switch (type)
    {
        case 0: panel = new PlayerPanel (engine); break;
        case 1: panel = new DiagPanel (engine, deviceManager); break;
        case 2: panel = new RemotePanel (webRemote); break;
        default:
        {
            auto* prefs = new PrefsPanel (deviceManager);
            prefs->onThemeChanged = [this] { applyThemeAndLanguage(); };
            prefs->onLanguageChanged = [this] {
                applyThemeAndLanguage();
                setStatus (langText ("Bahasa diubah. Tutup dan buka lagi aplikasi agar semua teks ikut berubah.",
                                     "Language changed. Quit and reopen the app so every text switches."),
                           Col::cyan);
            };
            prefs->onNamesChanged = [this] { updateInputs(); };
            // No Bluetooth MIDI pairing dialog on this system: the panel's button stays off.
            panel = prefs;
            break;
        }
    }
    // Copied out of the table because the close callback runs long after tools, a local array, has
    // gone. The pointer itself leads to a member of this window and stays valid as long as the
    // window does.
    auto* member = tool.member;
    *member = std::make_unique<ToolWindow> (langText (tool.indonesian, tool.english), panel,
                                            [member] { member->reset(); }, tool.resizable);
}

void MainComponent::openRouting()
{
    if (routingWindow != nullptr)
    {
        routingWindow->toFront (true);
        return;
    }
    // The view's callback brings the strips and the input lists into line after a cable has been
    // changed, since the edit goes to the parameters and not through the strips' own controls.
    auto* panel = new RoutingPanel (engine, deviceManager);
    panel->view.onChanged = [this] {
        for (auto* s : strips)
        {
            s->sync();
            s->refreshRouteButtons();
        }
        for (auto* s : busStrips)
            s->sync();
        updateInputs();
    };
    routingWindow = std::make_unique<ToolWindow> (T ("Routing (kabel)"), panel, [this] { routingWindow.reset(); }, true);
    routingWindow->setResizeLimits (700, 400, 2400, 1600);
}

// The tool windows are owned by unique pointers, so a reset destroys them. The two dialogs are
// known only through safe pointers, which are null if the user has already closed them, and are
// deleted by hand.
void MainComponent::closeToolWindows()
{
    for (auto* w : { &playerWindow, &diagWindow, &remoteWindow, &prefsWindow, &routingWindow })
        w->reset();
    for (auto* dialog : { &setupDialog, &fxDialog })
        if (*dialog != nullptr)
            delete dialog->getComponent();
}

} // namespace vx
