#pragma once
// What the integration tab's tests share: an admin runner that records what it is given and
// runs the script unprivileged in a sandbox folder (a stand-in "chown" first on the PATH, so
// the owner step succeeds there), driver settings inside the test's home, the capture client
// on the simulated world, and a recorder of the tab's status messages.
#include "integration/AppCapture.h"
#include "integration/IntegrationPanel.h"
#include "integration/Platform.h"
#include "integration/VirtualDriver.h"
#include "panels/DetectionFixture.h"

#include <mutex>

namespace vxtest
{

class RecordingRunner : public vx::AdminRunner
{
public:
    explicit RecordingRunner (const juce::File& folder) : sandbox (folder)
    {
        sandbox.getChildFile ("bin").createDirectory();
        const auto chown = sandbox.getChildFile ("bin/chown");
        chown.replaceWithText ("#!/bin/sh\nexit 0\n", false, false, "\n");
        chown.setExecutePermission (true);
        gate.signal();
    }

    Result run (const juce::String& script, const juce::String& prompt) override
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            scripts.add (script);
            prompts.add (prompt);
        }
        gate.wait (10000);
        if (cancel)
            return { false, "Request dismissed\n" };
        juce::ChildProcess child;
        const char* path = std::getenv ("PATH");
        const juce::StringArray args { "/usr/bin/env", "-C", sandbox.getFullPathName(),
                                       "PATH=" + sandbox.getChildFile ("bin").getFullPathName() + ":" + juce::String (path != nullptr ? path : "/usr/bin:/bin"),
                                       "/bin/sh", "-c", script };
        if (! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { false, "sandbox did not start" };
        const auto output = child.readAllProcessOutput();
        child.waitForProcessToFinish (-1);
        return { child.getExitCode() == 0, output };
    }

    juce::StringArray recordedScripts()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return scripts;
    }
    juce::StringArray recordedPrompts()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return prompts;
    }

    juce::File sandbox;
    std::atomic<bool> cancel { false };
    juce::WaitableEvent gate { true }; // manual reset, open unless a test resets it

private:
    std::mutex lock;
    juce::StringArray scripts, prompts;
};

// A bundle folder with its property list; an empty version leaves the key out.
inline juce::File fakeBundle (const juce::File& folder, const juce::String& name, const juce::String& version)
{
    const auto bundle = folder.getChildFile (name);
    bundle.getChildFile ("Contents").createDirectory();
    juce::String plist = "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>CFBundleName</key>\n\t<string>x</string>\n";
    if (version.isNotEmpty())
        plist << "\t<key>CFBundleVersion</key>\n\t<string>" << version << "</string>\n";
    plist << "</dict>\n</plist>\n";
    bundle.getChildFile ("Contents/Info.plist").replaceWithText (plist);
    return bundle;
}

// The bundles the build copied beside this test binary.
inline juce::File buildBundles()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("Resources/drivers");
}

struct IntegrationFixture : DetectionFixture
{
    juce::File sandbox = home.root.getChildFile ("sandbox");
    std::shared_ptr<RecordingRunner> runner = std::make_shared<RecordingRunner> (sandbox);
    juce::File pluginFolder = sandbox.getChildFile ("plugins");
    juce::File carried = home.root.getChildFile ("app/drivers");
    std::unique_ptr<vx::AppCapture> capture = std::make_unique<vx::AppCapture>();

    IntegrationFixture()
    {
        carried.createDirectory();
        setDriverSettings();
        vx::setAdminRunner (runner);
        vx::platform::setSystemVersion (std::nullopt);
        context.capture = capture.get();
    }
    ~IntegrationFixture() override
    {
        runner->gate.signal();
        capture.reset();
        vx::setAdminRunner (nullptr);
        vx::VirtualDriver::setSettings (std::nullopt);
        vx::platform::setSystemVersion (std::nullopt);
    }
    void setDriverSettings()
    {
        vx::VirtualDriver::Settings s;
        s.pluginFolder = pluginFolder;
        s.carriedFolder = carried;
        vx::VirtualDriver::setSettings (s);
    }
    // Both carried bundles at `version`.
    void carry (const juce::String& version)
    {
        for (const auto& name : vx::VirtualDriver::bundleNames())
            fakeBundle (carried, name, version);
    }
};

// A world for the capture program and the simulated device type at once: the soundcard
// "Card" (2 inputs), "Velmo Vorid Out", and processes of the given applications.
inline juce::String captureWorld (const juce::String& processes, const juce::String& apps, const juce::String& extra = {})
{
    return R"({"processes": [)" + processes + R"(], "apps": [)" + apps + R"(],
        "devices": [{"name": "Card", "uid": "card-1", "inputs": 2, "outputs": 2},
                    {"name": "Velmo Vorid Out", "uid": "velmo-out", "inputs": 2, "outputs": 2}],
        "defaultOutput": "card-1")" + extra + "}";
}

} // namespace vxtest
