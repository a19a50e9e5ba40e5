// What "tap", "untap", "aggregate" and "unaggregate" build in the simulated audio system, read
// back from its state file, and how every failed creation is undone before the reply.
#include "VizadoChild.h"

using vxtest::VizadoChild;
using vxtest::VizadoWorld;

namespace
{
// Card: 2 inputs; Wide: two input buffers of 2; Speakers: output only (the default output).
const char* kBase = R"({
  "processes": [{"pid": 10, "bundle": "com.a.A", "running": true}, {"pid": 11, "bundle": "com.a.A.helper.x"},
                {"pid": 20, "bundle": "com.b.B"}, {"pid": 30, "bundle": "com.c.C"}],
  "apps": [{"bundle": "com.a.A", "pid": 10, "name": "Alpha"}],
  "devices": [{"name": "Speakers", "uid": "out-1"}, {"name": "Broken", "uid": "broken", "inputs": 8, "fail": ["inputs"]},
              {"name": "Card", "uid": "card-1", "inputs": 2}, {"name": "Wide", "uid": "wide-1", "inputs": [2, 2]},
              {"name": "Card", "uid": "card-2", "inputs": 6}],
  "defaultOutput": "out-1")";

// kBase is left open at the end, so extra fields must start with a comma and the brace is added
// here.
std::string world (const std::string& extra = {})
{
    return std::string (kBase) + extra + "}";
}

// Builds a field that makes a simulated call return a status. With nth above 0 that call number is
// picked: ("createProcessTap", -50, 2) refuses the second tap and lets the first succeed. With nth
// at 0 the field is left out.
std::string statuses (const std::string& call, int status, int nth = 0)
{
    return R"(, "statuses": [{"call": ")" + call + R"(", "status": )" + std::to_string (status)
           + (nth > 0 ? R"(, "nth": )" + std::to_string (nth) : std::string()) + "}]";
}

const juce::String kTapRefused = juce::String::fromUTF8 (
    "Process tap ditolak (-50). Izinkan Velmo Vorid di System Settings \xE2\x80\xBA Privacy & Security \xE2\x80\xBA "
    "Screen & System Audio Recording.");
// "tap" and "aggregate" report the same refusal with different separators, an arrow character
// above and a plain ">" here. The two constants must not be merged.
const juce::String kAggregateRefused =
    "Process tap ditolak (-50). Izinkan Velmo Vorid di System Settings > Privacy & Security > Screen & System Audio Recording.";

// Flattens each tap to name/key@offset, for example "A/com.a.A@2", so that order, names and
// channel positions can be compared in one string.
juce::String offsets (const juce::var& reply)
{
    juce::StringArray s;
    if (auto* taps = reply["taps"].getArray())
        for (const auto& t : *taps)
            s.add (t["name"].toString() + "/" + t["key"].toString() + "@" + t["offset"].toString());
    return s.joinIntoString (" ");
}

// Comparing the whole key list makes sure that a failed request returns no "label" or "taps"
// beside the error. The raw line serves as the failure message.
void expectFailure (const juce::var& r, const juce::String& text, const std::string& raw)
{
    EXPECT_EQ (vxtest::keysOf (r).joinIntoString (","), "error,id,ok") << raw;
    EXPECT_FALSE ((bool) r["ok"]) << raw;
    EXPECT_EQ (r["error"].toString(), text) << raw;
}
} // namespace

TEST (VizadoTap, BuildsATapAndAPrivateDeviceAroundTheDefaultOutput)
{
    VizadoWorld w;
    w.write (world());
    VizadoChild child (&w);
    auto r = child.request (R"({"id":1,"cmd":"tap","key":"com.a.A"})");
    EXPECT_EQ (vxtest::keysOf (r).joinIntoString (","), "id,label,ok") << child.lastLine;
    // The request has no name, so the default "App" goes into the label and into the tap's name.
    EXPECT_EQ (r["label"].toString(), "Velmo App: App");

    const auto taps = w.stateList ("taps");
    const auto aggregates = w.stateList ("aggregates");
    ASSERT_EQ (taps.size(), 1);
    ASSERT_EQ (aggregates.size(), 1);
    const auto& tap = taps[0];
    EXPECT_EQ (tap["name"].toString(), "Velmo Tap App");
    EXPECT_TRUE ((bool) tap["mute"]);
    EXPECT_FALSE ((bool) tap["private"]);
    // Processes 10 and 11, the application and its helper, both fold into com.a.A and are captured
    // by one tap.
    EXPECT_EQ (tap["processes"].size(), 2) << "every process of the application";
    const juce::String uuid = tap["uid"].toString();
    // A text that is no UUID would not survive the trip through juce::Uuid unchanged. Case is
    // ignored because the class may write the digits in another case, and the null UUID is ruled
    // out separately.
    EXPECT_TRUE (juce::Uuid (uuid).toDashedString().equalsIgnoreCase (uuid) && ! juce::Uuid (uuid).isNull()) << uuid;

    const auto& agg = aggregates[0];
    EXPECT_EQ (agg["name"].toString(), "Velmo App: App");
    // The device uid ends in the UUID of its tap, which ties the pair together and keeps devices
    // apart. The input device uses a fixed uid instead.
    EXPECT_EQ (agg["uid"].toString(), "com.velmo.riredudedade.vizado." + uuid);
    EXPECT_EQ (agg["master"].toString(), "out-1");
    EXPECT_FALSE ((bool) agg["private"]);
    EXPECT_FALSE ((bool) agg["stacked"]);
    EXPECT_TRUE ((bool) agg["tapautostart"]);
    ASSERT_EQ (agg["subdevices"].size(), 1);
    EXPECT_EQ (agg["subdevices"][0]["uid"].toString(), "out-1");
    ASSERT_EQ (agg["taps"].size(), 1);
    EXPECT_EQ (agg["taps"][0]["uid"].toString(), uuid);
    EXPECT_TRUE ((bool) agg["taps"][0]["drift"]);

    // The same name with another key or mute: nothing new.
    r = child.request (R"({"id":2,"cmd":"tap","key":"com.b.B","mute":false})");
    // The label decides whether a tap exists, not the key. This request asks for com.b.B, but
    // without a name it also comes to "Velmo App: App", so the earlier pair is reported and
    // com.b.B is not tapped.
    EXPECT_EQ (vxtest::keysOf (r).joinIntoString (","), "existing,id,label,ok");
    EXPECT_TRUE ((bool) r["existing"]);
    EXPECT_EQ (r["label"].toString(), "Velmo App: App");
    EXPECT_EQ (w.stateList ("taps").size(), 1);
    // The unchanged UUID shows that the first tap was kept, not removed and built again.
    EXPECT_EQ (w.stateList ("taps")[0]["uid"].toString(), uuid);

    // A second name builds a second pair; each tap has its own UUID.
    r = child.request (R"({"id":3,"cmd":"tap","key":"com.b.B","name":"Beta"})");
    EXPECT_EQ (r["label"].toString(), "Velmo App: Beta");
    ASSERT_EQ (w.stateList ("taps").size(), 2);
    EXPECT_NE (w.stateList ("taps")[1]["uid"], uuid);

    // "untap" removes one pair; an unknown label is fine too.
    r = child.request (R"({"id":4,"cmd":"untap","label":"Velmo App: App"})");
    EXPECT_EQ (vxtest::keysOf (r).joinIntoString (","), "id,ok");
    EXPECT_TRUE ((bool) r["ok"]);
    EXPECT_EQ (w.stateList ("taps").size(), 1);
    EXPECT_EQ (w.stateList ("aggregates").size(), 1);
    EXPECT_EQ (w.stateList ("aggregates")[0]["name"].toString(), "Velmo App: Beta");
    // Removing the same label twice succeeds, so a caller need not know whether the tap still
    // exists.
    EXPECT_TRUE ((bool) child.request (R"({"id":5,"cmd":"untap","label":"Velmo App: App"})")["ok"]);
    EXPECT_TRUE ((bool) child.request (R"({"id":6,"cmd":"untap"})")["ok"]);
}

TEST (VizadoTap, MuteFollowsTheFieldWithItsDefault)
{
    struct Case { const char* mute; bool muted; };
    // Booleans and numbers decide; a missing field, a string or null falls back to muted. The
    // value 0.5 counts as true, so the number is not cut down to an integer first, which would
    // give 0.
    for (const Case& c : { Case { "", true }, Case { R"(,"mute":false)", false }, Case { R"(,"mute":true)", true },
                           Case { R"(,"mute":0)", false }, Case { R"(,"mute":0.5)", true }, Case { R"(,"mute":"no")", true },
                           Case { R"(,"mute":null)", true } })
    {
        VizadoWorld w;
        w.write (world());
        VizadoChild child (&w);
        ASSERT_TRUE ((bool) child.request (std::string (R"({"id":1,"cmd":"tap","key":"com.b.B")") + c.mute + "}")["ok"]) << c.mute;
        // The same field goes through the second command as well, since "aggregate" applies one
        // mute setting to the taps it makes.
        ASSERT_TRUE ((bool) child.request (std::string (R"({"id":2,"cmd":"aggregate","input":"Card","apps":[{"key":"com.c.C"}])") + c.mute + "}")["ok"]);
        const auto taps = w.stateList ("taps");
        ASSERT_EQ (taps.size(), 2);
        // The state lists taps in the order they were made: index 0 comes from "tap" and index 1
        // from "aggregate".
        EXPECT_EQ ((bool) taps[0]["mute"], c.muted) << "tap" << c.mute;
        EXPECT_EQ ((bool) taps[1]["mute"], c.muted) << "aggregate" << c.mute;
    }
}

TEST (VizadoTap, FailuresLeaveNothingBehind)
{
    struct Case { std::string extra; std::string request; juce::String error; };
    const std::string tapA = R"({"id":1,"cmd":"tap","key":"com.a.A","name":"A"})";
    // A missing key ends in the same error as an unknown one. The other cases let the request get
    // as far as the audio system and refuse either the tap or the device, each with its status in
    // the text.
    for (const Case& c : {
             Case { "", R"({"id":1,"cmd":"tap","key":"com.x.Unknown"})",
                    "Aplikasi tidak sedang aktif di server audio (putar audio di aplikasi itu dulu)" },
             Case { "", R"({"id":1,"cmd":"tap"})", "Aplikasi tidak sedang aktif di server audio (putar audio di aplikasi itu dulu)" },
             Case { statuses ("createProcessTap", -50), tapA, kTapRefused },
             Case { statuses ("createAggregateDevice", 1852797029), tapA, "Gagal membuat aggregate device (1852797029)" },
             Case { statuses ("createAggregateDevice", -1), tapA, "Gagal membuat aggregate device (-1)" } })
    {
        VizadoWorld w;
        w.write (world (c.extra));
        VizadoChild child (&w);
        const auto r = child.request (c.request);
        expectFailure (r, c.error, child.lastLine);
        // In the two createAggregateDevice cases the tap itself is not refused, so an empty list
        // means that it was taken back before the reply.
        EXPECT_EQ (w.stateList ("taps").size(), 0) << child.lastLine;
        EXPECT_EQ (w.stateList ("aggregates").size(), 0) << child.lastLine;
        // The program's own list must be empty too. If a failed name stayed in it, a later "tap"
        // with that name would be reported as existing.
        EXPECT_EQ (child.request (R"({"id":2,"cmd":"list"})")["active"].size(), 0);
    }
}

TEST (VizadoTap, AnUnreadableDefaultOutputLeavesTheMasterEmpty)
{
    // Either the default output or its uid cannot be read. Both are tolerated: the tap is still
    // built, with an empty master.
    for (const std::string& extra : { statuses ("defaultSystemOutput", 2003332927), statuses ("deviceUID", 2003332927) })
    {
        VizadoWorld w;
        w.write (world (extra));
        VizadoChild child (&w);
        ASSERT_TRUE ((bool) child.request (R"({"id":1,"cmd":"tap","key":"com.a.A"})")["ok"]) << child.lastLine;
        const auto agg = w.stateList ("aggregates");
        ASSERT_EQ (agg.size(), 1);
        EXPECT_EQ (agg[0]["master"].toString(), "");
        EXPECT_EQ (agg[0]["subdevices"][0]["uid"].toString(), "");
    }
}

TEST (VizadoAggregate, BuildsTheInputFromTheCardAndTwoChannelsPerKnownApp)
{
    VizadoWorld w;
    w.write (world());
    VizadoChild child (&w);

    auto r = child.request (R"({"id":1,"cmd":"aggregate","input":"Card"})");
    EXPECT_EQ (vxtest::keysOf (r).joinIntoString (","), "base,id,label,ok,taps") << child.lastLine;
    EXPECT_EQ (r["label"].toString(), "Velmo Vorid Input");
    // Two devices are called "Card", one with 2 inputs and one with 6. A base of 2 shows that the
    // first was taken; base is also the offset of the first channel after the card's own.
    EXPECT_EQ ((int) r["base"], 2) << "the first input device of that name";
    EXPECT_TRUE (r["taps"].isArray() && r["taps"].size() == 0);
    auto agg = w.stateList ("aggregates");
    ASSERT_EQ (agg.size(), 1);
    EXPECT_EQ (agg[0]["name"].toString(), "Velmo Vorid Input");
    EXPECT_EQ (agg[0]["uid"].toString(), "com.velmo.riredudedade.aggregate.input");
    EXPECT_EQ (agg[0]["master"].toString(), "card-1");
    EXPECT_EQ (agg[0]["subdevices"][0]["uid"].toString(), "card-1");
    EXPECT_FALSE ((bool) agg[0]["private"]);
    EXPECT_FALSE ((bool) agg[0]["stacked"]);
    EXPECT_TRUE ((bool) agg[0]["tapautostart"]);
    EXPECT_EQ ((int) agg[0]["inputs"], 2);

    // A, an unknown X, a non-object, B without a name: a second build replaces the first.
    r = child.request (R"({"id":2,"cmd":"aggregate","input":"Card","apps":[)"
                       R"({"key":"com.a.A","name":"A"}, {"key":"com.x.X","name":"X"}, 7, "com.c.C", {"key":"com.b.B"}]})");
    EXPECT_EQ ((int) r["base"], 2);
    // The card fills channels 0 and 1, so A starts at 2 and takes two. X has no process and is
    // skipped without using up channels, so com.b.B starts at 4. The bare string "com.c.C" is
    // ignored although such a process exists, because an entry must be an object.
    EXPECT_EQ (offsets (r), "A/com.a.A@2 App/com.b.B@4") << child.lastLine;
    agg = w.stateList ("aggregates");
    ASSERT_EQ (agg.size(), 1);
    // Two card channels plus two for each of the two taps make 6. A device left over from the
    // first build would have failed the size check above.
    EXPECT_EQ ((int) agg[0]["inputs"], 6);
    const auto taps = w.stateList ("taps");
    ASSERT_EQ (taps.size(), 2);
    EXPECT_EQ (taps[0]["name"].toString(), "Velmo Tap A");
    EXPECT_EQ (taps[0]["processes"].size(), 2);
    EXPECT_EQ (taps[1]["name"].toString(), "Velmo Tap App");
    ASSERT_EQ (agg[0]["taps"].size(), 2);
    // The offsets in the reply hold only if the device lists its taps in the same order.
    EXPECT_EQ (agg[0]["taps"][0]["uid"], taps[0]["uid"]) << "in request order";
    EXPECT_EQ (agg[0]["taps"][1]["uid"], taps[1]["uid"]);
    EXPECT_TRUE ((bool) agg[0]["taps"][0]["drift"]);

    // The channel count is the sum over the input buffers.
    r = child.request (R"({"id":3,"cmd":"aggregate","input":"Wide","apps":[{"key":"com.c.C","name":"C"}]})");
    // "Wide" has two buffers of 2 inputs, so its channels add up to 4 and the first tap starts
    // there.
    EXPECT_EQ ((int) r["base"], 4);
    EXPECT_EQ (offsets (r), "C/com.c.C@4");
    // The previous build had two taps; a single one now shows that they went away together with
    // their device.
    EXPECT_EQ (w.stateList ("taps").size(), 1);
    EXPECT_EQ (w.stateList ("aggregates").size(), 1);

    EXPECT_EQ (vxtest::keysOf (child.request (R"({"id":4,"cmd":"unaggregate"})")).joinIntoString (","), "id,ok");
    EXPECT_EQ (w.stateList ("taps").size(), 0);
    EXPECT_EQ (w.stateList ("aggregates").size(), 0);
    EXPECT_TRUE ((bool) child.request (R"({"id":5,"cmd":"unaggregate"})")["ok"]);
}

TEST (VizadoAggregate, AMissingInputRemovesTheEarlierDevice)
{
    VizadoWorld w;
    w.write (world());
    VizadoChild child (&w);
    // Each name fails for its own reason: "Speakers" has no inputs, "card" differs in case, the
    // inputs of "Broken" cannot be read, "Nowhere" does not exist, and the last is empty. The
    // reply words them alike.
    for (const char* input : { "Speakers", "card", "Broken", "Nowhere", "" })
    {
        // A working device is built again in each round, so that the failing request has something
        // to remove.
        ASSERT_TRUE ((bool) child.request (R"({"id":1,"cmd":"aggregate","input":"Card","apps":[{"key":"com.a.A"}]})")["ok"]);
        ASSERT_EQ (w.ownObjects(), 1);
        const auto r = child.request (std::string (R"({"id":2,"cmd":"aggregate","input":")") + input + R"(","apps":[{"key":"com.a.A"}]})");
        expectFailure (r, juce::String ("Input device \"") + input + "\" tidak ditemukan", child.lastLine);
        // A failed "aggregate" does not keep the old input. After such an error the caller has no
        // input device until a later request succeeds.
        EXPECT_EQ (w.ownObjects(), 0) << input;
        EXPECT_EQ (w.stateList ("taps").size(), 0) << input;
    }
    // "input" of another type counts as the empty name.
    expectFailure (child.request (R"({"id":3,"cmd":"aggregate","input":5})"), "Input device \"\" tidak ditemukan", child.lastLine);
}

TEST (VizadoAggregate, EveryFailedCreationIsUndoneBeforeTheReply)
{
    struct Case { std::string extra; juce::String error; };
    // The refusals fall at three stages: at the second tap with one already made, at the first
    // with none made, and at the device with both taps made. Each must end with the same empty
    // state.
    for (const Case& c : { Case { statuses ("createProcessTap", -50, 2), kAggregateRefused },
                           Case { statuses ("createProcessTap", -50, 1), kAggregateRefused },
                           Case { statuses ("createAggregateDevice", 1852797029), "Gagal membuat aggregate input (1852797029)" } })
    {
        VizadoWorld w;
        w.write (world (c.extra));
        VizadoChild child (&w);
        const auto r = child.request (R"({"id":1,"cmd":"aggregate","input":"Card","apps":[{"key":"com.a.A"},{"key":"com.b.B"}]})");
        expectFailure (r, c.error, child.lastLine);
        EXPECT_EQ (w.stateList ("taps").size(), 0) << c.extra;
        EXPECT_EQ (w.stateList ("aggregates").size(), 0) << c.extra;
    }
}

// "unaggregate" and "untap" work on separate sets. The same application can be tapped in both at
// once, and removing the input must leave its own device and tap alone.
TEST (VizadoAggregate, PerApplicationTapsAndTheInputLiveApart)
{
    VizadoWorld w;
    w.write (world());
    VizadoChild child (&w);
    ASSERT_TRUE ((bool) child.request (R"({"id":1,"cmd":"tap","key":"com.a.A","name":"A"})")["ok"]);
    ASSERT_TRUE ((bool) child.request (R"({"id":2,"cmd":"aggregate","input":"Card","apps":[{"key":"com.a.A"}]})")["ok"]);
    EXPECT_EQ (w.stateList ("taps").size(), 2);
    ASSERT_TRUE ((bool) child.request (R"({"id":3,"cmd":"unaggregate"})")["ok"]);
    ASSERT_EQ (w.stateList ("aggregates").size(), 1);
    EXPECT_EQ (w.stateList ("aggregates")[0]["name"].toString(), "Velmo App: A");
    EXPECT_EQ (w.stateList ("taps").size(), 1);
    // The per-application device is never mistaken for the input.
    ASSERT_TRUE ((bool) child.request (R"({"id":4,"cmd":"aggregate","input":"Card"})")["ok"]);
    // The rebuilt input stands beside the device of A. The step that replaces an earlier input
    // must not take A's device for it.
    EXPECT_EQ (w.stateList ("aggregates").size(), 2);
    child.closeInput();
    EXPECT_EQ (child.wait(), 0);
    // Closing the input clears both sets, so neither "untap" nor "unaggregate" is required before
    // the program ends.
    EXPECT_EQ (w.stateList ("aggregates").size(), 0);
    EXPECT_EQ (w.stateList ("taps").size(), 0);
}
