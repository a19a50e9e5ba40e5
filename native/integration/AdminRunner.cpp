/*
 * Runs a script as the last argument of a configurable command and reports its exit status and
 * printed text. The command's words come from defaultCommand, and run refuses to start when the
 * first of them cannot be found. The free functions keep one process-wide replacement runner
 * behind a mutex and hand it out as a shared_ptr, so a runner replaced during a call stays alive
 * until its user lets go.
 */
#include "integration/AdminRunner.h"

#include "panels/PanelText.h"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace vx
{

namespace
{
std::mutex runnerLock;
std::shared_ptr<AdminRunner> runnerSetting;

// Whether a program of that name can be run: a child whose program is missing would only end
// with a status of its own, indistinguishable from the script's.
bool runnable (const juce::String& program)
{
    if (program.containsChar ('/'))
        return juce::File::isAbsolutePath (program) && juce::File (program).existsAsFile()
               && juce::File (program).hasReadAccess() && ::access (program.toRawUTF8(), X_OK) == 0;
    const char* path = std::getenv ("PATH");
    // Relative and empty PATH entries are skipped, and the recursive call always carries a slash,
    // so it ends in the path branch above.
    for (const auto& dir : juce::StringArray::fromTokens (path != nullptr ? juce::String (path) : juce::String(), ":", ""))
        if (dir.isNotEmpty() && juce::File::isAbsolutePath (dir) && runnable (dir + "/" + program))
            return true;
    return false;
}
} // namespace

CommandAdminRunner::CommandAdminRunner (juce::StringArray commandWords) : words (std::move (commandWords)) {}

juce::StringArray CommandAdminRunner::defaultCommand()
{
    if (const char* env = std::getenv ("VX_ADMIN_RUNNER"))
    {
        auto given = juce::StringArray::fromTokens (juce::String::fromUTF8 (env), " \t\n", "\"");
        given.removeEmptyStrings();
        // The tokeniser leaves the quotes on a grouped word, so they come off here: env "a b" -c
        // gives env, a b and -c.
        for (auto& w : given)
            w = w.unquoted();
        if (! given.isEmpty())
            return given;
    }
    return { "pkexec", "sh", "-c" };
}

AdminRunner::Result CommandAdminRunner::run (const juce::String& script, const juce::String&)
{
    // pkexec shows the system's own authentication text; the prompt has no place there.
    auto args = words;
    args.add (script);
    juce::ChildProcess child;
    if (words.isEmpty() || ! runnable (words[0]) || ! child.start (args, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return { false, langText ("Program admin tidak bisa dijalankan", "The admin program could not be run") };
    // Read before waiting: a child that fills its output pipe would otherwise block and never end.
    const auto output = child.readAllProcessOutput();
    child.waitForProcessToFinish (-1);
    return { child.getExitCode() == 0, output };
}

std::shared_ptr<AdminRunner> adminRunner()
{
    {
        const std::lock_guard<std::mutex> guard (runnerLock);
        if (runnerSetting != nullptr)
            return runnerSetting;
    }
    return std::make_shared<CommandAdminRunner> (CommandAdminRunner::defaultCommand());
}

void setAdminRunner (std::shared_ptr<AdminRunner> runner)
{
    const std::lock_guard<std::mutex> guard (runnerLock);
    runnerSetting = std::move (runner);
}

} // namespace vx
