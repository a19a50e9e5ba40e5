#include "integration/AppCapture.h"

#include "integration/BundledResource.h"
#include "integration/Platform.h"
#include "panels/PanelText.h"
#include "ui/Text.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace vx
{

namespace
{
constexpr const char* kTooOld = "Butuh versi sistem 14.2 atau lebih baru";
constexpr const char* kMissing = "Helper velmo-vizado tidak ditemukan";
constexpr const char* kTemporaryCopy =
    "Sistem menjalankan aplikasi dari lokasi sementara. Pindahkan Velmo Digital Vorid ke folder aplikasi lalu buka lagi.";
constexpr const char* kCannotStart = "Helper audio aplikasi tidak bisa dijalankan";
constexpr const char* kStopped = "Helper audio aplikasi berhenti (diblokir sistem?)";
constexpr const char* kNoAnswer = "Helper audio aplikasi tidak menjawab";
constexpr const char* kBusyId = "Helper audio aplikasi tidak membaca permintaan (antrean penuh)";
constexpr const char* kBusyEn = "The app audio helper does not read its requests (queue full)";

// How long the reader sleeps in one wait for output before it looks at its exit flag.
constexpr int kReaderWakeMs = 100;
// How long an ended program gets to exit before the next, harder signal.
constexpr int kExitGraceMs = 1000;
// How long a new request waits for the reader of a program that ended.
constexpr int kOldReaderWaitMs = 3000;

bool versionPasses (const juce::String& version)
{
    if (version.isEmpty())
        return false;
    const auto parts = juce::StringArray::fromTokens (version, ".", "");
    const int major = parts[0].getIntValue();
    const int minor = parts.size() > 1 ? parts[1].getIntValue() : 0;
    return major > 14 || (major == 14 && minor >= 2);
}

// A pipe whose ends are closed in every program this process starts later, and never sit on
// a standard descriptor (which the child's own standard input and output would then clobber).
bool makePipe (int fds[2])
{
    if (::pipe2 (fds, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i)
    {
        if (fds[i] > 2)
            continue;
        const int moved = ::fcntl (fds[i], F_DUPFD_CLOEXEC, 3);
        ::close (fds[i]);
        fds[i] = moved;
    }
    if (fds[0] >= 0 && fds[1] >= 0)
        return true;
    for (int i = 0; i < 2; ++i)
        if (fds[i] >= 0)
            ::close (fds[i]);
    return false;
}

void closeFd (int& fd)
{
    if (fd >= 0)
        ::close (fd);
    fd = -1;
}

// Waits up to `ms` for the child to end; true once its status has been collected.
bool collect (int child, int ms)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (ms);
    for (;;)
    {
        const int r = ::waitpid (child, nullptr, WNOHANG);
        if (r == child || (r < 0 && errno != EINTR))
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// Leaves no zombie and no stray program behind: the program gets its grace to end after the end
// of its input (and SIGTERM), then is killed.
void reap (int child, bool terminated)
{
    if (collect (child, kExitGraceMs))
        return;
    if (! terminated)
    {
        ::kill (child, SIGTERM);
        if (collect (child, kExitGraceMs))
            return;
    }
    ::kill (child, SIGKILL);
    while (::waitpid (child, nullptr, 0) < 0 && errno == EINTR)
    {
    }
}

enum class Sent
{
    whole,
    full,   // nothing written: the program has not read what it was sent before
    broken  // the pipe failed, or took part of the line: the program cannot read on from there
};

// One write attempt that never waits: the program may have stopped reading, and the message
// thread must not wait for it. Lines up to the pipe's atomic size go in whole or not at all.
Sent sendLine (int fd, const std::string& line)
{
    size_t done = 0;
    while (done < line.size())
    {
        const auto n = ::write (fd, line.data() + done, line.size() - done);
        if (n > 0)
        {
            done += (size_t) n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && done == 0)
            return Sent::full;
        return Sent::broken;
    }
    return Sent::whole;
}

int replyId (const juce::var& reply)
{
    const auto& id = reply["id"];
    return id.isInt() || id.isInt64() || id.isDouble() ? (int) id : 0;
}
} // namespace

AppCapture::AppCapture()
    : juce::Thread ("vizado-reader"), alive (std::make_shared<std::atomic<bool>> (true))
{
}

AppCapture::~AppCapture()
{
    alive->store (false);
    end();

    const juce::ScopedLock sl (lock);
    pending.clear();
    closeFd (writeFd);
    closeFd (readFd);
}

void AppCapture::end()
{
    signalThreadShouldExit();

    int child = -1;
    {
        const juce::ScopedLock sl (lock);
        if (pid > 0)
        {
            // End of input first: the program removes what it created, as it does on SIGTERM.
            closeFd (writeFd);
            ::kill (pid, SIGTERM);
            child = pid;
            pid = -1;
        }
    }

    waitForThreadToExit (1000);
    if (child > 0)
        reap (child, true);
    // The reader looks at its exit flag between waits for output, so this ends soon.
    waitForThreadToExit (-1);
}

juce::var AppCapture::failure (const juce::String& text)
{
    auto* object = new juce::DynamicObject();
    object->setProperty ("ok", false);
    object->setProperty ("error", text);
    return juce::var (object);
}

bool AppCapture::isTemporaryCopy (const juce::String& appPath)
{
    return appPath.contains ("/AppTranslocation/");
}

void AppCapture::setProgram (const juce::File& program)
{
    programOverride = program;
}

void AppCapture::post (Callback callback, juce::var value)
{
    if (callback == nullptr)
        return;
    juce::MessageManager::callAsync ([alive = alive, callback = std::move (callback), value = std::move (value)] {
        if (alive->load())
            callback (value);
    });
}

void AppCapture::fail (const juce::String& text, Callback callback)
{
    {
        const juce::ScopedLock sl (lock);
        lastError = text;
    }
    post (std::move (callback), failure (text));
}

bool AppCapture::start (Callback& callback)
{
    // A write to a program that has ended must return an error, not end the application.
    std::signal (SIGPIPE, SIG_IGN);

    // The reader of the previous program must be gone: starting a running thread does nothing,
    // and the new program would have no reader.
    if (isThreadRunning())
    {
        signalThreadShouldExit();
        if (! waitForThreadToExit (kOldReaderWaitMs))
        {
            fail (T (kStopped), std::move (callback));
            return false;
        }
    }

    const auto program = programOverride != juce::File() ? programOverride : bundledResource ("velmo-vizado");
    if (program.getFullPathName().isEmpty() || ! program.existsAsFile())
    {
        fail (T (kMissing), std::move (callback));
        return false;
    }
    if (isTemporaryCopy (juce::File::getSpecialLocation (juce::File::currentApplicationFile).getFullPathName()))
    {
        fail (T (kTemporaryCopy), std::move (callback));
        return false;
    }
    // Files carry no download mark here, so there is nothing to remove before the start.

    int toChild[2] = { -1, -1 };
    int fromChild[2] = { -1, -1 };
    if (! makePipe (toChild))
    {
        fail ({}, std::move (callback));
        return false;
    }
    if (! makePipe (fromChild))
    {
        closeFd (toChild[0]);
        closeFd (toChild[1]);
        fail ({}, std::move (callback));
        return false;
    }

    const auto path = program.getFullPathName().toStdString();
    char* argv[] = { const_cast<char*> (path.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, fromChild[1], STDOUT_FILENO);
    // Nothing else of this process reaches the program: an inherited end of another child's
    // pipe would keep that child's reader waiting for as long as the program runs.
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

    // The program starts with the default signal handling: it would otherwise inherit the
    // ignored SIGPIPE above and the calling thread's blocked signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init (&attributes);
    sigset_t defaults, none;
    sigemptyset (&defaults);
    sigaddset (&defaults, SIGPIPE);
    sigemptyset (&none);
    posix_spawnattr_setsigdefault (&attributes, &defaults);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t child = -1;
    const int error = ::posix_spawn (&child, path.c_str(), &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy (&actions);
    posix_spawnattr_destroy (&attributes);

    closeFd (toChild[0]);
    closeFd (fromChild[1]);
    // Only this process's end of the pipe: the program reads its own end as usual.
    ::fcntl (toChild[1], F_SETFL, ::fcntl (toChild[1], F_GETFL) | O_NONBLOCK);

    if (error != 0)
    {
        closeFd (toChild[1]);
        closeFd (fromChild[0]);
        {
            const juce::ScopedLock sl (lock);
            pid = -1;
        }
        fail (T (kCannotStart) + " (" + juce::String::fromUTF8 (std::strerror (error)) + ")", std::move (callback));
        return false;
    }

    {
        const juce::ScopedLock sl (lock);
        pid = child;
        writeFd = toChild[1];
        readFd = fromChild[0];
        lastError = {};
    }
    startThread (juce::Thread::Priority::normal);
    return true;
}

void AppCapture::request (juce::DynamicObject::Ptr request, Callback callback)
{
    const auto version = platform::systemVersion();
    if (! versionPasses (version))
    {
        const auto shown = version.isNotEmpty() ? version : juce::SystemStats::getOperatingSystemName();
        fail (T (kTooOld) + " (" + shown + ")", std::move (callback));
        return;
    }

    bool running = false;
    {
        const juce::ScopedLock sl (lock);
        running = pid > 0;
    }
    if (! running && ! start (callback))
        return;

    const int id = ++nextId;
    {
        const juce::ScopedLock sl (lock);
        pending[id] = std::move (callback);
    }

    if (request == nullptr)
        request = new juce::DynamicObject();
    request->setProperty ("id", id);
    const auto line = (juce::JSON::toString (juce::var (request.get()), true) + "\n").toStdString();

    Sent sent = Sent::broken;
    Callback refused;
    {
        // Under the lock: the reader may close the pipe when the program ends. The write
        // never waits, so the lock is not held for long.
        const juce::ScopedLock sl (lock);
        if (writeFd >= 0)
            sent = sendLine (writeFd, line);
        if (sent == Sent::full)
        {
            lastError = langText (kBusyId, kBusyEn);
            if (const auto found = pending.find (id); found != pending.end())
            {
                refused = std::move (found->second);
                pending.erase (found);
            }
        }
    }
    if (sent == Sent::full)
    {
        post (std::move (refused), failure (langText (kBusyId, kBusyEn)));
        return;
    }
    if (sent == Sent::broken)
        helperDied (T (kStopped));

    juce::Timer::callAfterDelay (kReplyTimeoutMs, [this, alive = alive, id] {
        if (! alive->load())
            return;
        Callback expired;
        juce::String text;
        {
            const juce::ScopedLock sl (lock);
            if (const auto found = pending.find (id); found != pending.end())
            {
                expired = std::move (found->second);
                pending.erase (found);
                lastError = T (kNoAnswer);
                text = lastError;
            }
        }
        if (expired != nullptr)
            expired (failure (text));
    });
}

void AppCapture::run()
{
    int fd = -1;
    {
        const juce::ScopedLock sl (lock);
        fd = readFd;
    }
    const auto closeRead = [this] {
        const juce::ScopedLock sl (lock);
        closeFd (readFd);
    };

    // Bytes, not text: a character may be split between two reads.
    std::string buffer;
    char chunk[kReadChunk];
    for (;;)
    {
        if (threadShouldExit())
        {
            closeRead();
            return;
        }

        pollfd waiting { fd, POLLIN, 0 };
        const int ready = ::poll (&waiting, 1, kReaderWakeMs);
        if (ready == 0 || (ready < 0 && errno == EINTR))
            continue;
        const auto n = ready < 0 ? -1 : ::read (fd, chunk, sizeof (chunk));
        if (n < 0 && errno == EINTR)
            continue;

        if (n > 0)
        {
            buffer.append (chunk, (size_t) n);
            for (auto end = buffer.find ('\n'); end != std::string::npos; end = buffer.find ('\n'))
            {
                const auto reply = juce::JSON::parse (juce::String::fromUTF8 (buffer.data(), (int) end));
                buffer.erase (0, end + 1);
                Callback callback;
                {
                    const juce::ScopedLock sl (lock);
                    if (const auto found = pending.find (replyId (reply)); found != pending.end())
                    {
                        callback = std::move (found->second);
                        pending.erase (found);
                    }
                }
                post (std::move (callback), reply);
            }
            continue;
        }

        closeRead();
        if (threadShouldExit())
            return;
        helperDied (T (kStopped));
        return;
    }
}

void AppCapture::helperDied (const juce::String& reason)
{
    std::map<int, Callback> failed;
    int child = -1;
    {
        const juce::ScopedLock sl (lock);
        lastError = reason;
        failed.swap (pending);
        if (pid > 0)
        {
            closeFd (writeFd);
            child = pid;
            pid = -1;
        }
    }
    // Called for a failed write: the reader of the forgotten program has nothing left to do.
    if (juce::Thread::getCurrentThread() != this)
        signalThreadShouldExit();

    for (auto& [id, callback] : failed)
        post (std::move (callback), failure (reason));
    if (child > 0)
        reap (child, false);
}

} // namespace vx
