#pragma once
// The built program as a child whose process id the test knows, to send it signals and to bound
// its run; its standard output and error can go into a file that the test reads afterwards (a
// pipe read would block while the program runs). Killed and reaped when the test ends early.
#include <juce_graphics/juce_graphics.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace vxtest
{

struct Program
{
    pid_t pid = -1;
    int status = 0;

    // Starts the program with these arguments in this process's environment; with `output` its
    // standard output and error both go to that file.
    bool start (const juce::StringArray& arguments = {}, const juce::File& output = {})
    {
        std::vector<std::string> words { VXTEST_APP };
        for (const auto& a : arguments)
            words.push_back (a.toStdString());
        std::vector<char*> argv;
        for (auto& w : words)
            argv.push_back (w.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto path = output.getFullPathName().toStdString();
        if (output != juce::File())
        {
            posix_spawn_file_actions_addopen (&actions, 1, path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        }
        const bool started = posix_spawn (&pid, VXTEST_APP, &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);
        return started;
    }
    bool running() { return pid > 0 && ! finished (0); }
    // Whether it ended within `timeoutMs`; `status` holds how.
    bool finished (int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            if (pid <= 0)
                return true;
            if (waitpid (pid, &status, WNOHANG) == pid)
            {
                pid = -1;
                return true;
            }
            if (std::chrono::steady_clock::now() >= end)
                return false;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }
    // The exit code of a program that ended by itself; -1 after a signal.
    int exitCode() const { return WIFEXITED (status) ? WEXITSTATUS (status) : -1; }
    ~Program()
    {
        if (pid > 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }
    }
};

// The size of the picture in a PNG file; 0 x 0 when there is none.
inline juce::Point<int> pictureSize (const juce::File& file)
{
    const auto image = juce::ImageFileFormat::loadFrom (file);
    return { image.getWidth(), image.getHeight() };
}

} // namespace vxtest
