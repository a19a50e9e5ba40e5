/*
 * Drives a vx::AppCapture client against small shell scripts that play the helper program, and
 * checks how replies, time-outs, failures and shutdown come out. A test picks a script with use(),
 * sends tagged requests and pumps the message loop until the recorder has put enough callbacks
 * into calls, which keeps the order of arrival. Tags are the test's own labels, while ids are the
 * numbers the client writes into the JSON, so the two are checked apart. The process and pipe
 * checks take the client's pid and descriptors under its lock and look them up in /proc.
 */
#include "CaptureFixture.h"

#include "session/Prefs.h"

#include <map>
#include <sys/wait.h>
#include <unistd.h>

using namespace vxtest;

namespace
{
// Compared letter for letter with the error field of a reply. The English wordings stand in
// FailureTextsFollowTheInterfaceLanguage, so a changed message needs both places updated.
const char* const kStopped = "Helper audio aplikasi berhenti (diblokir sistem?)";
const char* const kNoAnswer = "Helper audio aplikasi tidak menjawab";
const char* const kMissing = "Helper velmo-vizado tidak ditemukan";

using Clock = std::chrono::steady_clock;
} // namespace

TEST_F (CaptureFixture, IdsCountFromOneAndRepliesReachTheirOwnRequest)
{
    // The second request is answered first, and a reply for an id nobody asked for comes between.
    use (standIn ("take; a=$id; take; b=$id\n"
                  "printf '{\"id\":%s,\"ok\":true,\"who\":\"second\"}\\n' \"$b\"\n"
                  "printf '{\"id\":99,\"ok\":true,\"who\":\"stray\"}\\n'\n"
                  "printf '{\"id\":%s,\"ok\":true,\"who\":\"first\"}\\n' \"$a\"\n"
                  "echoloop"));
    send (1, "list");
    send (2, "aggregate");
    ASSERT_TRUE (waitForCalls (2));
    ASSERT_EQ (calls.size(), 2u);
    EXPECT_EQ (calls[0].tag, 2);
    EXPECT_EQ ((int) calls[0].reply["id"], 2);
    EXPECT_EQ (calls[0].reply["who"].toString(), "second");
    EXPECT_EQ (calls[1].tag, 1);
    EXPECT_EQ ((int) calls[1].reply["id"], 1);
    EXPECT_EQ (calls[1].reply["who"].toString(), "first");

    // Each request reached the program as one JSON object on its own line, fields kept.
    const auto lines = loggedLines();
    ASSERT_EQ (lines.size(), 2);
    const auto first = juce::JSON::parse (lines[0]);
    const auto second = juce::JSON::parse (lines[1]);
    EXPECT_EQ ((int) first["id"], 1);
    EXPECT_EQ (first["cmd"].toString(), "list");
    EXPECT_EQ ((int) second["id"], 2);
    EXPECT_EQ (second["cmd"].toString(), "aggregate");

    send (3);
    ASSERT_TRUE (waitForCalls (3));
    EXPECT_EQ ((int) calls[2].reply["id"], 3);
    // waitForCalls returns as soon as three calls are in; a stray handed to some callback would
    // show up as a fourth only in this extra time.
    pumpFor (100);
    EXPECT_EQ (calls.size(), 3u) << "the stray reply reached nobody";
}

TEST_F (CaptureFixture, SplitRepliesAndRepliesSharingAReadArriveOnceAndWhole)
{
    // The first reply is cut inside a three-byte character; the next two leave in one write.
    use (standIn ("take\n"
                  "printf '{\"id\":%s,\"ok\":true,\"text\":\"Privacy \\342\\200' \"$id\"\n"
                  "sleep 0.3\n"
                  "printf '\\272 Audio\"}\\n'\n"
                  "take; a=$id; take; b=$id\n"
                  "printf '{\"id\":%s,\"ok\":true}\\n{\"id\":%s,\"ok\":true}\\n' \"$a\" \"$b\"\n"
                  "echoloop"));
    send (1);
    ASSERT_TRUE (waitForCalls (1));
    // The shell's octal \342\200 and \272 are the bytes e2 80 ba, a single character. With 0.3 s
    // between the writes the halves normally come in separate reads, so the bytes have to be
    // joined up to the line end before they are decoded.
    EXPECT_EQ (calls[0].reply["text"].toString(), juce::String::fromUTF8 ("Privacy \xe2\x80\xba Audio"));

    send (2);
    send (3);
    ASSERT_TRUE (waitForCalls (3));
    pumpFor (200);
    ASSERT_EQ (calls.size(), 3u);
    EXPECT_EQ (calls[1].tag, 2);
    EXPECT_EQ (calls[2].tag, 3);
    EXPECT_TRUE (okOf (calls[1]) && okOf (calls[2]));
}

TEST_F (CaptureFixture, AStalledReplyTimesOutOnceAndTheProgramKeepsServing)
{
    // Request 1 is answered only after its time-out; request 2 at once.
    use (standIn ("take; a=$id; take; reply \"$id\"\n"
                  "sleep 5; reply \"$a\"\n"
                  "echoloop"));
    // Taken before the sends, so the measured time cannot come out shorter than the client's own
    // wait.
    const auto start = Clock::now();
    send (1);
    send (2);
    ASSERT_TRUE (waitForCalls (1));
    EXPECT_EQ (calls[0].tag, 2);
    // Noted while request 1 is still open, to show later that a time-out does not replace the
    // program.
    const int program = runningPid();

    ASSERT_TRUE (waitForCalls (2, 6000));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - start).count();
    EXPECT_EQ (calls[1].tag, 1);
    EXPECT_FALSE (okOf (calls[1]));
    EXPECT_EQ (errorOf (calls[1]), kNoAnswer);
    // The time-out is about 4 s. The upper bound stays below the 5 s the script sleeps, so the
    // failure cannot have been set off by the late reply.
    EXPECT_GE (waited, 3950);
    EXPECT_LT (waited, 4900);

    // The late reply finds nobody; the same program answers the next request.
    pumpFor (1500);
    // With the time-out at 4.0 s the pumping ends near 5.5 s, past the late reply at about 5 s,
    // which must not add a third call.
    EXPECT_EQ (calls.size(), 2u);
    send (3);
    ASSERT_TRUE (waitForCalls (3));
    EXPECT_EQ (calls[2].tag, 3);
    EXPECT_TRUE (okOf (calls[2]));
    EXPECT_EQ (runningPid(), program);
    // The success of request 3 does not clear lastError; it still holds the text of the last
    // failure.
    EXPECT_EQ (client->lastError, kNoAnswer);
}

TEST_F (CaptureFixture, AProgramThatEndsFailsItsOpenRequestsInOrderAndIsReplacedAndReaped)
{
    // The first run reads two requests and leaves; later runs answer.
    use (standIn ("if [ -e \"$DIR/ran\" ]; then echoloop; fi\n"
                  ": > \"$DIR/ran\"; take; take; exit 0"));
    send (1);
    send (2);
    ASSERT_TRUE (waitForCalls (2));
    EXPECT_EQ (calls[0].tag, 1);
    EXPECT_EQ (calls[1].tag, 2);
    for (const auto& c : calls)
    {
        EXPECT_FALSE (okOf (c));
        EXPECT_EQ (errorOf (c), kStopped);
    }
    // The kernel names a script's process after the script file, so the default name from
    // standIn() is the one to look for.
    EXPECT_TRUE (noZombieChildren ("stand-in")) << "the ended program was left a zombie";

    send (3);
    ASSERT_TRUE (waitForCalls (3));
    EXPECT_TRUE (okOf (calls[2])) << errorOf (calls[2]);
    // Ids run on across the restart: the first request the new program sees carries 3, not 1.
    EXPECT_EQ ((int) calls[2].reply["id"], 3);
    EXPECT_GT (runningPid(), 0) << "no new program answered";
}

TEST_F (CaptureFixture, AProgramThatEndsAtOnceFailsTheRequestOnce)
{
    // The write may meet a closed pipe or the reader may see the end first: one answer either way.
    use (standIn ("exit 0"));
    send (1);
    ASSERT_TRUE (waitForCalls (1));
    // If a failed write and the end of the output both reported the failure, the second report
    // would arrive in this time.
    pumpFor (300);
    ASSERT_EQ (calls.size(), 1u);
    EXPECT_EQ (errorOf (calls[0]), kStopped);
    EXPECT_EQ (runningPid(), -1);
}

TEST_F (CaptureFixture, TheSystemVersionIsCheckedOnEveryRequestBeforeAnythingStarts)
{
    use (standIn (": > \"$DIR/started\"; echoloop"));
    const auto started = dir.getChildFile ("started");
    struct Case
    {
        const char* version;
        bool passes;
    };
    // The refused versions have to come first: once a version passes, the marker file exists and a
    // program runs, which the refused branch rules out. The values pin a comparison by numeric
    // parts: 14.10 passes because 10 is above 2, though as a decimal it is below 14.2; 9.9 fails,
    // though as text it sorts after 14.2; a bare 14 counts as lower than 14.2.
    const Case cases[] = { { "14.1", false }, { "13.9", false }, { "14", false }, { "9.9", false },
                           { "14.2", true },  { "15.0", true },  { "14.10", true }, { "26", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        // Drops the previous answer, so the wait below is for a new one and calls[0] belongs to
        // this version.
        calls.clear();
        vx::platform::setSystemVersion (juce::String (c.version));
        send (1);
        ASSERT_TRUE (waitForCalls (1));
        if (c.passes)
        {
            EXPECT_TRUE (okOf (calls[0])) << errorOf (calls[0]);
            EXPECT_TRUE (started.existsAsFile());
        }
        else
        {
            EXPECT_EQ (errorOf (calls[0]), juce::String ("Butuh versi sistem 14.2 atau lebih baru (") + c.version + ")");
            EXPECT_EQ (runningPid(), -1);
            EXPECT_FALSE (started.existsAsFile()) << "a program was started";
        }
    }

    // An unreadable version fails too and names the system instead.
    calls.clear();
    vx::platform::setSystemVersion (juce::String());
    // The passing cases have already started a program, so a refusal here shows that the check is
    // not tied to the first start.
    send (1);
    ASSERT_TRUE (waitForCalls (1));
    EXPECT_EQ (errorOf (calls[0]),
               "Butuh versi sistem 14.2 atau lebih baru (" + juce::SystemStats::getOperatingSystemName() + ")");
    EXPECT_EQ (client->lastError, errorOf (calls[0]));
}

TEST_F (CaptureFixture, AMissingOrUnstartableProgramFailsWithoutUsingAnId)
{
    // A folder with the program's name exists but cannot be run, so it has to count as missing,
    // like a path with nothing there.
    const auto folder = dir.getChildFile ("velmo-vizado");
    folder.createDirectory();
    const auto plain = dir.getChildFile ("not-executable");
    // Written without execute permission: the file is found, and only the attempt to run it fails,
    // with EACCES.
    plain.replaceWithText ("#!/bin/sh\n");

    use (dir.getChildFile ("missing"));
    send (1);
    // The program changes between sends without any pumping, so a request must fail for the path
    // set when it was made, not for the one set last.
    use (folder);
    send (2);
    use (plain);
    send (3);
    ASSERT_TRUE (waitForCalls (3));
    EXPECT_EQ (errorOf (calls[0]), kMissing);
    EXPECT_EQ (errorOf (calls[1]), kMissing);
    EXPECT_EQ (errorOf (calls[2]), "Helper audio aplikasi tidak bisa dijalankan (" + juce::String (std::strerror (EACCES)) + ")");
    EXPECT_EQ (runningPid(), -1);

    use (standIn ("echoloop"));
    send (4);
    ASSERT_TRUE (waitForCalls (4));
    EXPECT_EQ ((int) calls[3].reply["id"], 1) << "failed starts used no id";
}

TEST_F (CaptureFixture, FailureTextsFollowTheInterfaceLanguage)
{
    const char* forced = std::getenv ("VX_LANG");
    // The texts below follow Prefs only when no language is forced. A VX_LANG value that
    // forcedLanguageFrom turns down gives a negative number and does not skip the test.
    if (forced != nullptr && vx::forcedLanguageFrom (forced) >= 0)
        GTEST_SKIP() << "VX_LANG is set for this run";
    const int before = vx::Prefs::get().lang;
    vx::Prefs::get().lang = 1;
    use (dir.getChildFile ("missing"));
    send (1);
    use (standIn ("exit 0"));
    send (2);
    vx::platform::setSystemVersion (juce::String ("14.1"));
    send (3);
    // Not asserted here: a failed ASSERT leaves the test at once, and lang would stay changed for
    // the tests that follow. It is put back first, then the count is asserted.
    waitForCalls (3);
    vx::Prefs::get().lang = before;
    ASSERT_EQ (calls.size(), 3u);
    // Looked up by tag because the order of arrival is not fixed: request 2 fails only once its
    // program has ended, while request 3 is refused without starting one.
    std::map<int, juce::String> byTag;
    for (const auto& c : calls)
        byTag[c.tag] = errorOf (c);
    EXPECT_EQ (byTag[1], "The velmo-vizado helper was not found");
    EXPECT_EQ (byTag[2], "The app-audio helper stopped (blocked by the system?)");
    EXPECT_EQ (byTag[3], "Needs system version 14.2 or newer (14.1)");
}

TEST_F (CaptureFixture, DestroyingTheClientEndsTheProgramAndCallsNothing)
{
    // A program that never answers and logs how it was told to stop.
    use (standIn ("trap 'echo term >> \"$DIR/end\"; exit 0' TERM\n"
                  "while take; do :; done\n"
                  "echo eof >> \"$DIR/end\""));
    send (1);
    // The log appears when the script reads its first line, which is after the trap is set.
    // Without this wait the signal could reach a shell that has no trap yet.
    pumpUntil ([&] { return log.existsAsFile(); });
    const int program = runningPid();
    ASSERT_GT (program, 0);

    client.reset();
    // A limit of 0 means a single look, and a zombie still counts as existing, so the destructor
    // must have ended and reaped the program before it returned.
    EXPECT_TRUE (processGone (program, 0)) << "the program outlived the client";
    EXPECT_TRUE (dir.getChildFile ("end").loadFileAsString().isNotEmpty()) << "the program was not let to clean up";

    // The time-out armed for request 1 fires after the client is gone and does nothing.
    pumpFor (4500);
    // The recorder keeps a plain pointer to the client and uses its lock, so a callback after the
    // reset would also touch a destroyed object.
    EXPECT_TRUE (calls.empty());
}

TEST_F (CaptureFixture, AProgramThatIgnoresTheEndIsKilledAndReaped)
{
    // An ignored signal stays ignored across exec, and sleep does not read its input, so neither
    // SIGTERM nor a closed pipe ends it. exec keeps the process id, so the pid noted below stays
    // valid for sleep.
    use (standIn ("trap '' TERM; exec sleep 30"));
    send (1);
    pumpUntil ([&] { return runningPid() > 0; });
    const int program = runningPid();
    ASSERT_GT (program, 0);
    // This script writes no log to wait for, so a fixed pause gives the shell time to set its
    // trap.
    pumpFor (100);

    const auto start = Clock::now();
    client.reset();
    // Far below the 30 s of sleep, so the program cannot have ended by itself; it also bounds how
    // long the destructor may block on a program that does not obey.
    EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (3500));
    EXPECT_TRUE (processGone (program, 0));
    pumpFor (100);
    EXPECT_TRUE (calls.empty());
}

namespace
{
// Gives the target of a symbolic link, or an empty string when it cannot be read, as with a
// descriptor closed in the meantime. readlink adds no terminator, so the length comes from its
// result; targets beyond 255 bytes are cut.
juce::String linkOf (const juce::String& path)
{
    char target[256] = {};
    const auto n = ::readlink (path.toRawUTF8(), target, sizeof (target) - 1);
    return n > 0 ? juce::String (target, (size_t) n) : juce::String();
}
} // namespace

TEST_F (CaptureFixture, ChildrenHoldNoneOfTheClientsPipeEnds)
{
    // The program's standard input and output are the client's pipes, and beyond the standard
    // three it holds no pipe or socket of this process.
    use (standIn ("echoloop"));
    send (1);
    ASSERT_TRUE (waitForCalls (1));
    juce::String writeEnd, readEnd;
    {
        const juce::ScopedLock sl (client->lock);
        writeEnd = linkOf ("/proc/self/fd/" + juce::String (client->writeFd));
        readEnd = linkOf ("/proc/self/fd/" + juce::String (client->readFd));
    }
    // An empty name from a failed readlink would make the comparisons below meaningless, so the
    // test stops here.
    ASSERT_TRUE (writeEnd.startsWith ("pipe:"));
    ASSERT_TRUE (readEnd.startsWith ("pipe:"));

    const auto fdFolder = juce::File ("/proc/" + juce::String (runningPid()) + "/fd");
    std::map<int, juce::String> own;
    for (const auto& entry : fdFolder.findChildFiles (juce::File::findFilesAndDirectories, false))
        own[entry.getFileName().getIntValue()] = linkOf (entry.getFullPathName());
    ASSERT_FALSE (own.empty());
    EXPECT_EQ (own[0], writeEnd); // a pipe's two ends carry the same name
    EXPECT_EQ (own[1], readEnd);
    for (const auto& [fd, target] : own)
    {
        // Descriptor 2 is let through because standard error may be a pipe passed down from
        // whatever runs the tests.
        const bool shared = target.startsWith ("pipe:") || target.startsWith ("socket:");
        EXPECT_FALSE (fd > 2 && shared) << fd << " " << target;
    }

    // A program started later by anyone holds neither end.
    juce::ChildProcess later;
    // A write end inherited by another process would keep the pipe open after the client closes
    // it, and the program would not see the end of its input. $$ is the new shell's own id, so the
    // loop lists what that shell holds.
    ASSERT_TRUE (later.start (juce::StringArray { "/bin/sh", "-c", "for f in /proc/$$/fd/*; do readlink $f; done" }));
    const auto links = later.readAllProcessOutput();
    EXPECT_FALSE (links.contains (writeEnd)) << links;
    EXPECT_FALSE (links.contains (readEnd)) << links;
}
