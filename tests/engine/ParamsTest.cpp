/*
 * Checks the parameter tables, the blocks that store a value for each row of a table, and the
 * reader that fills those values from JSON. The tables are tested first, because the later tests
 * take their expected values from the same rows. A read goes through fromVar for a whole block, or
 * through readParamFromVar for one row with an explicit fallback. Both paths are expected to clamp
 * usable numbers and to leave a value alone when the input is missing or has the wrong shape. Each
 * test builds its own blocks, so the tests can run in any order.
 */
#include "engine/Params.h"
#include "session/Session.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>

using namespace vx;

TEST (Params, TablesHaveTheirSizesUniqueKeysAndDefaultsInRange)
{
    // One lambda serves all three tables. It uses EXPECT rather than ASSERT, so a bad row is
    // reported by its key and the remaining rows are still checked.
    auto check = [] (const ParamDef* defs, int n) {
        std::set<std::string> keys;
        for (int i = 0; i < n; ++i)
        {
            const auto& d = defs[i];
            EXPECT_TRUE (keys.insert (d.key).second) << d.key;
            EXPECT_LE (d.min, d.def) << d.key;
            EXPECT_GE (d.max, d.def) << d.key;
            // A choice value is an index into the row's list of names, so the range must run from
            // 0 to the last index: a row with max 3 needs exactly 4 names. With a larger max, a
            // clamped value could still index past the list.
            if (d.kind == kChoice)
            {
                EXPECT_EQ (d.numChoices, (int) d.max + 1) << d.key;
                EXPECT_EQ (d.min, 0.0f) << d.key;
            }
            else
                EXPECT_EQ (d.choices, nullptr) << d.key;
        }
    };
    check (chDefs, kNumChannelParams);
    check (masterDefs, kNumMasterParams);
    check (fxDefs, kNumFxParams);

    // Spot checks of rows that the row-index constants name.
    EXPECT_STREQ (chDefs[ch::numSends].key, "numSends");
    EXPECT_STREQ (chDefs[ch::outMaster].key, "outMaster");
    // The number passed to the index function is the one in the key, so sendMute (7) must land on
    // the "send7.mute" row. A row inserted or moved without its constant shows up here as a wrong
    // key.
    EXPECT_STREQ (chDefs[ch::sendMute (7)].key, "send7.mute");
    EXPECT_STREQ (masterDefs[ms::talkOut].key, "talkOut");
    EXPECT_STREQ (masterDefs[ms::vcaMute (4)].key, "vca4Mute");
    EXPECT_STREQ (fxDefs[fx::chorusHighCut].key, "chorusHighCut");
    EXPECT_STREQ (fxDefs[fx::delaySubdivision].choices[5], "1/8d");

    EXPECT_STREQ (Session::kOrderKeys[0], "gate");
    EXPECT_STREQ (Session::kOrderKeys[11], "slot7");
}

TEST (Params, FreshBlocksHoldDefaultsAndSendsPointAtTheReturns)
{
    ParamBlock<kNumChannelParams> c (chDefs);
    for (int i = 0; i < kNumChannelParams; ++i)
        EXPECT_EQ (c.get (i), chDefs[i].def) << chDefs[i].key;
    for (int k = 0; k < 8; ++k)
    {
        // Sends 0 to 3 start at destinations 1 to 4, and the later ones at 0. Send 2 therefore
        // holds 3, which the name lookup below resolves to "HARM".
        EXPECT_EQ (c.whole (ch::sendDest (k)), k < 4 ? k + 1 : 0);
        EXPECT_EQ (c.get (ch::sendLevel (k)), 0.0f);
    }
    EXPECT_STREQ (kSendDestNames[c.whole (ch::sendDest (2))], "HARM");

    ParamBlock<kNumMasterParams> m (masterDefs);
    EXPECT_EQ (m.get (ms::warmVintageAnalogDrive), 45.0f);
    EXPECT_EQ (m.get (ms::monOut), -1.0f);
}

TEST (Params, FromVarClampsConvertsAndKeepsWhatIsMissing)
{
    ParamBlock<kNumMasterParams> m (masterDefs);
    // The JSON below has no compRatio, so this value must still be there after the read.
    m.setClamped (ms::compRatio, 4.0f);

    // One document mixes names, indices, booleans, fractions, out-of-range numbers and wrong
    // types, so a bad entry must not stop the good ones from being read.
    auto json = juce::JSON::parse (R"({
        "soloMode": "sip", "monitorSource": "AUX", "recSource": 1,
        "masterFader": -200, "dim": true, "mono": 0.7, "panLaw": 2.6,
        "limiterCeiling": "loud", "eqLow": [1, 2], "unknownKey": 5 })");
    m.fromVar (json);

    EXPECT_EQ (m.get (ms::soloMode), 1.0f);        // by name
    EXPECT_EQ (m.get (ms::monitorSource), 0.0f);   // names compare case-sensitively
    EXPECT_EQ (m.get (ms::recSource), 1.0f);       // by index
    EXPECT_EQ (m.get (ms::masterFader), -90.0f);   // clamped
    EXPECT_EQ (m.get (ms::dim), 1.0f);
    EXPECT_FLOAT_EQ (m.get (ms::mono), 0.7f);      // stored as given, counts as on
    EXPECT_TRUE (m.on (ms::mono));
    EXPECT_FLOAT_EQ (m.get (ms::panLaw), 2.6f);    // readers round
    // The block keeps the fraction, and whole() turns 2.6 into 3 only when asked.
    EXPECT_EQ (m.whole (ms::panLaw), 3);
    EXPECT_EQ (m.get (ms::limiterCeiling), -0.8f); // wrong types keep the value
    EXPECT_EQ (m.get (ms::eqLow), 1.5f);
    EXPECT_EQ (m.get (ms::compRatio), 4.0f);       // missing keeps the current value, not the default

    // A non-object and an empty object change nothing.
    m.fromVar (juce::var (3));
    m.fromVar (juce::JSON::parse ("{}"));
    EXPECT_EQ (m.get (ms::compRatio), 4.0f);
}

TEST (Params, ChannelRowsReadNestedSendsOnly)
{
    // A row key with a dot is looked up in two steps: "send2.level" means the property "level"
    // inside the object "send2". The document offers a flat key, a proper nested object and a
    // plain number in place of the object.
    auto json = juce::JSON::parse (R"({ "pan": 250, "fader": -200, "send3.level": 40,
                                        "send2": { "level": 55, "pre": true }, "send1": 7 })");
    float values[kNumChannelParams];
    for (int i = 0; i < kNumChannelParams; ++i)
        values[i] = readParamFromVar (chDefs[i], json, chDefs[i].def);

    EXPECT_EQ (values[ch::pan], 100.0f);
    EXPECT_EQ (values[ch::fader], -90.0f);
    EXPECT_EQ (values[ch::sendLevel (3)], 0.0f); // flat dotted key is not read
    EXPECT_EQ (values[ch::sendLevel (2)], 55.0f);
    EXPECT_EQ (values[ch::sendPre (2)], 1.0f);
    EXPECT_EQ (values[ch::sendLevel (1)], 0.0f); // outer property is not an object
}

// Outside documents put anything where a reader expects an object or a number. In JUCE 7 an
// array also counts as an object, and a number text like 1e999 parses to an infinity.
TEST (Params, WrongShapesAndNonFiniteNumbersKeepTheCurrentValues)
{
    // Builds the object directly because JSON text has no way to write NaN. The returned var
    // shares ownership of the reference-counted object, which therefore outlives the local
    // pointer.
    auto withNumber = [] (const char* key, double number) {
        juce::DynamicObject::Ptr o (new juce::DynamicObject());
        o->setProperty (key, number);
        return juce::var (o.get());
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const struct { const char* what; juce::var json; } cases[] = {
        { "array for the block", juce::JSON::parse ("[]") },
        { "array of objects for the block", juce::JSON::parse (R"([{ "pan": 50 }])") },
        { "array for a nested send", juce::JSON::parse (R"({ "send1": [] })") },
        { "filled array for a nested send", juce::JSON::parse (R"({ "send1": [ { "level": 50 } ] })") },
        { "1e999", juce::JSON::parse (R"({ "pan": 1e999, "fader": -1e999, "send1": { "level": 1e999 } })") },
        { "infinity", withNumber ("gain", inf) },
        { "NaN", withNumber ("gain", nan) },
        { "negative NaN", withNumber ("width", -nan) },
    };
    for (const auto& c : cases)
    {
        ParamBlock<kNumChannelParams> block (chDefs);
        // Send 1's level defaults to 0, so storing 30 first tells a kept value from one that was
        // reset to its default.
        block.setClamped (ch::pan, 20.0f);
        block.setClamped (ch::sendLevel (1), 30.0f);
        block.fromVar (c.json);
        // Compares the whole block and not just the keys in the document, so a bad input that
        // disturbs some other row is caught too.
        for (int i = 0; i < kNumChannelParams; ++i)
        {
            const float expected = i == ch::pan ? 20.0f : (i == ch::sendLevel (1) ? 30.0f : chDefs[i].def);
            EXPECT_EQ (block.get (i), expected) << c.what << ": " << chDefs[i].key;
        }
    }

    // A finite number beyond the float range is still a number: clamped like any other.
    ParamBlock<kNumMasterParams> m (masterDefs);
    // 1e300 is finite as a double but far above the float maximum of about 3.4e38. Converted to
    // float before the clamp it would count as an infinity and be refused, so the expected 10 and
    // -30 depend on clamping the double first.
    m.fromVar (juce::JSON::parse (R"({ "masterFader": 1e300, "lufsTarget": -1e300 })"));
    EXPECT_EQ (m.get (ms::masterFader), 10.0f);
    EXPECT_EQ (m.get (ms::lufsTarget), -30.0f);
}
