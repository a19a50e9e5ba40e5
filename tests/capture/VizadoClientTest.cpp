// The client with the real velmo-vizado, found where the build bundles it, on a simulated world
// whose hooks make it slow, split its replies or end.
#include "CaptureFixture.h"

#include "integration/BundledResource.h"
#include "vizado/TwoAppWorld.h"

using namespace vxtest;

namespace
{
const char* const kWorld = vxtest::kTwoAppWorld;

// The base fixture supplies the client, the recorded calls and the directory. This class adds a
// world file and passes its path through the environment, so the variable must be set before a
// test sends its first request.
class VizadoClient : public CaptureFixture
{
protected:
    juce::File world = dir.getChildFile ("world.json");
    juce::File state = dir.getChildFile ("world.json.state");
    // Stays empty when the variable was not set at all, so that TearDown can tell unset from set
    // to an empty text.
    std::optional<std::string> savedWorld;

    void SetUp() override
    {
        CaptureFixture::SetUp();
        if (const char* old = std::getenv ("VX_VIZADO_WORLD"))
            savedWorld = old;
        ::setenv ("VX_VIZADO_WORLD", world.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // The base is torn down while the variable still names this test's world; the environment
        // goes back last.
        CaptureFixture::TearDown();
        if (savedWorld)
            ::setenv ("VX_VIZADO_WORLD", savedWorld->c_str(), 1);
        else
            ::unsetenv ("VX_VIZADO_WORLD");
    }

    // kWorld is an object left open: the hooks are further members, each with its leading comma,
    // and the brace added here closes it. Without hooks the plain world results.
    void writeWorld (const char* hooks = "")
    {
        world.replaceWithText (juce::String (kWorld) + hooks + "}", false, false, "\n");
    }

    void sendAggregate (int tag)
    {
        juce::DynamicObject::Ptr app = new juce::DynamicObject();
        app->setProperty ("key", "com.a.Alpha");
        app->setProperty ("name", "A");
        juce::DynamicObject::Ptr request = new juce::DynamicObject();
        request->setProperty ("cmd", "aggregate");
        request->setProperty ("input", "Card");
        request->setProperty ("apps", juce::Array<juce::var> { juce::var (app.get()) });
        client->request (request, recorder (tag));
    }

    // A missing file, unreadable JSON and a missing list also give 0, so a zero proves a clean-up
    // only together with a check that the state file exists.
    int stateObjects (const char* which) const
    {
        const auto parsed = juce::JSON::parse (state.loadFileAsString());
        const auto* list = parsed[which].getArray();
        return list != nullptr ? list->size() : 0;
    }
};
} // namespace

TEST_F (VizadoClient, TheBundledProgramIsFoundBesideTheExecutable)
{
    const auto program = vx::bundledResource ("velmo-vizado");
    EXPECT_EQ (program, juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getSiblingFile ("Resources/velmo-vizado"));
    EXPECT_TRUE (program.existsAsFile());
}

TEST_F (VizadoClient, RepliesArriveWholeAndDestructionRemovesWhatTheProgramMade)
{
    // The first reply comes in two writes, the third request is never answered.
    writeWorld (R"(, "split": {"request": 1, "at": 7, "ms": 200}, "stall": {"request": 3, "ms": 60000})");
    send (1, "list");
    sendAggregate (2);
    ASSERT_TRUE (waitForCalls (2));
    EXPECT_EQ (calls[0].tag, 1);
    EXPECT_EQ ((int) calls[0].reply["id"], 1);
    ASSERT_NE (calls[0].reply["apps"].getArray(), nullptr);
    EXPECT_EQ (calls[0].reply["apps"].getArray()->size(), 2);
    EXPECT_EQ (calls[1].tag, 2);
    EXPECT_EQ ((int) calls[1].reply["id"], 2);
    EXPECT_TRUE (okOf (calls[1])) << errorOf (calls[1]);
    EXPECT_EQ (calls[1].reply["label"].toString(), "Velmo Vorid Input");
    EXPECT_EQ ((int) calls[1].reply["base"], 2);
    EXPECT_EQ (stateObjects ("aggregates"), 1);
    EXPECT_EQ (stateObjects ("taps"), 1);

    send (3, "list");
    // Gives the third request time to reach the program, so that the client is destroyed with a
    // request open and the program stalled.
    pumpFor (200);
    const int program = runningPid();
    ASSERT_GT (program, 0);
    client.reset();
    EXPECT_TRUE (processGone (program, 0)) << "the program outlived the client";
    EXPECT_EQ (stateObjects ("aggregates"), 0);
    EXPECT_EQ (stateObjects ("taps"), 0);
    EXPECT_TRUE (state.existsAsFile());
    // A callback for the open third request would arrive during this pump and make the count 3.
    pumpFor (200);
    EXPECT_EQ (calls.size(), 2u);
}

TEST_F (VizadoClient, AStalledRequestTimesOutAndTheSameProgramAnswersTheNext)
{
    // The stall outlasts the client's 4000 ms time-out by a second, and the 6000 ms wait below
    // leaves room for the failure to come first.
    writeWorld (R"(, "stall": {"request": 1, "ms": 5000})");
    send (1, "list");
    ASSERT_TRUE (waitForCalls (1, 6000));
    EXPECT_EQ (errorOf (calls[0]), "Helper audio aplikasi tidak menjawab");
    const int program = runningPid();
    ASSERT_GT (program, 0);

    send (2, "unaggregate");
    ASSERT_TRUE (waitForCalls (2, 4000));
    EXPECT_EQ (calls[1].tag, 2);
    EXPECT_TRUE (okOf (calls[1])) << errorOf (calls[1]);
    // The reply to request 1 becomes due when the stall ends, ahead of this one. Id 2 under tag 2
    // shows that the late line was not taken for the answer to the second request.
    EXPECT_EQ ((int) calls[1].reply["id"], 2);
    EXPECT_EQ (runningPid(), program);
    pumpFor (100);
    EXPECT_EQ (calls.size(), 2u) << "the late reply was delivered";
}

TEST_F (VizadoClient, AProgramThatEndsFailsBothOpenRequestsAndANewOneAnswers)
{
    writeWorld (R"(, "end": {"request": 1, "reply": false})");
    // The program may be gone before the test could read its id: the zombie check needs none.
    send (1, "list");
    send (2, "list");
    ASSERT_TRUE (waitForCalls (2));
    EXPECT_EQ (calls[0].tag, 1);
    EXPECT_EQ (calls[1].tag, 2);
    for (const auto& c : calls)
        EXPECT_EQ (errorOf (c), "Helper audio aplikasi berhenti (diblokir sistem?)");
    EXPECT_TRUE (noZombieChildren ("velmo-vizado")) << "the ended program was left a zombie";

    // Drops the end hook before the next request, so the program started for it finds a world in
    // which it may answer.
    writeWorld();
    send (3, "list");
    ASSERT_TRUE (waitForCalls (3));
    EXPECT_TRUE (okOf (calls[2])) << errorOf (calls[2]);
    // The id goes on to 3 although a new program answers, so the numbering belongs to the client
    // and does not restart with the program.
    EXPECT_EQ ((int) calls[2].reply["id"], 3);
    EXPECT_GT (runningPid(), 0) << "no new program answered";
}

TEST_F (VizadoClient, AStalledProgramWithAFullInputPipeFailsTheNextRequestAtOnce)
{
    writeWorld (R"(, "stall": {"request": 1, "ms": 60000})");
    send (0, "list");
    pumpFor (200);
    // Requests of 3000 bytes each go in whole or not at all; the program reads none of them.
    const juce::String padding = juce::String::repeatedString ("x", 3000);
    int sent = 0;
    // The increment runs after the body, so when request sent + 1 fails within its own pass, the
    // loop ends with sent equal to that tag. The limit of 400 stops the test after 1.2 MB if
    // nothing fails.
    for (; sent < 400 && calls.empty(); ++sent)
    {
        juce::DynamicObject::Ptr request = new juce::DynamicObject();
        request->setProperty ("cmd", "list");
        request->setProperty ("pad", padding);
        client->request (request, recorder (sent + 1));
        // Only what the client answered itself, never the 4000 ms time-out, may arrive here.
        juce::dispatchNextMessageOnSystemQueue (true);
    }
    ASSERT_TRUE (waitForCalls (1, 1000)) << sent << " requests went in without a failure";
    // At least 6 sent with the last one refused means that 5 or more were taken, over 15000 bytes.
    EXPECT_GT (sent, 5) << "the pipe took some requests first";
    EXPECT_EQ (errorOf (calls[0]), "Helper audio aplikasi tidak membaca permintaan (antrean penuh)");
    EXPECT_EQ (calls[0].tag, sent) << "the request that did not fit failed, not one before it";
    EXPECT_GT (runningPid(), 0) << "the program is kept: nothing of the line reached it";
}
