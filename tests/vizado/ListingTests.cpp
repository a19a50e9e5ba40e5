// The application listing of "list": folding, exclusions, names, "playing", "isApp" and order.
#include "VizadoChild.h"

using vxtest::VizadoChild;
using vxtest::VizadoWorld;

namespace
{
// Runs one "list" in a fresh child against the given world and hands back the parsed reply. The
// world is written before the child starts, and the child is closed and waited for here, so every
// caller also checks a clean exit with an empty error stream. The checks are EXPECT because a
// gtest ASSERT cannot be used in a function that returns a value.
juce::var listWith (VizadoWorld& w, const std::string& world, std::string* raw = nullptr)
{
    w.write (world);
    VizadoChild child (&w);
    const auto r = child.request (R"({"id":1,"cmd":"list"})");
    if (raw != nullptr)
        *raw = child.lastLine;
    child.closeInput();
    EXPECT_EQ (child.wait(), 0);
    EXPECT_EQ (child.errorText(), "");
    return r;
}

// The result points into the array that the reply holds, so the reply must outlive it; the tests
// keep it in a local. A reply without an "apps" array gives nullptr, the same as an unknown key.
const juce::var* findApp (const juce::var& reply, const juce::String& key)
{
    if (auto* apps = reply["apps"].getArray())
        for (const auto& a : *apps)
            if (a["key"].toString() == key)
                return &a;
    return nullptr;
}

// Keeps the order of the reply, so a test can check sorting by joining the result. A missing
// "apps" gives an empty list.
juce::StringArray keys (const juce::var& reply)
{
    juce::StringArray k;
    if (auto* apps = reply["apps"].getArray())
        for (const auto& a : *apps)
            k.add (a["key"].toString());
    return k;
}
} // namespace

TEST (VizadoListing, HelpersFoldIntoTheirApplicationAndPlayTogether)
{
    VizadoWorld w;
    const auto r = listWith (w, R"({"processes": [
        {"pid": 10, "bundle": "com.k.App", "running": false},
        {"pid": 11, "bundle": "com.k.App.helper.Renderer", "running": true},
        {"pid": 12, "bundle": "com.k.App.Helper.GPU"},
        {"pid": 20, "bundle": "com.apple.WebKit.WebContent"},
        {"pid": 21, "bundle": "com.apple.WebKit.Networking"},
        {"pid": 30, "bundle": "org.x.Player.framework.y.helper.z", "running": true},
        {"pid": 31, "bundle": "org.y.Tool.framework.Audio"},
        {"pid": 40, "bundle": "net.plain.Single", "running": true}]})");
    ASSERT_TRUE ((bool) r["ok"]);
    // Eight processes make five entries: three for com.k.App, two for com.apple.Safari, and one
    // each for org.x.Player.framework.y, org.y.Tool and net.plain.Single. The keys are printed on
    // failure to show which fold went wrong.
    EXPECT_EQ (keys (r).size(), 5) << keys (r).joinIntoString (" ");

    const auto* k = findApp (r, "com.k.App");
    ASSERT_NE (k, nullptr);
    EXPECT_EQ ((int) (*k)["processes"], 3);
    // Process 10, the application itself, has "running" false; the flag comes from helper 11. One
    // running process is enough for the whole entry.
    EXPECT_TRUE ((bool) (*k)["playing"]) << "a helper plays for its application";

    // Neither WebKit process carries a Safari bundle id. Both com.apple.WebKit ids are mapped to
    // this key, so no entry of their own may appear in the count of five above.
    const auto* safari = findApp (r, "com.apple.Safari");
    ASSERT_NE (safari, nullptr);
    EXPECT_EQ ((int) (*safari)["processes"], 2);
    EXPECT_FALSE ((bool) (*safari)["playing"]);

    // The id org.x.Player.framework.y.helper.z holds both markers. Cutting at ".helper" leaves
    // org.x.Player.framework.y; cutting at ".framework" first would give org.x.Player and this
    // lookup would fail.
    const auto* player = findApp (r, "org.x.Player.framework.y");
    ASSERT_NE (player, nullptr) << ".helper is searched before .framework: " << keys (r).joinIntoString (" ");
    // With no ".helper" in org.y.Tool.framework.Audio, the cut falls at ".framework".
    EXPECT_NE (findApp (r, "org.y.Tool"), nullptr);
    EXPECT_NE (findApp (r, "net.plain.Single"), nullptr);
}

// Of fourteen processes two survive. The others fall out by a word in the bundle id in any case
// (VeLmO, Electron and electron), by the exact id com.apple.coreaudiod, by a pid that is zero,
// negative, missing, unreadable or the program's own, or by a bundle that is missing, empty or
// unreadable.
TEST (VizadoListing, ProcessesOfTheMixerTheServerOrWithoutIdentityAreNeverListed)
{
    VizadoWorld w;
    const auto r = listWith (w, R"({"processes": [
        {"pid": 10, "bundle": "com.acme.VeLmO.Thing", "running": true},
        {"pid": 11, "bundle": "com.github.Electron", "running": true},
        {"pid": 12, "bundle": "com.github.electron.helper", "running": true},
        {"pid": 13, "bundle": "com.apple.coreaudiod", "running": true},
        {"pid": 0, "bundle": "com.zero.Pid", "running": true},
        {"pid": -4, "bundle": "com.negative.Pid", "running": true},
        {"pid": "self", "bundle": "com.own.Pid", "running": true},
        {"pid": 14, "running": true},
        {"pid": 15, "bundle": "", "running": true},
        {"pid": 16, "bundle": "com.failed.Pid", "fail": ["pid"]},
        {"pid": 17, "bundle": "com.failed.Bundle", "fail": ["bundle"]},
        {"bundle": "com.missing.Pid"},
        {"pid": 18, "bundle": "com.apple.coreaudiod.extra"},
        {"pid": 19, "bundle": "com.quiet.Failed", "running": true, "fail": ["running"]}]})");
    // The entry com.apple.coreaudiod.extra shows that the server is matched by its whole id, not
    // by a prefix. Neither entry plays, so the names "extra" and "Failed" decide the order; a
    // comparison by case would put "Failed" first.
    EXPECT_EQ (keys (r).joinIntoString (" "), "com.apple.coreaudiod.extra com.quiet.Failed");
    const auto* quiet = findApp (r, "com.quiet.Failed");
    ASSERT_NE (quiet, nullptr);
    // A failed read of "running" costs the entry its playing state but not its place in the list,
    // unlike a failed read of the pid or the bundle.
    EXPECT_FALSE ((bool) (*quiet)["playing"]) << "a failed running-output read is not playing";
}

// Each key reaches its name by a different route. The application entry for com.a.ByBundle has pid
// 99, which no process has, so it can match by bundle alone; the entry with pid 20 has a foreign
// bundle, so it can match by pid alone.
TEST (VizadoListing, NamesComeFromTheApplicationThenThePidThenTheKey)
{
    VizadoWorld w;
    const auto r = listWith (w, R"({
      "processes": [{"pid": 10, "bundle": "com.a.ByBundle"}, {"pid": 11, "bundle": "com.a.ByBundle.helper"},
                    {"pid": 20, "bundle": "com.b.ByPid.helper.x"}, {"pid": 30, "bundle": "com.c.Unknown"},
                    {"pid": 40, "bundle": "com.d.Nameless"}, {"pid": 50, "bundle": "trailing.dot."},
                    {"pid": 60, "bundle": "nodots"}, {"pid": 70, "bundle": "..."}],
      "apps": [{"bundle": "com.a.ByBundle", "pid": 99, "name": "Bundle Name", "policy": "regular"},
               {"bundle": "something.else", "pid": 20, "name": "Pid Name", "policy": "accessory"},
               {"bundle": "com.d.Nameless", "pid": 40, "policy": "regular"},
               {"bundle": "com.c.Unknown", "pid": 1, "name": "", "policy": "prohibited"}]})");
    struct Case { const char* key; const char* name; bool isApp; int processes; };
    // "isApp" follows the policy: "regular" gives true, while "accessory", "prohibited" and no
    // application entry give false. It does not depend on the name: com.d.Nameless has none and is
    // still an application. Without a usable name the last non-empty part of the key is taken, so
    // "trailing.dot." gives "dot", and "..." has no such part and stays whole.
    for (const Case& c : { Case { "com.a.ByBundle", "Bundle Name", true, 2 }, Case { "com.b.ByPid", "Pid Name", false, 1 },
                           Case { "com.c.Unknown", "Unknown", false, 1 }, Case { "com.d.Nameless", "Nameless", true, 1 },
                           Case { "trailing.dot.", "dot", false, 1 }, Case { "nodots", "nodots", false, 1 },
                           Case { "...", "...", false, 1 } })
    {
        const auto* a = findApp (r, c.key);
        ASSERT_NE (a, nullptr) << c.key;
        EXPECT_EQ ((*a)["name"].toString(), c.name) << c.key;
        EXPECT_EQ ((bool) (*a)["isApp"], c.isApp) << c.key;
        EXPECT_EQ ((int) (*a)["processes"], c.processes) << c.key;
        // The casts above convert between types, so a number 1 would pass as true. This check pins
        // the JSON types themselves.
        EXPECT_TRUE ((*a)["playing"].isBool() && (*a)["isApp"].isBool() && (*a)["processes"].isInt()) << c.key;
    }
}

TEST (VizadoListing, PlayingApplicationsComeFirstThenByNameIgnoringCase)
{
    VizadoWorld w;
    const auto r = listWith (w, R"({"processes": [
        {"pid": 1, "bundle": "q.zeta"}, {"pid": 2, "bundle": "q.Beta", "running": true},
        {"pid": 3, "bundle": "q.alpha"}, {"pid": 4, "bundle": "q.Delta"}, {"pid": 5, "bundle": "q.gamma", "running": true},
        {"pid": 6, "bundle": "q.Alpha2", "running": true}]})");
    // The playing group is Alpha2, Beta, gamma, and the silent group alpha, Delta, zeta. Comparing
    // by case would put Delta before alpha.
    EXPECT_EQ (keys (r).joinIntoString (" "), "q.Alpha2 q.Beta q.gamma q.alpha q.Delta q.zeta");
    EXPECT_EQ (r["active"].size(), 0);
    // size() is also 0 for a value that is no array, so the type needs its own check.
    EXPECT_TRUE (r["active"].isArray());
}

// Either step of reading the process list may fail, its size or its data. Both give a successful
// reply with an empty "apps" array, not an error, although the world holds a playing process.
TEST (VizadoListing, AnUnreadableProcessListListsNothing)
{
    for (const char* call : { "processListSize", "processListData" })
    {
        VizadoWorld w;
        // The name of the failing call is spliced between two raw strings, so the loop runs the
        // same world once for each step.
        const auto r = listWith (w, std::string (R"({"processes": [{"pid": 1, "bundle": "q.a", "running": true}],
                                                   "statuses": [{"call": ")") + call + R"(", "status": 560947818}]})");
        EXPECT_TRUE ((bool) r["ok"]) << call;
        EXPECT_TRUE (r["apps"].isArray() && r["apps"].size() == 0) << call;
    }
}

TEST (VizadoListing, ActiveHoldsTheLabelsOfTheTapsThatExist)
{
    VizadoWorld w;
    w.write (R"({"processes": [{"pid": 1, "bundle": "q.a"}, {"pid": 2, "bundle": "q.b"}],
                 "devices": [{"name": "Out", "uid": "out"}, {"name": "Card", "uid": "card", "inputs": 2}],
                 "defaultOutput": "out"})");
    VizadoChild child (&w);
    ASSERT_TRUE ((bool) child.request (R"({"id":1,"cmd":"tap","key":"q.a","name":"A"})")["ok"]);
    ASSERT_TRUE ((bool) child.request (R"({"id":2,"cmd":"tap","key":"q.b","name":"B"})")["ok"]);
    // The taps inside "Velmo Vorid Input" are no per-application taps.
    ASSERT_TRUE ((bool) child.request (R"({"id":9,"cmd":"aggregate","input":"Card","apps":[{"key":"q.a","name":"C"}]})")["ok"]);
    auto r = child.request (R"({"id":3,"cmd":"list"})");
    juce::StringArray active;
    // The labels are copied and sorted before the comparison, so the test does not fix the order
    // in which "active" lists them.
    for (const auto& a : *r["active"].getArray())
        active.add (a.toString());
    active.sort (false);
    // Three taps exist by now, but C belongs to the input device and has no label here. A label is
    // "Velmo App: " followed by the requested name.
    EXPECT_EQ (active.joinIntoString ("|"), "Velmo App: A|Velmo App: B");
    // A label taken from "active" is what "untap" expects. Removing A must leave B in place, which
    // the next listing confirms.
    ASSERT_TRUE ((bool) child.request (R"({"id":4,"cmd":"untap","label":"Velmo App: A"})")["ok"]);
    r = child.request (R"({"id":5,"cmd":"list"})");
    EXPECT_EQ (r["active"].size(), 1);
    EXPECT_EQ (r["active"][0].toString(), "Velmo App: B");
}
