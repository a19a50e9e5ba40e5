/*
 * Limits a user to one instance through flock, and turns quit signals into an ordinary callback.
 * The signal handler only writes to a non-blocking pipe; the event loop drains it and then calls
 * quit, outside the signal's context.
 */
#include "app/ProcessLife.h"

#include "session/Prefs.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vx
{

bool runsBesideAnInstance (const juce::String& commandLine)
{
    return commandLine.contains ("--selftest") || commandLine.contains ("--screenshot");
}

juce::File instanceLockFile() { return Prefs::file().getSiblingFile ("instance.lock"); }

InstanceLock::InstanceLock (const juce::File& file)
{
    taken = true;
    if (! file.getParentDirectory().createDirectory())
        return;
    fd = ::open (file.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    int result;
    do
        result = ::flock (fd, LOCK_EX | LOCK_NB);
    while (result != 0 && errno == EINTR);
    taken = result == 0 || errno != EWOULDBLOCK;
}

InstanceLock::~InstanceLock()
{
    if (fd >= 0)
        ::close (fd); // releases the lock
}

namespace
{
int quitPipe[2] = { -1, -1 };

extern "C" void onQuitSignal (int)
{
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write (quitPipe[1], &byte, 1); // full pipe: a quit is already waiting
    errno = saved;
}
} // namespace

void routeQuitSignals (std::function<void()> quit)
{
    // A second call stops here, as the pipe already exists.
    if (quitPipe[0] >= 0 || ::pipe2 (quitPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    juce::LinuxEventLoop::registerFdCallback (quitPipe[0], [quit = std::move (quit)] (int fd)
    {
        char bytes[64];
        // Several signals before one wake-up become a single quit.
        while (::read (fd, bytes, sizeof (bytes)) > 0) {}
        quit();
    });

    // Installed last, once the pipe the handler writes to exists and is watched.
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : { SIGTERM, SIGINT, SIGHUP })
        ::sigaction (signal, &action, nullptr);
}

} // namespace vx
