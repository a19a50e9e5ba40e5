#pragma once
// What the capture client tests share: a temporary folder, stand-in programs written as small
// shell scripts, a recorder of callbacks that also notes where each ran, and a way to let the
// message thread deliver them.
#include "integration/AppCapture.h"
#include "integration/Platform.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

#include <unistd.h>

namespace vxtest
{

// True once no process with that id exists any more; a zombie still counts as existing.
inline bool processGone (int pid, int timeoutMs = 3000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        if (::kill (pid, 0) != 0 && errno == ESRCH)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// True once no child of this process that runs the program named `programName` is a zombie
// (an ended program nobody reaped), waiting at most `timeoutMs`. It needs no process id, which
// an ended program no longer shows; other tests' children in the same process do not count.
inline bool noZombieChildren (const juce::String& programName, int timeoutMs = 3000)
{
    const auto self = ::getpid();
    const auto name = programName.substring (0, 15); // the kernel keeps 15 characters
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    for (;;)
    {
        bool zombie = false;
        for (const auto& entry : juce::File ("/proc").findChildFiles (juce::File::findDirectories, false))
        {
            // "pid (name) state ppid ...": the name may hold spaces and parentheses.
            const auto stat = entry.getChildFile ("stat").loadFileAsString();
            const auto comm = stat.fromFirstOccurrenceOf ("(", false, false).upToLastOccurrenceOf (")", false, false);
            const auto rest = stat.fromLastOccurrenceOf (")", false, false).trimStart();
            if (comm == name && rest.isNotEmpty() && rest[0] == 'Z' && rest.substring (1).trim().getIntValue() == self)
                zombie = true;
        }
        if (! zombie)
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}

// Whether another thread can take the lock within 200 ms (the calling thread may hold it
// recursively).
inline bool lockIsFree (juce::CriticalSection& lock)
{
    // The reader thread may hold the lock for a moment at the same time; a lock held by the
    // callback's caller stays held for as long as this waits.
    bool taken = false;
    std::thread probe ([&] {
        for (int attempt = 0; attempt < 200 && ! taken; ++attempt)
        {
            taken = lock.tryEnter();
            if (taken)
                lock.exit();
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });
    probe.join();
    return taken;
}

struct Call
{
    int tag;
    juce::var reply;
    bool onMessageThread;
    bool lockFree;
};

class CaptureFixture : public ::testing::Test
{
protected:
    juce::File dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                         .getChildFile ("vx-capture-test-" + juce::Uuid().toString());
    juce::File log = dir.getChildFile ("input.log");
    std::vector<Call> calls;
    std::unique_ptr<vx::AppCapture> client = std::make_unique<vx::AppCapture>();

    void SetUp() override
    {
        dir.createDirectory();
        vx::platform::setSystemVersion (std::nullopt);
    }

    void TearDown() override
    {
        client.reset();
        vx::platform::setSystemVersion (std::nullopt);
        for (const auto& c : calls)
        {
            EXPECT_TRUE (c.onMessageThread) << "callback " << c.tag;
            EXPECT_TRUE (c.lockFree) << "callback " << c.tag;
        }
        dir.deleteRecursively();
    }

    // A stand-in program: `body` runs after helpers that read ids and answer. LOG is the file of
    // the lines it received, DIR the test's folder.
    juce::File standIn (const juce::String& body, const juce::String& name = "stand-in")
    {
        const auto file = dir.getChildFile (name);
        juce::String text;
        text << "#!/bin/sh\n"
             << "LOG='" << log.getFullPathName() << "'\n"
             << "DIR='" << dir.getFullPathName() << "'\n"
             << "idof() { printf '%s\\n' \"$1\" | sed -n 's/.*\"id\": *\\([0-9][0-9]*\\).*/\\1/p'; }\n"
             << "take() { IFS= read -r line || exit 0; printf '%s\\n' \"$line\" >> \"$LOG\"; id=$(idof \"$line\"); }\n"
             << "reply() { printf '{\"id\":%s,\"ok\":true,\"n\":%s}\\n' \"$1\" \"$1\"; }\n"
             << "echoloop() { while take; do reply \"$id\"; done; }\n"
             << body << "\n";
        file.replaceWithText (text, false, false, "\n");
        file.setExecutePermission (true);
        return file;
    }

    // Starts nothing; the client will run `program` on its first request.
    void use (const juce::File& program) { client->setProgram (program); }

    vx::AppCapture::Callback recorder (int tag)
    {
        auto* capture = client.get();
        return [this, tag, capture] (const juce::var& reply) {
            calls.push_back ({ tag, reply, juce::MessageManager::existsAndIsCurrentThread(), lockIsFree (capture->lock) });
        };
    }

    void send (int tag, const juce::String& cmd = "list")
    {
        juce::DynamicObject::Ptr request = new juce::DynamicObject();
        request->setProperty ("cmd", cmd);
        client->request (request, recorder (tag));
    }

    bool waitForCalls (size_t n, int timeoutMs = 5000)
    {
        return pumpUntil ([&] { return calls.size() >= n; }, timeoutMs);
    }

    int runningPid()
    {
        const juce::ScopedLock sl (client->lock);
        return client->pid;
    }

    juce::StringArray loggedLines() const
    {
        juce::StringArray lines;
        lines.addLines (log.loadFileAsString());
        lines.removeEmptyStrings();
        return lines;
    }
};

inline juce::String errorOf (const Call& c) { return c.reply["error"].toString(); }
inline bool okOf (const Call& c) { return (bool) c.reply["ok"]; }

} // namespace vxtest
