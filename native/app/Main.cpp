// The process entry and the application object: reads the command line once and chooses the
// run mode. The object keeps no mixer state of its own.

#include "app/MainComponent.h"
#include "app/MainWindow.h"
#include "app/ProcessLife.h"
#include "app/RunModes.h"
#include "app/Screenshots.h"
#include "selftest/SelfTest.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>

class VelmoMixerApp : public juce::JUCEApplication
{
public:
    VelmoMixerApp() = default;

    const juce::String getApplicationName() override { return "Velmo Digital Vorid"; }
    const juce::String getApplicationVersion() override { return "2.0.0"; }

    // JUCE's own lock is one file for the whole machine, so that a second user could not start
    // at all: the user's own lock is taken in initialise instead.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override
    {
        // A second ordinary start of the same user ends quietly; a self test or a screenshot run
        // may start beside an open console.
        if (! vx::runsBesideAnInstance (commandLine))
        {
            instanceLock = std::make_unique<vx::InstanceLock> (vx::instanceLockFile());
            if (! instanceLock->held())
            {
                juce::MessageManager::getInstance()->stopDispatchLoop();
                return;
            }
        }

        if (commandLine.contains ("--selftest"))
        {
            selfTest();
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        // The strip shot renders without a window.
        if (commandLine.contains ("--stripshot="))
        {
            vx::renderStripShot (vx::stripShotPath (commandLine));
            juce::MessageManager::getInstance()->stopDispatchLoop();
            return;
        }

        // The normal run; a screenshot run changes no file. A logout or a kill quits as the
        // close button does, so the shut-down saves the project and the run ends with 0.
        vx::routeQuitSignals ([this] { systemRequestedQuit(); });
        vx::MainComponent::readOnly = commandLine.contains ("--screenshot");
        mainWindow = std::make_unique<vx::MainWindow> (getApplicationName());

        if (commandLine.contains ("--screenshot"))
        {
            const auto path = vx::screenshotPath (commandLine);
            juce::Timer::callAfterDelay (4000, [this, path, commandLine] { capture (path, commandLine); });
        }
    }

    // The screenshot capture; the run ends after it (the click test's report comes later).
    void capture (const juce::String& path, const juce::String& commandLine)
    {
        auto* main = mainWindow != nullptr ? dynamic_cast<vx::MainComponent*> (mainWindow->getContentComponent()) : nullptr;
        const int endAfterMs = main != nullptr ? vx::captureScreenshot (*main, path, commandLine) : 0;
        if (endAfterMs > 0)
            juce::Timer::callAfterDelay (endAfterMs, [this] { systemRequestedQuit(); });
        else
            systemRequestedQuit();
    }

    void shutdown() override { mainWindow.reset(); }

    void systemRequestedQuit() override { juce::MessageManager::getInstance()->stopDispatchLoop(); }

    // The built-in self test: its report goes to standard error; it has no verdict.
    static void selfTest() { vx::selftest::runSelfTest(); }

private:
    std::unique_ptr<vx::InstanceLock> instanceLock;
    std::unique_ptr<vx::MainWindow> mainWindow;
};

START_JUCE_APPLICATION (VelmoMixerApp)
