// The line protocol of velmo-vizado, run as a child: framing, the echoed id, dropped lines,
// escaping, the end of a run and the world's request hooks.
#include "VizadoChild.h"
#include "vizado/TwoAppWorld.h"

using vxtest::VizadoChild;
using vxtest::VizadoWorld;

namespace
{
const char* const kWorld = vxtest::kTwoAppWorld;

// The shared world text is left without its closing brace so that fields can be added. Any extra
// text must therefore start with a comma.
std::string world (const std::string& extra = {})
{
    return std::string (kWorld) + extra + "}";
}

// Creates the input device with one tap. Together with kTap, which makes a device and a tap of its
// own, a run holds two devices and two taps.
const char* kAggregate = R"({"id":50,"cmd":"aggregate","input":"Card","apps":[{"key":"com.a.Alpha","name":"A"}]})";
const char* kTap = R"({"id":51,"cmd":"tap","key":"com.b.Beta","name":"B"})";
} // namespace

TEST (VizadoProtocol, EchoesTheIdWhateverItsTypeAndAnswersUnknownCommands)
{
    VizadoChild child (nullptr);
    ASSERT_TRUE (child.started());

    auto r = child.request (R"({"id":7,"cmd":"unaggregate"})");
    EXPECT_EQ (vxtest::keysOf (r).joinIntoString (","), "id,ok");
    EXPECT_EQ ((int) r["id"], 7);
    EXPECT_TRUE (r["ok"].isBool() && (bool) r["ok"]);

    r = child.request (R"({"cmd":"untap","label":"nothing"})");
    // A request without an id is answered with an explicit null. The parsed value alone cannot
    // tell null from a missing field, so hasProperty and the raw line are checked too.
    EXPECT_TRUE (r.hasProperty ("id") && r["id"].isVoid()) << child.lastLine;
    EXPECT_NE (child.lastLine.find ("\"id\":null"), std::string::npos);
    EXPECT_TRUE ((bool) r["ok"]);

    r = child.request (R"({"id":"abc","cmd":"unaggregate"})");
    EXPECT_TRUE (r["id"].isString());
    EXPECT_EQ (r["id"].toString(), "abc");

    // Numbers and structures come back as they were written.
    child.request (R"({"id":12345678901234567890,"cmd":"unaggregate"})");
    // This number is beyond the signed 64-bit maximum of 9223372036854775807, so the check reads
    // the raw line instead of a parsed value. The id must be echoed as text.
    EXPECT_NE (child.lastLine.find ("\"id\":12345678901234567890"), std::string::npos) << child.lastLine;
    child.request (R"({"id":{"a":[1,2.5e-3,null]},"cmd":"unaggregate"})");
    // Passing the id through a number type could turn 2.5e-3 into 0.0025; the original spelling
    // has to survive inside structures as well.
    EXPECT_NE (child.lastLine.find ("\"id\":{\"a\":[1,2.5e-3,null]}"), std::string::npos) << child.lastLine;

    struct Case { const char* request; const char* why; };
    // Command names are compared by case, and a missing or non-string "cmd" ends in the same error
    // as an unknown one. In each case the line is a valid object, so it gets a reply with its id,
    // unlike the malformed lines of the next test.
    for (const Case& c : { Case { R"({"id":3})", "no command" }, Case { R"({"id":3,"cmd":"LIST"})", "case differs" },
                           Case { R"({"id":3,"cmd":5})", "command not a string" }, Case { R"({"id":3,"cmd":"frobnicate"})", "other command" } })
    {
        r = child.request (c.request);
        EXPECT_EQ (vxtest::keysOf (r).joinIntoString (","), "error,id,ok") << c.why;
        EXPECT_EQ ((int) r["id"], 3) << c.why;
        EXPECT_FALSE ((bool) r["ok"]) << c.why;
        EXPECT_EQ (r["error"].toString(), "unknown command") << c.why;
    }
    child.closeInput();
    EXPECT_EQ (child.wait(), 0);
    EXPECT_EQ (child.errorText(), "");
}

TEST (VizadoProtocol, LinesThatAreNoObjectGetNoReplyAndTheNextIsAnswered)
{
    VizadoChild child (nullptr);
    // Some of these are valid JSON but no object, such as 42 and null. Others break the grammar: a
    // cut-off string, text after the object, a trailing comma, a raw control character, and the
    // byte 0xFF, which cannot occur in UTF-8.
    for (const char* bad : { "[1,2]", "", "   ", "\"text\"", "42", "null", "{broken", R"({"id":1,"cmd":"li)",
                             R"({"id":1,"cmd":"list"} extra)", R"({"id":1,"cmd":"list",})", "{\"id\":1,\"cmd\":\"list\xff\"}",
                             "{\"id\":1,\"cmd\":\"li\x01st\"}" })
        child.send (std::string (bad) + "\n");
    // Deep nesting is refused, not followed down; a line of 5 MB is dropped unread, in pieces.
    child.send (std::string (100000, '[') + "\n");
    // The text is 5,242,880 letters plus 36 other bytes, so it goes out as 80 pieces of 65536 and
    // a last one of 36. The line feed comes with that last piece, so the child has to go on
    // dropping through all of them.
    const std::string huge = "{\"id\":8,\"cmd\":\"unaggregate\",\"x\":\"" + std::string (5u << 20, 'x') + "\"}\n";
    for (size_t at = 0; at < huge.size(); at += 65536)
        child.send (huge.substr (at, 65536));
    // A reply to any earlier line would be read here first and show another id. Getting 9 proves
    // that the bad lines stayed unanswered and that the child found the start of a good line
    // again.
    const auto r = child.request (R"({"id":9,"cmd":"unaggregate"})");
    EXPECT_EQ ((int) r["id"], 9) << child.lastLine;
    EXPECT_EQ (child.pending (200), "");
    child.closeInput();
    EXPECT_EQ (child.wait(), 0);
    EXPECT_EQ (child.errorText(), "");
}

TEST (VizadoProtocol, RequestsInOneWriteOrSplitAcrossWritesAreAnsweredInOrder)
{
    VizadoChild child (nullptr);
    // One write carries three whole requests and the start of a fourth. Replies depend on line
    // feeds, not on how the bytes arrive.
    child.send ("{\"id\":1,\"cmd\":\"unaggregate\"}\n{\"id\":2,\"cmd\":\"list\"}\n{\"id\":3,\"cmd\":\"untap\"}\n{\"id\":4,\"cm");
    for (int id : { 1, 2, 3 })
    {
        const auto l = child.line();
        ASSERT_TRUE (l);
        EXPECT_EQ ((int) juce::JSON::parse (juce::String (*l))["id"], id) << *l;
    }
    // The fourth request has no line feed yet, so nothing may come back until the next write
    // completes it.
    EXPECT_EQ (child.pending (150), "");
    child.send ("d\":\"unaggregate\"}\n");
    const auto l = child.line();
    ASSERT_TRUE (l);
    // Compared as exact text: "id" comes first and there are no spaces.
    EXPECT_EQ (*l, "{\"id\":4,\"ok\":true}");

    // The last line may lack its line feed.
    child.send ("{\"id\":5,\"cmd\":\"unaggregate\"}");
    // Without a line feed the child can take the line as complete only when its input ends. The
    // close must therefore come before the read, and the reply has to arrive before the child
    // exits.
    child.closeInput();
    const auto last = child.line();
    ASSERT_TRUE (last);
    EXPECT_EQ ((int) juce::JSON::parse (juce::String (*last))["id"], 5);
    EXPECT_EQ (child.wait(), 0);
}

TEST (VizadoProtocol, RepliesStayValidJsonWhateverNamesHold)
{
    VizadoWorld w;
    // With "nth" at 1 the refusal hits the first tap and spares the second, so a single run shows
    // both the error text and the successful label.
    w.write (world (R"(, "statuses": [{"call": "createProcessTap", "status": -50, "nth": 1}])"));
    VizadoChild child (&w);

    auto r = child.request (R"({"id":1,"cmd":"tap","key":"com.a.Alpha"})");
    // The bytes E2 80 BA are the UTF-8 form of the arrow in this text. fromUTF8 is needed so that
    // they are decoded as one character.
    EXPECT_EQ (r["error"].toString(), juce::String::fromUTF8 ("Process tap ditolak (-50). Izinkan Velmo Vorid di System Settings \xE2\x80\xBA "
                                                              "Privacy & Security \xE2\x80\xBA Screen & System Audio Recording."));
    EXPECT_NE (child.lastLine.find ("Settings \xE2\x80\xBA Privacy"), std::string::npos) << "raw UTF-8, not an escape";

    // Control characters, quotes, backslashes, non-ASCII and a lone surrogate in a name.
    r = child.request (R"({"id":2,"cmd":"tap","key":"com.a.Alpha","name":"a\u0001b\u0007\n\"q\"\\ \u00e9\ud83c\udfb5 \ud800"})");
    ASSERT_TRUE ((bool) r["ok"]) << child.lastLine;
    const std::string& raw = child.lastLine;
    EXPECT_NE (raw.find ("a\\u0001b\\u0007\\u000a\\\"q\\\"\\\\ \xC3\xA9\xF0\x9F\x8E\xB5 \xEF\xBF\xBD"), std::string::npos) << raw;
    // The loop variable is unsigned because a plain char may be signed, and then UTF-8 bytes from
    // 0x80 up would be negative and fail the comparison.
    for (unsigned char c : raw)
        EXPECT_GE (c, 0x20) << "raw control character in the reply";
    // The literal is split after \x01 because a hex escape takes every hex digit that follows;
    // "\x01b" would be the single character 0x1B.
    EXPECT_EQ (r["label"].toString(), juce::String::fromUTF8 ("Velmo App: a\x01" "b\x07\n\"q\"\\ \xC3\xA9\xF0\x9F\x8E\xB5 \xEF\xBF\xBD"));

    // The device name of an "aggregate" comes back in its error text the same way.
    child.request (R"({"id":3,"cmd":"aggregate","input":"x\u0000\"y"})");
    // The zero character must not cut the name short, so the part after it is checked too. The raw
    // line is searched because text handled as a C string would end there.
    EXPECT_NE (child.lastLine.find (R"("error":"Input device \"x\u0000\"y\" tidak ditemukan")"), std::string::npos) << child.lastLine;
}

// Each way of ending must give exit status 0, an empty error stream and no device or tap left. The
// two stalled cases send the signal while a request is being held, so the program must not wait
// for the request to finish.
TEST (VizadoProtocol, EveryEndOfARunRemovesWhatItMadeAndExitsQuietly)
{
    enum class End { Input, Term, Int, TermWhileStalled, IntWhileStalled, ReaderGone };
    for (End end : { End::Input, End::Term, End::Int, End::TermWhileStalled, End::IntWhileStalled, End::ReaderGone })
    {
        const bool stalled = end == End::TermWhileStalled || end == End::IntWhileStalled;
        VizadoWorld w;
        // The stall is tied to "list", which leaves the "aggregate" and "tap" of the setup
        // unaffected.
        w.write (world (stalled ? R"(, "stall": {"cmd": "list", "ms": 60000})" : ""));
        VizadoChild child (&w);
        ASSERT_TRUE ((bool) child.request (kAggregate)["ok"]);
        ASSERT_TRUE ((bool) child.request (kTap)["ok"]);
        ASSERT_EQ (w.ownObjects(), 2);
        ASSERT_EQ (w.stateList ("taps").size(), 2);

        // The clock starts after the setup, so the limit of three seconds covers the ending alone.
        // The stall lasts 60000 ms, so a program that sat it out would fail the limit.
        const auto start = std::chrono::steady_clock::now();
        if (stalled)
        {
            child.send ("{\"id\":60,\"cmd\":\"list\"}\n");
            // This wait also makes sure that the child has had time to enter the stall before the
            // signal is sent.
            EXPECT_EQ (child.pending (300), "") << "the stall holds the reply back";
        }
        switch (end)
        {
            case End::Input: child.closeInput(); break;
            case End::Term: case End::TermWhileStalled: child.signal (SIGTERM); break;
            case End::Int: case End::IntWhileStalled: child.signal (SIGINT); break;
            // The child notices a missing reader only when it writes, so one more request is
            // needed. That request builds a device again, which must be removed too, and the
            // failed write must not kill the program or print anything.
            case End::ReaderGone: child.closeReplies(); child.send (std::string (kAggregate) + "\n"); break;
        }
        EXPECT_EQ (child.wait(), 0) << (int) end;
        EXPECT_LT (std::chrono::steady_clock::now() - start, std::chrono::seconds (3)) << (int) end;
        EXPECT_EQ (child.errorText(), "") << (int) end;
        // The state is read after wait() has returned, when the removal is done.
        EXPECT_EQ (w.ownObjects(), 0) << (int) end;
        EXPECT_EQ (w.stateList ("taps").size(), 0) << (int) end;
        // In the ReaderGone case the test has closed its own end of the replies, so there is
        // nothing to read from.
        if (end != End::ReaderGone)
        {
            EXPECT_EQ (child.pending (50), "") << "no reply to the stalled request";
        }
    }
}

TEST (VizadoProtocol, WorldHooksSplitAReplyAndEndTheProgram)
{
    VizadoWorld w;
    // "at" counts characters: the first four of the reply are {"id and the rest follows after the
    // pause. "request" counts requests in order and not by id, so the third one ends the run
    // although the second carries id 50.
    w.write (world (R"(, "split": {"cmd": "list", "at": 4, "ms": 300},
                       "end": [{"request": 3, "status": 7}])"));
    VizadoChild child (&w);
    child.send ("{\"id\":1,\"cmd\":\"list\"}\n");
    // The wait of 150 is half of the pause of 300, so the second part cannot have arrived yet.
    // These four characters are used up here and have to be put back in front of the rest for
    // parsing.
    EXPECT_EQ (child.pending (150), "{\"id");
    const auto rest = child.line();
    ASSERT_TRUE (rest);
    EXPECT_EQ ((int) juce::JSON::parse (juce::String ("{\"id") + juce::String::fromUTF8 (rest->c_str()))["id"], 1) << *rest;

    ASSERT_TRUE ((bool) child.request (kAggregate)["ok"]);
    // Request 3 is answered, then the program ends as a crash would: request 4 stays open and
    // the device stays behind.
    child.send ("{\"id\":3,\"cmd\":\"untap\"}\n{\"id\":4,\"cmd\":\"untap\"}\n");
    const auto third = child.line();
    ASSERT_TRUE (third);
    EXPECT_EQ (*third, "{\"id\":3,\"ok\":true}");
    EXPECT_EQ (child.wait(), 7);
    EXPECT_EQ (child.pending (50), "");
    // This ending skips the removal that a closed input or a signal brings, so the device from the
    // second request is still there.
    EXPECT_EQ (w.ownObjects(), 1);
}

TEST (VizadoProtocol, AnEndBeforeTheReplyLeavesTheRequestOpen)
{
    VizadoWorld w;
    // Here the hook picks its request by command and holds the reply back. The "unaggregate"
    // before it is answered normally, and without a "status" the program exits with 0.
    w.write (world (R"(, "end": {"cmd": "list", "reply": false})"));
    VizadoChild child (&w);
    ASSERT_TRUE ((bool) child.request (R"({"id":1,"cmd":"unaggregate"})")["ok"]);
    child.send ("{\"id\":2,\"cmd\":\"list\"}\n");
    EXPECT_EQ (child.wait(), 0);
    EXPECT_EQ (child.pending (50), "");
}

TEST (VizadoProtocol, ADeviceLeftByAKilledRunDoesNotBlockTheNextBuild)
{
    VizadoWorld w;
    // The first run ends right after its first reply and leaves its device behind. The exit status
    // is 0 because the hook names none, so the status alone does not show that the removal was
    // skipped.
    w.write (world (R"(, "end": {"request": 1})"));
    {
        VizadoChild crashed (&w);
        ASSERT_TRUE ((bool) crashed.request (kAggregate)["ok"]);
        ASSERT_EQ (crashed.wait(), 0);
    }
    ASSERT_EQ (w.ownObjects(), 1);
    // The input device has a fixed uid, so a second run asks for the same one again. This is why a
    // leftover device could stand in the way of the next build.
    ASSERT_EQ (w.stateList ("aggregates")[0]["uid"].toString(), "com.velmo.riredudedade.aggregate.input");

    // Written anew without the "end" hook; otherwise the second run would stop after its first
    // request as well.
    w.write (world());
    VizadoChild child (&w);
    const auto r = child.request (kAggregate);
    EXPECT_TRUE ((bool) r["ok"]) << child.lastLine;
    const auto aggregates = w.stateList ("aggregates");
    ASSERT_EQ (aggregates.size(), 1);
    EXPECT_EQ (aggregates[0]["uid"].toString(), "com.velmo.riredudedade.aggregate.input");
    child.closeInput();
    EXPECT_EQ (child.wait(), 0);
    // The second run ends normally and must leave nothing, including what the first run left
    // behind.
    EXPECT_EQ (w.ownObjects(), 0);
}

TEST (VizadoProtocol, WithoutAWorldTheSystemIsEmptyAndTheProtocolWhole)
{
    VizadoWorld broken;
    // The closing brace is missing. The device "Card" is in the text on purpose: if the readable
    // part were used, the "aggregate" below would find it.
    broken.write (R"({"devices": [{"name": "Card", "inputs": 2}])"); // truncated
    VizadoWorld notObject;
    notObject.write ("[]");
    // The vector type is spelled out because a braced list that mixes nullptr with pointers has no
    // common type to deduce.
    for (const VizadoWorld* w : std::vector<const VizadoWorld*> { nullptr, &broken, &notObject })
    {
        VizadoChild child (w);
        auto r = child.request (R"({"id":1,"cmd":"list"})");
        EXPECT_TRUE ((bool) r["ok"]);
        EXPECT_EQ (r["apps"].size(), 0);
        EXPECT_TRUE (r["apps"].isArray() && r["active"].isArray() && r["active"].size() == 0) << child.lastLine;
        r = child.request (R"({"id":2,"cmd":"aggregate","input":"Card"})");
        EXPECT_EQ (r["error"].toString(), "Input device \"Card\" tidak ditemukan");
        r = child.request (R"({"id":3,"cmd":"tap","key":"com.a.Alpha"})");
        EXPECT_EQ (r["error"].toString(), "Aplikasi tidak sedang aktif di server audio (putar audio di aplikasi itu dulu)");
        EXPECT_TRUE ((bool) child.request (R"({"id":4,"cmd":"untap"})")["ok"]);
        child.closeInput();
        EXPECT_EQ (child.wait(), 0);
        EXPECT_EQ (child.errorText(), "");
        if (w != nullptr)
        {
            // No request here creates anything, so no state file may appear.
            EXPECT_FALSE (w->stateFile().exists());
        }
    }
}
