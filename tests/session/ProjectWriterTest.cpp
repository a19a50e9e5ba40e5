// The project writer thread: documents written off the caller's thread, requests made during a
// write coalesced into one later write of the newest document, failures reported, and what is
// waiting written before the writer goes.
#include "prefs/TempHome.h"
#include "session/AtomicFile.h"
#include "session/JsonInput.h"
#include "session/ProjectWriter.h"
#include "session/Session.h"
#include "support/WriteHold.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace vx;

namespace
{
juce::var named (const juce::String& name)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("mixerName", name);
    return juce::var (o);
}

juce::String nameIn (const juce::File& f)
{
    juce::var v;
    return readJsonFileBounded (f, v).isEmpty() ? v["mixerName"].toString() : juce::String ("<unreadable>");
}

struct WriterFixture : ::testing::Test
{
    vxtest::TempHome home;
    juce::File file = home.root.getChildFile ("project").getChildFile ("native-state.json");
    juce::File backup = file.getSiblingFile ("native-state.json.bak");
    std::mutex reportsLock;
    std::vector<juce::String> reports;
    std::atomic<bool> reportedOnCaller { false };
    const std::thread::id caller = std::this_thread::get_id();

    ProjectWriter::Report report()
    {
        return [this] (const juce::String& error)
        {
            if (std::this_thread::get_id() == caller)
                reportedOnCaller = true;
            const std::lock_guard<std::mutex> hold (reportsLock);
            reports.push_back (error);
        };
    }
};
} // namespace

TEST_F (WriterFixture, RequestsDuringAWriteAreCoalescedIntoTheNewest)
{
    vxtest::WriteHold hold;
    ProjectWriter writer (report());
    writer.beforeWrite = hold.hook();

    writer.write (file, named ("FIRST"), backup);
    ASSERT_TRUE (hold.waitUntilHeld());
    // The caller is free while the first write is held; three more saves are asked for.
    for (const char* name : { "SECOND", "THIRD", "LAST" })
        writer.write (file, named (name), backup);
    hold.release();
    writer.flush();

    EXPECT_EQ (hold.writes(), 2) << "the three requests made during the write become one";
    EXPECT_EQ (nameIn (file), "LAST");
    EXPECT_EQ (nameIn (backup), "FIRST");
    EXPECT_EQ (reports, (std::vector<juce::String> { "", "" }));
    EXPECT_FALSE (reportedOnCaller.load());
}

TEST_F (WriterFixture, FailuresAreReportedAndTheWaitingDocumentIsWrittenAtTheEnd)
{
    {
        ProjectWriter writer (report());
        // A file where the folder should be: the write fails and says so.
        ASSERT_TRUE (file.getParentDirectory().replaceWithText ("not a folder"));
        writer.write (file, named ("LOST"), backup);
        writer.flush();
        ASSERT_EQ (reports.size(), 1u);
        EXPECT_TRUE (reports[0].contains ("native-state.json")) << reports[0];

        ASSERT_TRUE (file.getParentDirectory().deleteFile());
        writer.write (file, named ("KEPT"), backup);
    } // the writer goes with a document still queued
    EXPECT_EQ (nameIn (file), "KEPT");
    EXPECT_EQ (reports.size(), 2u);
}

TEST_F (WriterFixture, StaleTemporariesOfTheWriterAreRemovedAndNothingElse)
{
    const auto folder = file.getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    const juce::StringArray stale { ".native-state.json.tmp-a1B2c3", ".native-state.json.bak.tmp-ZZ99zz" };
    const juce::StringArray kept { "native-state.json", ".native-state.json.tmp-toolong", ".native-state.json.tmp-",
                                   ".native-state.json.bak.tmp-abc", "native-state.json.tmp-a1B2c3", ".prefs.json.tmp-a1B2c3" };
    for (const auto& name : stale)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("{\"mixerName\": \"HAL"));
    for (const auto& name : kept)
        ASSERT_TRUE (folder.getChildFile (name).replaceWithText ("x"));

    removeStaleTemporaries (file);
    removeStaleTemporaries (backup);
    for (const auto& name : stale)
        EXPECT_FALSE (folder.getChildFile (name).exists()) << name;
    for (const auto& name : kept)
        EXPECT_TRUE (folder.getChildFile (name).existsAsFile()) << name;
}

// The file keeps its exact form: JUCE's multi-line JSON with every line ended by "\r\n", also
// around strings that hold line ends of their own, and the text reads back as the document.
TEST (DocumentText, EveryLineEndsWithCrLfAndTheTextReadsBack)
{
    auto* o = new juce::DynamicObject();
    juce::var document (o);
    o->setProperty ("mixerName", "two\nlines\r\nand a\rreturn");
    juce::Array<juce::var> list { 1, -2.5, "x", juce::var (new juce::DynamicObject()) };
    o->setProperty ("list", list);
    o->setProperty ("empty", juce::Array<juce::var>());

    const auto text = Session::documentText (document);
    const auto reference = juce::JSON::toString (document).replace ("\r\n", "\n").replace ("\n", "\r\n") + "\r\n";
    EXPECT_EQ (text, reference);
    EXPECT_TRUE (text.endsWith ("}\r\n"));
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));
    juce::var back;
    ASSERT_EQ (parseJsonBounded (text, back), "");
    EXPECT_EQ (back["mixerName"].toString(), "two\nlines\r\nand a\rreturn");
    EXPECT_EQ (juce::JSON::toString (back), juce::JSON::toString (document));
}
