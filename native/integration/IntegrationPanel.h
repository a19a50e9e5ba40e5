#pragma once
// The settings window's tab for the system's virtual driver and other applications' audio: the
// driver's installed state with install, remove and program-output buttons; the applications
// the capture program lists, ticked into "Velmo Vorid Input" beside the soundcard and put on
// free channels; "Lepas" back to the plain soundcard. Every result goes to the status line.
#include "integration/SetupWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace vx
{

class IntegrationPanel : public juce::Component, private juce::Timer
{
public:
    explicit IntegrationPanel (SetupContext& context);
    ~IntegrationPanel() override;

    void refreshDriver();
    void loadApps();
    void buildAggregate();
    void release();
    void install();
    void uninstall();
    void useAsProgramOut();

    void paint (juce::Graphics&) override;
    void resized() override;
    void timerCallback() override;

    // The rows a "list" reply gives: one per application or playing process, else one label.
    void showApps (const juce::var& reply);

    static constexpr const char* kAggregate = "Velmo Vorid Input";
    static constexpr const char* kProgramDevice = "Velmo Vorid Out";
    static constexpr juce::uint32 kInstalledColour = 0xff4ce38c;

    SetupContext& ctx;
    juce::Label driverHeading, driverStatus, appsHeading, hint;
    juce::TextButton installButton, uninstallButton, programOutButton, refreshButton, buildButton, releaseButton;
    juce::ToggleButton muteToggle;
    juce::Viewport appViewport;
    juce::Component appList;
    std::vector<juce::ToggleButton*> appToggles;
    juce::String baseInput;

private:
    std::vector<std::unique_ptr<juce::Component>> rows; // appList's children
    void show (const juce::String& text, juce::Colour colour);

    JUCE_DECLARE_NON_COPYABLE (IntegrationPanel)
};

// What an "aggregate" reply's taps do to the engine's live channels: each valid tap takes the
// first channel without a device input. Returns how many were assigned.
int assignTaps (MixerEngine& engine, const juce::var& taps);

} // namespace vx
