#pragma once
// The process's ties to the system around it: the single-instance lock of the user, and the
// quit signals of a logout or a `kill`, which end the run through the application's own quit.
#include <juce_core/juce_core.h>

#include <functional>

namespace vx
{

// Whether a run with this command line may start beside a running console: a self test or a
// screenshot run may; an ordinary start or a strip shot may not.
bool runsBesideAnInstance (const juce::String& commandLine);

// "instance.lock" in the user's configuration folder: the console runs once per user, and users
// of the same machine each have their own.
juce::File instanceLockFile();

// An exclusive lock on a file, held until the object goes or the process ends (the system
// releases it also after a crash). Its descriptor is closed on exec, so no child keeps it.
class InstanceLock
{
public:
    // Creates the file (and its folder) when missing and tries to take the lock at once.
    explicit InstanceLock (const juce::File& file);
    ~InstanceLock();
    InstanceLock (const InstanceLock&) = delete;
    InstanceLock& operator= (const InstanceLock&) = delete;

    // False when another holder has the lock. A file that cannot be made or opened counts as
    // held: a lock the system refuses must not keep the console from starting.
    bool held() const noexcept { return taken; }

private:
    int fd = -1;
    bool taken = false;
};

// Routes SIGTERM, SIGINT and SIGHUP to `quit`, called on the message thread: the handler only
// writes a byte into a pipe that JUCE's event loop watches. Call once, on the message thread.
void routeQuitSignals (std::function<void()> quit);

} // namespace vx
