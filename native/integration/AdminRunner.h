#pragma once
// Running one shell command line with administrator rights. Production asks through pkexec
// ("pkexec sh -c <script>"); VX_ADMIN_RUNNER names another runner command, whose words come
// before the script as its last argument. Tests put a runner of their own in its place.
#include <juce_core/juce_core.h>

#include <memory>

namespace vx
{

class AdminRunner
{
public:
    struct Result
    {
        bool ok = false;      // the script ran and ended with status 0
        juce::String output;  // what it printed, or the runner's own text (cancelled, not started)
    };

    virtual ~AdminRunner() = default;
    // Blocks until the script has ended; called on a worker thread. `prompt` says why the
    // rights are asked for, where the runner can show it.
    virtual Result run (const juce::String& script, const juce::String& prompt) = 0;
};

// A runner command (its words) followed by the script as one argument.
class CommandAdminRunner : public AdminRunner
{
public:
    explicit CommandAdminRunner (juce::StringArray commandWords);
    Result run (const juce::String& script, const juce::String& prompt) override;

    // The words of VX_ADMIN_RUNNER (double quotes group), else "pkexec sh -c".
    static juce::StringArray defaultCommand();

private:
    juce::StringArray words;
};

// The runner in use: the one set with setAdminRunner, else a CommandAdminRunner of the
// default command.
std::shared_ptr<AdminRunner> adminRunner();
void setAdminRunner (std::shared_ptr<AdminRunner> runner);

} // namespace vx
