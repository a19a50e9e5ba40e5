// The insert slot's JSON object: what is written for each kind of slot, and how a read object
// changes a live slot (clamped, type-checked, plug-ins only from trusted places).
#include "session/HostFixture.h"
#include "session/JsonInput.h"
#include "support/TestPlugin.h"

using namespace vx;
using vxtest::HostFixture;
using vxtest::pumpFor;
using vxtest::pumpUntil;

namespace
{
// An empty error string from parseJsonBounded() means success. EXPECT lets the caller go on after
// a failure, so a faulty literal shows up as a failed check here and as a void or partial value in
// the calling test.
juce::var parse (const char* text)
{
    juce::var v;
    EXPECT_EQ (parseJsonBounded (text, v), "");
    return v;
}

// The names come back in the order the object stores them, so comparing with a StringArray checks
// the order of the keys as well as their presence. The value must be an object: getDynamicObject()
// gives null for anything else.
juce::StringArray keysOf (const juce::var& v)
{
    juce::StringArray keys;
    for (const auto& p : v.getDynamicObject()->getProperties())
        keys.add (p.name.toString());
    return keys;
}

// Insert type number that is written to JSON as "expander". It has parameters, a sidechain and an
// effect object, which the tests on clamping, defaults and resetting need.
constexpr int kExpander = 8;
} // namespace

// Amount and on are moved to 30 and false first, so the values read back must come from the slot.
// The exact key list also proves that a type without an effect object gets neither "params" nor
// "sc".
TEST_F (HostFixture, BuiltInSlotWritesTypeAmountAndOnOnly)
{
    auto& slot = engine.channel (0).inserts[0];
    engine.setInsertType (slot, 6, true);
    slot.amount = 30.0f;
    slot.on = false;
    const auto v = PluginHost::slotToVar (slot, true);
    EXPECT_EQ (keysOf (v), juce::StringArray ({ "type", "amount", "on" }));
    EXPECT_EQ (v["type"].toString(), "tremolo");
    EXPECT_DOUBLE_EQ ((double) v["amount"], 30.0);
    EXPECT_FALSE ((bool) v["on"]);
}

// The array has eight entries whatever the type uses, and an entry's index is its parameter
// number: the 4.0 stored in params[1] must come back at index 1. The sidechain is written as its
// plain number, 103.
TEST_F (HostFixture, EffectSlotWritesEightParamsAndItsSidechain)
{
    auto& slot = engine.channel (0).inserts[0];
    engine.setInsertType (slot, kExpander, true);
    slot.sc = 103;
    slot.params[1] = 4.0f;
    const auto v = PluginHost::slotToVar (slot, true);
    EXPECT_EQ (keysOf (v), juce::StringArray ({ "type", "amount", "on", "params", "sc" }));
    EXPECT_EQ (v["type"].toString(), "expander");
    ASSERT_TRUE (v["params"].isArray());
    EXPECT_EQ (v["params"].size(), 8);
    EXPECT_DOUBLE_EQ ((double) v["params"][1], 4.0);
    EXPECT_EQ ((int) v["sc"], 103);
}

TEST_F (HostFixture, PluginSlotCarriesIdentityAndStateOnlyWhenAsked)
{
    auto& slot = engine.channel (0).inserts[0];
    ASSERT_EQ (load (slot, vxtest::systemDelay()), "");
    auto* running = slot.plugin.get();

    // With false, the object says only that a plug-in is there, not which one. Reading it back
    // with false must therefore keep the running instance, since nothing in the object could
    // recreate it. Comparing raw pointers shows that it was not replaced by an equal one.
    const auto undoForm = PluginHost::slotToVar (slot, false);
    EXPECT_EQ (keysOf (undoForm), juce::StringArray ({ "type", "amount", "on" }));
    EXPECT_EQ (undoForm["type"].toString(), "plugin");
    host.slotFromVar (engine, slot, undoForm, false);
    EXPECT_EQ (slot.plugin.get(), running);
    EXPECT_EQ (slot.type.load(), 7);

    // With true, three more keys follow the common ones: the description as XML, the state and the
    // display name. The XML must stay on one line, without carriage returns or line feeds.
    const auto full = PluginHost::slotToVar (slot, true);
    EXPECT_EQ (keysOf (full), juce::StringArray ({ "type", "amount", "on", "plugin", "pluginState", "pluginName" }));
    EXPECT_TRUE (full["plugin"].toString().startsWith ("<?xml"));
    EXPECT_FALSE (full["plugin"].toString().containsAnyOf ("\r\n"));
    EXPECT_EQ (full["pluginName"].toString(), "AUDelay");
}

// The delay time is saved at 0.3, then moved to 1.5, so only a real restore of the state can bring
// 0.3 back. No messages are pumped between the read and the checks, so the restore has to be
// finished when slotFromVar() returns.
TEST_F (HostFixture, MatchingRunningPluginGetsOnlyItsStateBack)
{
    auto& slot = engine.channel (0).inserts[0];
    ASSERT_EQ (load (slot, vxtest::systemDelay()), "");
    auto& unit = dynamic_cast<SystemDelayUnit&> (*slot.plugin);
    unit.setDelayTime (0.3f);
    const auto saved = PluginHost::slotToVar (slot, true);
    unit.setDelayTime (1.5f);

    host.slotFromVar (engine, slot, saved, true);
    EXPECT_EQ (slot.plugin.get(), &unit); // not recreated, at once
    EXPECT_FLOAT_EQ (unit.delayTime(), 0.3f);
}

// The object is saved from a channel insert and read into a master insert, so nothing in it may
// depend on the slot it came from. The feedback of 12 shows that the new instance also receives
// the stored state, not only the right plug-in type.
TEST_F (HostFixture, StoredPluginIsCreatedInAnEmptySlot)
{
    auto& source = engine.channel (0).inserts[0];
    ASSERT_EQ (load (source, vxtest::systemDelay()), "");
    dynamic_cast<SystemDelayUnit&> (*source.plugin).setFeedback (12.0f);
    const auto saved = PluginHost::slotToVar (source, true);

    auto& target = engine.masterInserts[1];
    host.slotFromVar (engine, target, saved, true);
    EXPECT_EQ (target.plugin, nullptr); // created later, on the message thread
    ASSERT_TRUE (pumpUntil ([&] { return target.plugin != nullptr; }));
    EXPECT_FLOAT_EQ (dynamic_cast<SystemDelayUnit&> (*target.plugin).feedback(), 12.0f);
    EXPECT_EQ (target.pluginName, "AUDelay");
}

TEST_F (HostFixture, PluginOutsideTheKnownListIsSkippedLikeAMissingOne)
{
    // A project naming a library the user never scanned (here the build's own VST3, which
    // would load fine) must not make the program load it.
    juce::PluginDescription d;
    d.name = "VxTestGain";
    d.pluginFormatName = "VST3";
    d.fileOrIdentifier = VXTEST_GAIN_VST3;
    auto* o = new juce::DynamicObject();
    // The var shares ownership of the object by reference count. The raw pointer stays usable
    // while v lives, and a property changed later through o is seen by the next read of v.
    juce::var v (o);
    o->setProperty ("type", "plugin");
    o->setProperty ("plugin", d.createXml()->toString (juce::XmlElement::TextFormat().singleLine()));

    auto& slot = engine.channel (0).inserts[0];
    // A type other than 0 makes the two outcomes distinct: a skipped plug-in leaves 3 in place,
    // whereas an emptied slot would show 0.
    engine.setInsertType (slot, 3, true);
    host.slotFromVar (engine, slot, v, true);
    // Creation happens later on the message thread, so checking at once would pass even if a load
    // had been started. Pumping first gives such a load time to appear.
    pumpFor (300);
    EXPECT_EQ (slot.plugin, nullptr);
    EXPECT_EQ (slot.type.load(), 3);

    // Once scanned, the same object loads it.
    host.scan (juce::FileSearchPath (juce::File (VXTEST_GAIN_VST3).getParentDirectory().getFullPathName()));
    const auto known = host.knownList.getTypeForFile (VXTEST_GAIN_VST3);
    ASSERT_NE (known, nullptr);
    // The description is now taken from the known list that the scan filled, and replaces the
    // handmade XML in the same object. This time the slot goes from type 3 to 7 once the instance
    // exists.
    o->setProperty ("plugin", known->createXml()->toString (juce::XmlElement::TextFormat().singleLine()));
    host.slotFromVar (engine, slot, v, true);
    ASSERT_TRUE (pumpUntil ([&] { return slot.plugin != nullptr; }));
    EXPECT_EQ (slot.type.load(), 7);
}

// Four ways to be unusable: XML that does not parse, a number instead of text, no description at
// all, and well-formed XML with the wrong root tag. In each case the type name itself is valid, so
// the slot keeps type 2 instead of being emptied as it is for an unknown type.
TEST_F (HostFixture, DamagedPluginObjectLeavesTheSlot)
{
    auto& slot = engine.channel (0).inserts[0];
    engine.setInsertType (slot, 2, true);
    for (const char* text : { R"({"type":"plugin","plugin":"<PLUGIN"})", R"({"type":"plugin","plugin":42})",
                              R"({"type":"plugin"})", R"({"type":"plugin","plugin":"<OTHER/>"})" })
    {
        host.slotFromVar (engine, slot, parse (text), true);
        pumpFor (20);
        EXPECT_EQ (slot.type.load(), 2) << text;
        EXPECT_EQ (slot.plugin, nullptr) << text;
    }
}

TEST_F (HostFixture, OtherTypeRemovesAHostedPlugin)
{
    auto& slot = engine.channel (0).inserts[0];
    // The plug-in gets a pointer to this counter, which must reach exactly 1 when the slot lets go
    // of it. The slot is filled by hand, so the test needs neither a scan nor a real plug-in file.
    int destroyed = 0;
    auto plugin = std::make_unique<vxtest::TestPlugin> (2, 2);
    plugin->destroyed = &destroyed;
    slot.plugin = std::move (plugin);
    slot.pluginName = "TestPlugin";
    slot.type = 7;
    // The checks follow without pumping, so the plug-in must be gone and its name cleared by the
    // time the call returns. "sat" then gives type 1, and the amount of 20 is applied in the same
    // read.
    host.slotFromVar (engine, slot, parse (R"({"type":"sat","amount":20})"), true);
    EXPECT_EQ (destroyed, 1);
    EXPECT_EQ (slot.plugin, nullptr);
    EXPECT_EQ (slot.pluginName, "");
    EXPECT_EQ (slot.type.load(), 1);
    EXPECT_FLOAT_EQ (slot.amount.load(), 20.0f);
}

TEST_F (HostFixture, UnknownOrMiscasedTypeEmptiesTheSlot)
{
    auto& slot = engine.channel (0).inserts[0];
    // Names are compared with their case, a number is not taken as a type index (7 would otherwise
    // mean a plug-in), and an object without a type counts as unknown too.
    for (const char* text : { R"({"type":"Expander"})", R"({"type":7})", "{}" })
    {
        // Each round starts from a filled slot with amount 10 and on set to false. The expected 50
        // and true can then only come from the reset.
        engine.setInsertType (slot, kExpander, true);
        slot.amount = 10.0f;
        slot.on = false;
        host.slotFromVar (engine, slot, parse (text), true);
        EXPECT_EQ (slot.type.load(), 0) << text;
        EXPECT_EQ (slot.effect, nullptr) << text;
        EXPECT_FLOAT_EQ (slot.amount.load(), 50.0f) << text;
        EXPECT_TRUE (slot.on.load()) << text;
    }
}

// An array is refused even when its first element is a valid slot object, and an empty array
// differs from "{}", which is an object and empties the slot.
TEST_F (HostFixture, NonObjectsChangeNothing)
{
    auto& slot = engine.channel (0).inserts[0];
    engine.setInsertType (slot, kExpander, true);
    slot.amount = 10.0f;
    for (const char* text : { R"([{"type":"none"}])", "[]" })
    {
        host.slotFromVar (engine, slot, parse (text), true);
        EXPECT_EQ (slot.type.load(), kExpander) << text;
        EXPECT_FLOAT_EQ (slot.amount.load(), 10.0f) << text;
    }
    // A plain string is no object either, even though its text is a valid type name.
    host.slotFromVar (engine, slot, juce::var ("expander"), true);
    EXPECT_EQ (slot.type.load(), kExpander);
}

TEST_F (HostFixture, EffectParamsAreReadIntoTheirRowsAndTheRestKeepDefaults)
{
    auto& slot = engine.channel (0).inserts[0];
    // The array is shorter than the type's parameter list. Entries 0 to 2 are taken from it, the
    // others must hold the defaults of their rows, and the missing "sc" leaves the sidechain at
    // -1.
    host.slotFromVar (engine, slot, parse (R"({"type":"expander","params":[-10,2,3]})"), true);
    ASSERT_EQ (slot.type.load(), kExpander);
    ASSERT_NE (slot.effect, nullptr);
    const auto& row = fxRow (kExpander);
    EXPECT_FLOAT_EQ (slot.params[0].load(), -10.0f);
    EXPECT_FLOAT_EQ (slot.params[1].load(), 2.0f);
    EXPECT_FLOAT_EQ (slot.params[2].load(), 3.0f);
    for (int i = 3; i < (int) row.params.size(); ++i)
        EXPECT_FLOAT_EQ (slot.params[i].load(), row.params[(size_t) i].def) << i;
    EXPECT_EQ (slot.sc.load(), -1);

    // The same type keeps its effect object and the values the object does not name.
    auto* effect = slot.effect.get();
    // Reading the same type again changes only what is named: parameter 0 goes from -10 to -20,
    // while parameter 1 stays at 2 instead of returning to its default.
    host.slotFromVar (engine, slot, parse (R"({"type":"expander","params":[-20]})"), true);
    EXPECT_EQ (slot.effect.get(), effect);
    EXPECT_FLOAT_EQ (slot.params[0].load(), -20.0f);
    EXPECT_FLOAT_EQ (slot.params[1].load(), 2.0f);
}

TEST_F (HostFixture, ReadValuesAreClampedIntoTheirRanges)
{
    // Expander rows: threshold -80..0, ratio 1..10, attack 0.1..50.
    struct Case { const char* text; float amount; float p0, p1, p2; int sc; };
    // Numbers out of range go to the nearest limit, infinite ones included: 1e999 gives amount 100
    // and threshold 0, and 60 gives attack 50. Values of the wrong kind, such as "x", "12" or an
    // object for "params", leave the defaults -45, 2, 3 and amount 50. The sidechain is not
    // clamped but checked: 99.6 rounds to 100, while 40, -7 and infinity become -1.
    const Case cases[] = {
        { R"({"type":"expander","amount":1e999,"params":[1e999,-1e999,"x"],"sc":7})", 100.0f, 0.0f, 1.0f, 3.0f, 7 },
        { R"({"type":"expander","amount":-1e999,"params":[1,0,60],"sc":40})", 0.0f, 0.0f, 1.0f, 50.0f, -1 },
        { R"({"type":"expander","amount":"12","params":{"0":1},"sc":105})", 50.0f, -45.0f, 2.0f, 3.0f, 105 },
        { R"({"type":"expander","amount":250,"sc":1e999})", 100.0f, -45.0f, 2.0f, 3.0f, -1 },
        { R"({"type":"expander","amount":-3,"sc":99.6})", 0.0f, -45.0f, 2.0f, 3.0f, 100 },
        { R"({"type":"expander","sc":-7})", 50.0f, -45.0f, 2.0f, 3.0f, -1 },
    };
    for (const auto& c : cases)
    {
        auto& slot = engine.channel (0).inserts[0];
        // Going through type 0 makes the next read build a new expander. Without it, a read of the
        // same type would keep the parameters left by the case before, and the expected defaults
        // would not hold.
        engine.setInsertType (slot, 0, true);
        host.slotFromVar (engine, slot, parse (c.text), true);
        EXPECT_FLOAT_EQ (slot.amount.load(), c.amount) << c.text;
        EXPECT_FLOAT_EQ (slot.params[0].load(), c.p0) << c.text;
        EXPECT_FLOAT_EQ (slot.params[1].load(), c.p1) << c.text;
        EXPECT_FLOAT_EQ (slot.params[2].load(), c.p2) << c.text;
        EXPECT_EQ (slot.sc.load(), c.sc) << c.text;
    }
}

TEST_F (HostFixture, SlotRoundTripsThroughItsJson)
{
    auto& a = engine.channel (0).inserts[0];
    engine.setInsertType (a, 20, true);
    a.amount = 70.0f;
    a.on = false;
    a.sc = 2;
    const auto& row = fxRow (20);
    // Each parameter is set to the lowest value its row allows, so clamping on the way in has no
    // reason to change it.
    for (int i = 0; i < (int) row.params.size(); ++i)
        a.params[i] = row.params[(size_t) i].min;
    // The trip goes through JSON text and the bounded parser, not just through the var, so number
    // formatting and parsing are covered as well.
    const auto text = juce::JSON::toString (PluginHost::slotToVar (a, true));

    auto& b = engine.channel (1).inserts[5];
    juce::var v;
    ASSERT_EQ (parseJsonBounded (text, v), "");
    host.slotFromVar (engine, b, v, true);
    EXPECT_EQ (b.type.load(), 20);
    EXPECT_FLOAT_EQ (b.amount.load(), 70.0f);
    EXPECT_FALSE (b.on.load());
    EXPECT_EQ (b.sc.load(), 2);
    // The loop runs to kFxSlotParams rather than to the number of rows, so the slot's whole
    // parameter array has to match.
    for (int i = 0; i < kFxSlotParams; ++i)
        EXPECT_FLOAT_EQ (b.params[i].load(), a.params[i].load()) << i;
}
