// The process entry and the application object: reads the command line once and chooses the
// run mode. The object keeps no mixer state of its own.

#include "selftest/SelfTest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

class VelmoMixerApp : public juce::JUCEApplication
{
public:
    VelmoMixerApp() = default;

    const juce::String getApplicationName() override { return "Velmo Digital Vorid"; }
    const juce::String getApplicationVersion() override { return "2.0.0"; }

    // A self test or a screenshot run may start beside an open console.
    bool moreThanOneInstanceAllowed() override
    {
        const auto commandLine = getCommandLineParameters();
        return commandLine.contains ("--selftest") || commandLine.contains ("--screenshot");
    }

    void initialise (const juce::String& commandLine) override
    {
        if (commandLine.contains ("--selftest"))
        {
            selfTest();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        std::fputs ("Velmo Digital Vorid: the console window is not built yet.\n", stderr);
        std::fflush (stderr);
        juce::MessageManager::getInstance()->stopDispatchLoop();
    }

    void shutdown() override {}

    void systemRequestedQuit() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }

    // The built-in self test: its report goes to standard error; it has no verdict.
    static void selfTest() { vx::selftest::runSelfTest(); }
};

START_JUCE_APPLICATION (VelmoMixerApp)
