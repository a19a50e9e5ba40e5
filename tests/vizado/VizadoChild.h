// Runs velmo-vizado as a real child over its three pipes, with a world file in a temporary
// folder, and reads back its replies and the state file.
#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace vxtest
{
class VizadoWorld
{
public:
    VizadoWorld() : folder (juce::File::createTempFile ("vizado")) { folder.createDirectory(); }
    ~VizadoWorld() { folder.deleteRecursively(); }

    // The world as JSON text.
    void write (const std::string& json) { worldFile().replaceWithText (juce::String::fromUTF8 (json.c_str())); }
    juce::File worldFile() const { return folder.getChildFile ("world.json"); }
    juce::File stateFile() const { return folder.getChildFile ("world.json.state"); }

    juce::var state() const { return juce::JSON::parse (stateFile().loadFileAsString()); }
    juce::Array<juce::var> stateList (const char* which) const
    {
        const juce::var s = state();
        const auto* list = s[which].getArray();
        return list != nullptr ? *list : juce::Array<juce::var>();
    }
    // Objects of the state file whose UID starts with the program's own prefix.
    int ownObjects() const
    {
        int n = 0;
        for (const auto& a : stateList ("aggregates"))
            if (a["uid"].toString().startsWith ("com.velmo.riredudedade."))
                ++n;
        return n;
    }

private:
    juce::File folder;
};

class VizadoChild
{
public:
    // world: the world file, or nullptr to start without the variable.
    explicit VizadoChild (const VizadoWorld* world)
    {
        int in[2], out[2], err[2];
        if (::pipe2 (in, O_CLOEXEC) != 0 || ::pipe2 (out, O_CLOEXEC) != 0 || ::pipe2 (err, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, in[0], 0);
        posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
        posix_spawn_file_actions_adddup2 (&actions, err[1], 2);
        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e)
            if (std::string (*e).rfind ("VX_VIZADO_WORLD=", 0) != 0)
                env.emplace_back (*e);
        if (world != nullptr)
            env.push_back ("VX_VIZADO_WORLD=" + world->worldFile().getFullPathName().toStdString());
        std::vector<char*> envp;
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);
        std::string path = VXTEST_VIZADO;
        char* argv[] = { path.data(), nullptr };
        if (posix_spawn (&pid, path.c_str(), &actions, nullptr, argv, envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        ::close (in[0]);
        ::close (out[1]);
        ::close (err[1]);
        toChild = in[1];
        fromChild = out[0];
        errors = err[0];
    }

    ~VizadoChild()
    {
        if (pid > 0 && status == -2)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
        for (int fd : { toChild, fromChild, errors })
            if (fd >= 0)
                ::close (fd);
    }

    bool started() const { return pid > 0; }
    pid_t id() const { return pid; }

    // Writes the bytes in one write.
    void send (const std::string& bytes) { ASSERT_EQ (::write (toChild, bytes.data(), bytes.size()), (ssize_t) bytes.size()); }

    // The next complete reply line (without its line feed), or nothing within the time.
    std::optional<std::string> line (int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        for (;;)
        {
            if (const auto nl = buffer.find ('\n'); nl != std::string::npos)
            {
                std::string l = buffer.substr (0, nl);
                buffer.erase (0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || ! readSome (static_cast<int> (left)))
                return std::nullopt;
        }
    }

    // Sends one request line and parses the reply.
    juce::var request (const std::string& json, int timeoutMs = 5000)
    {
        send (json + "\n");
        const auto l = line (timeoutMs);
        if (! l)
            return {};
        lastLine = *l;
        return juce::JSON::parse (juce::String::fromUTF8 (l->c_str()));
    }

    // Bytes that arrive within the time (complete lines or not), taken from the buffer.
    std::string pending (int waitMs)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (waitMs);
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0 || ! readSome (static_cast<int> (left)))
                break;
        }
        std::string s;
        std::swap (s, buffer);
        return s;
    }

    void closeInput()
    {
        ::close (toChild);
        toChild = -1;
    }

    // Nobody reads the replies any more.
    void closeReplies()
    {
        ::close (fromChild);
        fromChild = -1;
    }

    void signal (int sig) { ::kill (pid, sig); }

    // Exit status (the code, or 128 + signal), or -1 when the child still runs after the time.
    int wait (int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (status == -2)
        {
            int st = 0;
            const pid_t r = ::waitpid (pid, &st, WNOHANG);
            if (r == pid)
                status = WIFEXITED (st) ? WEXITSTATUS (st) : 128 + WTERMSIG (st);
            else if (std::chrono::steady_clock::now() > deadline)
                return -1;
            else
                ::usleep (2000);
        }
        return status;
    }

    // Everything the child wrote to standard error (call after wait()).
    std::string errorText()
    {
        std::string s;
        char b[4096];
        ::fcntl (errors, F_SETFL, O_NONBLOCK);
        for (ssize_t n; (n = ::read (errors, b, sizeof b)) > 0;)
            s.append (b, static_cast<size_t> (n));
        return s;
    }

    std::string lastLine; // the raw text of the last reply that request() read

private:
    pid_t pid = -1;
    int status = -2;
    int toChild = -1, fromChild = -1, errors = -1;
    std::string buffer;

    bool readSome (int timeoutMs)
    {
        pollfd p { fromChild, POLLIN, 0 };
        if (::poll (&p, 1, timeoutMs) <= 0)
            return false;
        char b[4096];
        const ssize_t n = ::read (fromChild, b, sizeof b);
        if (n <= 0)
            return false;
        buffer.append (b, static_cast<size_t> (n));
        return true;
    }
};

// Property names of an object reply, sorted.
inline juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;
    if (auto* o = v.getDynamicObject())
        for (const auto& p : o->getProperties())
            keys.add (p.name.toString());
    keys.sort (false);
    return keys;
}
} // namespace vxtest
