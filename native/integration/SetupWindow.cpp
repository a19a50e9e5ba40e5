#include "integration/SetupWindow.h"

#include "panels/AudioSettings.h"
#include "session/PluginHost.h"
#include "ui/Look.h"
#include "ui/Palette.h"
#include "ui/Text.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace vx
{

namespace
{
// Stands in a tab until its panel is there: the tab's caption, centred.
class PendingTab : public juce::Component
{
public:
    explicit PendingTab (const juce::String& caption) : text (caption) { setSize (760, 640); }
    void paint (juce::Graphics& g) override
    {
        g.fillAll (Col::panel);
        g.setColour (Col::muted);
        g.setFont (mono (12.0f, true));
        g.drawText (text, getLocalBounds(), juce::Justification::centred);
    }

private:
    juce::String text;
};
} // namespace

SetupWindow::SetupWindow (SetupContext& context, int tab) : juce::TabbedComponent (juce::TabbedButtonBar::TabsAtTop)
{
    setColour (juce::TabbedComponent::backgroundColourId, Col::panel);
    setColour (juce::TabbedComponent::outlineColourId, Col::line);
    setTabBarDepth (32);
    const auto tabColour = Col::panel3;

    addTab ("Audio Device", tabColour, new AudioSettings (*context.deviceManager, *context.engine), true);
    const auto detection = T ("Deteksi Driver");
    addTab (detection, tabColour, new PendingTab (detection), true);
    addTab ("Virtual Driver & App Audio", tabColour, new PendingTab ("Virtual Driver & App Audio"), true);

    // A scan that crashed the program last time named its plug-in here: that plug-in is
    // blacklisted now, and the marker goes.
    auto& host = *context.pluginHost;
    const auto crashFile = PluginHost::scanCrashFile();
    if (crashFile.existsAsFile())
    {
        juce::PluginDirectoryScanner::applyBlacklistingsFromDeadMansPedal (host.knownList, crashFile);
        crashFile.deleteFile();
    }
    auto* plugins = new juce::PluginListComponent (host.formatManager, host.knownList, crashFile,
                                                   host.scanSettings.get(), true);
    plugins->setOptionsButtonText ("Scan / Opsi...");
    addTab ("Plugins VST3 / AU", tabColour, plugins, true);

    setCurrentTabIndex (juce::jlimit (0, kTabs - 1, tab));
    setSize (900, 720);
}

} // namespace vx
