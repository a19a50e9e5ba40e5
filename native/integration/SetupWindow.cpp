/*
 * Builds the tabs of the settings window in a fixed order from the shared context, then opens the
 * requested one. The context's device manager, engine and plug-in host are dereferenced here, so
 * they must be set before construction. The true passed to addTab hands each page to the tab
 * component, which deletes it.
 */
#include "integration/SetupWindow.h"

#include "integration/DetectionPanel.h"
#include "integration/IntegrationPanel.h"
#include "panels/AudioSettings.h"
#include "session/PluginHost.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vx
{

SetupWindow::SetupWindow (SetupContext& context, int tab) : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    setColour (juce::TabbedComponent::backgroundColourId, Col::panel);
    setColour (juce::TabbedComponent::outlineColourId, Col::line);
    setTabBarDepth (32);
    const auto tabColour = Col::panel3;

    addTab ("Audio Device", tabColour, new AudioSettings (*context.deviceManager, *context.engine), true);
    const auto detection = T ("Deteksi Driver");
    auto* detectionPanel = new DetectionPanel (context);
    detectionPanel->scan();
    addTab (detection, tabColour, detectionPanel, true);
    addTab ("Virtual Driver & App Audio", tabColour, new IntegrationPanel (context), true);

    // A scan that crashed the program last time named its plug-in here: that plug-in is
    // blacklisted now, and the marker goes.
    auto& host = *context.pluginHost;
    const auto crashFile = PluginHost::scanCrashFile();
    // Must come before the list component is built, so that it opens with the updated blacklist
    // and no old marker; its own scans use the same path.
    if (crashFile.existsAsFile())
    {
        juce::PluginDirectoryScanner::applyBlacklistingsFromDeadMansPedal (host.knownList, crashFile);
        crashFile.deleteFile();
    }
    auto* plugins = new juce::PluginListComponent (host.formatManager, host.knownList, crashFile,
                                                   host.scanSettings.get(), true);
    plugins->setOptionsButtonText ("Scan / Opsi...");
    addTab ("Plugins VST3 / AU", tabColour, plugins, true);

    // Chosen last because the index needs existing tabs: 7 becomes 3 and -2 becomes 0. kTabs must
    // match the number of addTab calls above.
    setCurrentTabIndex (juce::jlimit (0, kTabs - 1, tab));
    setSize (900, 720);
}

} // namespace vx
