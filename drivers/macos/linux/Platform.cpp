/*
 * Supplies host time, delayed jobs, system logging and bundle look-up. Time comes from a clock
 * found in the process by symbol, or from the steady clock while none is stored; lookUpClock()
 * publishes that pointer atomically and the time functions read it without a lock. Delayed jobs go
 * into a mutex-guarded queue that one lazily started thread drains. The bundle path is worked out
 * from this code's own address and accepted only if the identifier in its Info.plist matches.
 */
#include "linux/Platform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <sys/stat.h>
#include <syslog.h>
#include <thread>

namespace vxhal::platform {

namespace {

std::atomic<const TestClock*> gTestClock { nullptr };

// One thread, started on first use; jobs run in the order of their due times.
class Worker
{
public:
    ~Worker()
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            // Set under the lock so the worker cannot miss it between testing the flag and going
            // to sleep. A job already running is finished before join() returns; queued ones are
            // dropped.
            stopping = true;
            jobs.clear();
        }
        wake.notify_all();
        if (thread.joinable())
            thread.join();
    }

    void post (double delaySeconds, std::function<void()> job)
    {
        // A zero, negative or NaN delay fails the comparison and becomes 0, so the job is due at
        // once.
        const auto due = std::chrono::steady_clock::now()
                       + std::chrono::duration_cast<std::chrono::steady_clock::duration> (
                           std::chrono::duration<double> (delaySeconds > 0 ? delaySeconds : 0));
        {
            std::lock_guard<std::mutex> lock (mutex);
            if (stopping)
                return;
            // Jobs with equal due times keep their posting order, as a multimap inserts an equal
            // key after the existing ones.
            jobs.emplace (due, std::move (job));
            if (! thread.joinable())
                thread = std::thread ([this] { run(); });
        }
        // Wakes the worker even if it is already waiting on a later job: with one due in 10 s, a
        // new one due in 1 s must shorten the wait.
        wake.notify_all();
    }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock (mutex);
        while (! stopping)
        {
            if (jobs.empty())
            {
                wake.wait (lock);
                continue;
            }
            // A copy, not a reference: the wait below releases the mutex, and the destructor may
            // clear the map meanwhile.
            const auto due = jobs.begin()->first;
            if (std::chrono::steady_clock::now() < due)
            {
                wake.wait_until (lock, due);
                continue;
            }
            auto job = std::move (jobs.begin()->second);
            jobs.erase (jobs.begin());
            // The job runs unlocked so that it may call post() itself; the mutex is not recursive.
            // It was moved out and erased first, so the map may change freely meanwhile.
            lock.unlock();
            job();
            lock.lock();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> jobs;
    bool stopping = false;
    std::thread thread;
};

Worker gWorker;

} // namespace

void lookUpClock()
{
    // Stores null when the symbol is not found, which puts the readers back on the steady clock.
    gTestClock.store (static_cast<const TestClock*> (dlsym (RTLD_DEFAULT, kTestClockSymbol)),
                      std::memory_order_release);
}

uint64_t hostTimeNow()
{
    if (const auto* c = gTestClock.load (std::memory_order_acquire); c != nullptr && c->now != nullptr)
        return c->now();
    return uint64_t (std::chrono::duration_cast<std::chrono::nanoseconds> (
                         std::chrono::steady_clock::now().time_since_epoch())
                         .count());
}

void hostTimeBase (uint32_t& numerator, uint32_t& denominator)
{
    numerator = denominator = 1;   // the system clock counts nanoseconds
    if (const auto* c = gTestClock.load (std::memory_order_acquire);
        c != nullptr && c->numerator != 0 && c->denominator != 0)
    {
        numerator = c->numerator;
        denominator = c->denominator;
    }
}

void runLater (double delaySeconds, std::function<void()> job) { gWorker.post (delaySeconds, std::move (job)); }

// The fixed format keeps percent signs in the text from being read as conversions.
void logNotice (const char* text) { syslog (LOG_NOTICE, "%s", text); }

bool bundleInfoString (const std::string& bundle, const char* key, std::string& value)
{
    // A plain text search, not a property list parser: it takes the first match of the key, and
    // leaves value untouched on every false return.
    std::ifstream in (bundle + "/Contents/Info.plist", std::ios::binary);
    if (! in)
        return false;
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    const std::string keyTag = std::string ("<key>") + key + "</key>";
    const auto k = text.find (keyTag);
    if (k == std::string::npos)
        return false;
    const auto open = text.find ("<string>", k + keyTag.size());
    if (open == std::string::npos)
        return false;
    // Only white space may stand between the key and its string.
    for (auto i = k + keyTag.size(); i < open; ++i)
        if (text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && text[i] != '\r')
            return false;
    // 8 is the length of "<string>".
    const auto start = open + 8;
    const auto close = text.find ("</string>", start);
    if (close == std::string::npos)
        return false;
    value = text.substr (start, close - start);
    return true;
}

std::string ownBundlePath (const char* identifier)
{
    Dl_info info {};
    // Passing an address inside this library makes dladdr name the library's file, not the host's
    // executable.
    if (dladdr (reinterpret_cast<void*> (&ownBundlePath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    // <bundle>/Contents/MacOS/<library>
    char* resolved = realpath (info.dli_fname, nullptr);
    if (resolved == nullptr)
        return {};
    std::string path (resolved);
    std::free (resolved);
    // Cuts three trailing components: /x/A.driver/Contents/MacOS/A becomes /x/A.driver.
    for (int i = 0; i < 3; ++i)
    {
        const auto slash = path.rfind ('/');
        if (slash == std::string::npos)
            return {};
        path.erase (slash);
    }
    std::string id;
    if (! bundleInfoString (path, "CFBundleIdentifier", id) || id != identifier)
        return {};
    return path;
}

std::string fileUrl (const std::string& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    // Unsigned, so bytes above 127 give a valid index into hex. Each byte is escaped by itself: a
    // space (0x20) becomes %20, and a UTF-8 é becomes %C3%A9. Slashes stay as separators.
    for (unsigned char c : path)
    {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
                        || c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain)
            url += char (c);
        else
        {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

} // namespace vxhal::platform
