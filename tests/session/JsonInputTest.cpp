#include "engine/Params.h"
#include "media/TempFolder.h"
#include "session/JsonInput.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vx;

namespace
{

juce::String repeated (const char* piece, int times)
{
    return juce::String::repeatedString (piece, times);
}

// A small document of the shapes outside files carry: nesting, negative and exponent numbers,
// escapes, both quote kinds, non-ASCII text and brackets inside strings.
const juce::String kDocument = juce::String::fromUTF8 (R"({ "mixerName": "Stüdyo \"A\" [live] {1}",
  "masterRack": { "masterFader": -12.5, "lufsTarget": -1.6e1, "soloMode": "sip", "dim": true, "panLaw": 2 },
  "channels": [ { "id": 1, "name": 'say "hi" [', "pan": -100, "send0": { "dest": 1, "level": 35 } }, [], {} ],
  "padsLevel": -0, "note": "back\\slash ' and ]" })");

} // namespace

TEST (JsonInput, ValidDocumentsReadAsWithJucesParser)
{
    const juce::String texts[] = {
        kDocument,
        "[]",
        "{}",
        "  [1, -2, 3.5, -4e-3, 1E+2, 9223372036854775807, true, false, null, \"\"]\r\n",
        "[\"" + repeated ("[{", 500) + "\"]", // brackets inside a string are text, not nesting
        "[\"\\\"" + repeated ("[", 500) + "\"]", // an escaped quote does not end the string
        "[\"it's " + repeated ("[", 500) + "\", 1]", // nor does the other quote kind
        repeated ("[", kMaxJsonDepth) + repeated ("]", kMaxJsonDepth),
    };
    for (const auto& text : texts)
    {
        juce::var result;
        EXPECT_EQ (parseJsonBounded (text, result), "") << text;
        EXPECT_EQ (juce::JSON::toString (result), juce::JSON::toString (juce::JSON::parse (text))) << text;
    }

    juce::var doc;
    ASSERT_EQ (parseJsonBounded (kDocument, doc), "");
    EXPECT_EQ (doc["mixerName"].toString(), juce::String (juce::CharPointer_UTF8 ("St\xc3\xbc" "dyo \"A\" [live] {1}")));
    EXPECT_EQ ((double) doc["masterRack"]["lufsTarget"], -16.0);
    EXPECT_EQ (doc["channels"][0]["name"].toString(), "say \"hi\" [");
    ParamBlock<kNumMasterParams> m (masterDefs);
    m.fromVar (doc["masterRack"]);
    EXPECT_EQ (m.get (ms::masterFader), -12.5f);
    EXPECT_EQ (m.get (ms::lufsTarget), -16.0f);
    EXPECT_EQ (m.get (ms::soloMode), 1.0f);
    EXPECT_EQ (m.whole (ms::panLaw), 2);
}

// Each of these crashes or misreads JUCE's parser when handed over unchecked; every one must
// come back as a clear error and a void result.
TEST (JsonInput, RefusesTextsTheParserCannotSurvive)
{
    const struct { const char* what; juce::String text; const char* error; } cases[] = {
        { "100,000 nested arrays", repeated ("[", 100000) + repeated ("]", 100000), "nested deeper than 256" },
        { "100,000 nested objects", repeated ("{\"a\":", 100000) + "1" + repeated ("}", 100000), "nested deeper than 256" },
        { "unclosed nesting", repeated ("[", 100000), "nested deeper than 256" },
        { "one level too deep", repeated ("[", kMaxJsonDepth + 1) + repeated ("]", kMaxJsonDepth + 1), "nested deeper" },
        { "deep after stray closers", "[]]]]" + repeated ("[", 300), "nested deeper" },
        { "minus at the end", "[1, -", "minus sign" },
        { "minus before blanks at the end", "{\"a\": -  ", "minus sign" },
        { "minus before a bracket", "[-]", "minus sign" },
        { "minus before a letter", "[-e5]", "minus sign" },
        { "minus before a point", "[-.5]", "minus sign" },
        { "NaN", "[NaN]", "syntax" },
        { "nan", "{\"pan\": nan}", "syntax" },
        { "-nan", "[-nan]", "minus sign" },
        { "Infinity", "[Infinity]", "syntax" },
        { "-Infinity", "[-Infinity]", "minus sign" },
        { "inf", "[inf]", "syntax" },
        { "a bare number", "5", "syntax" },
        { "empty", "", "no JSON object or array" },
        { "blanks", " \r\n\t", "no JSON object or array" },
        { "unterminated string", "[\"abc", "syntax" },
    };
    for (const auto& c : cases)
    {
        juce::var result (42);
        const auto error = parseJsonBounded (c.text, result);
        EXPECT_TRUE (error.contains (c.error)) << c.what << ": " << error;
        EXPECT_TRUE (result.isVoid()) << c.what;
    }
}

TEST (JsonInput, SizeLimitHoldsForTextsAndFiles)
{
    const juce::String text = "[\"" + repeated ("x", 98) + "\"]"; // 102 bytes
    juce::var result;
    EXPECT_EQ (parseJsonBounded (text, result, 102), "");
    EXPECT_TRUE (parseJsonBounded (text, result, 101).contains ("larger than the limit of 101 bytes"));
    EXPECT_TRUE (result.isVoid());

    vxtest::TempFolder tmp;
    const auto file = tmp / "doc.json";
    ASSERT_TRUE (file.replaceWithText (text));
    EXPECT_EQ (readJsonFileBounded (file, result, 102), "");
    EXPECT_EQ (result[0].toString().length(), 98);
    EXPECT_TRUE (readJsonFileBounded (file, result, 101).contains ("larger than the limit"));
    EXPECT_TRUE (result.isVoid());
}

TEST (JsonInput, FilesReadLikeLoadFileAsStringAndRefuseWhatIsNoFile)
{
    vxtest::TempFolder tmp;
    juce::var result;

    // A document as the project writer stores it, and one with a byte-order mark.
    const auto written = tmp / "native-state.json";
    ASSERT_TRUE (written.replaceWithText (juce::JSON::toString (juce::JSON::parse (kDocument)), false, false, "\r\n"));
    EXPECT_EQ (readJsonFileBounded (written, result), "");
    EXPECT_EQ (juce::JSON::toString (result), juce::JSON::toString (juce::JSON::parse (written)));
    const auto utf8Marked = tmp / "utf8-marked.json";
    ASSERT_TRUE (utf8Marked.replaceWithData ("\xef\xbb\xbf[1]", 6));
    const auto utf16Marked = tmp / "utf16-marked.json";
    ASSERT_TRUE (utf16Marked.replaceWithText ("[2]", true, true));
    EXPECT_EQ (readJsonFileBounded (utf8Marked, result), "");
    EXPECT_EQ ((int) result[0], 1);
    EXPECT_EQ (readJsonFileBounded (utf16Marked, result), "");
    EXPECT_EQ ((int) result[0], 2);

    // A pipe would block the reader until someone writes into it; it is refused unopened.
    const auto pipe = tmp / "pipe.json";
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const struct { const char* what; juce::File file; const char* error; } cases[] = {
        { "missing", tmp / "missing.json", "not a file" },
        { "folder", tmp.dir, "not a file" },
        { "pipe", pipe, "not a file" },
    };
    for (const auto& c : cases)
    {
        result = 42;
        EXPECT_TRUE (readJsonFileBounded (c.file, result).contains (c.error)) << c.what;
        EXPECT_TRUE (result.isVoid()) << c.what;
    }

    const auto deep = tmp / "deep.json";
    ASSERT_TRUE (deep.replaceWithText (repeated ("[", 100000)));
    EXPECT_TRUE (readJsonFileBounded (deep, result).contains ("deep.json"));
    EXPECT_TRUE (result.isVoid());
}

// An interrupted copy leaves a document cut off anywhere: every cut is refused and a block
// handed the result keeps all its values; only a cut after the closing brace reads the document.
TEST (JsonInput, TruncatedDocumentsAreRefusedWhole)
{
    const std::string bytes = R"({ "masterFader": -12.5, "lufsTarget": -1.6e1, "soloMode": "sip",
        "dim": true, "panLaw": 2, "nested": [ { "a": -3 }, "x\"]" ], "name": "Stüdyo", "vca1Fader": -7 })" "\r\n";
    const auto full = juce::JSON::toString (juce::JSON::parse (juce::String::fromUTF8 (bytes.data(), (int) bytes.size())));
    const auto closing = bytes.find_last_of ('}');

    for (std::size_t cut = 0; cut < bytes.size(); ++cut)
    {
        const auto prefix = juce::String::fromUTF8 (bytes.data(), (int) cut);
        juce::var result;
        const auto error = parseJsonBounded (prefix, result);
        if (cut > closing)
        {
            EXPECT_EQ (error, "") << cut;
            EXPECT_EQ (juce::JSON::toString (result), full) << cut;
            continue;
        }
        EXPECT_NE (error, "") << cut;
        EXPECT_TRUE (result.isVoid()) << cut;

        ParamBlock<kNumMasterParams> m (masterDefs);
        m.fromVar (result);
        for (int i = 0; i < kNumMasterParams; ++i)
            EXPECT_EQ (m.get (i), masterDefs[i].def) << cut << ": " << masterDefs[i].key;
    }
}

namespace
{
// `count` copies of `piece`, comma separated, inside `open` and `close`.
juce::String listOf (const char* open, const juce::String& piece, int count, const char* close)
{
    juce::MemoryOutputStream out;
    out << open;
    for (int i = 0; i < count; ++i)
        out << (i > 0 ? "," : "") << piece;
    out << close;
    return out.toString();
}

// An object of `members` members named k<first> and on.
juce::String objectOf (int members, int first = 0)
{
    juce::MemoryOutputStream out;
    out << "{";
    for (int i = 0; i < members; ++i)
        out << (i > 0 ? "," : "") << "\"k" << (first + i) << "\":" << i;
    out << "}";
    return out.toString();
}

const juce::String kBinding = R"({"path": "ch:1:fader", "ch": 1, "num": 7, "note": false, "kind": 1, "extra": 0, "min": -90.0, "max": 10.0, "label": "CH 2 fader"})";
} // namespace

// JUCE's parser adds each member with a search of its object and each new key with an insertion
// into its sorted pool, spends about 140 bytes per value, and sums a number's digits without an
// overflow check: texts far inside the size limit took seconds, hundreds of MB, or undefined
// behaviour. Each is refused before the parser runs.
TEST (JsonInput, RefusesShapesThatCostUnboundedTimeMemoryOrOverflow)
{
    const auto digits = [] (int n) { return juce::String::repeatedString ("7", n); };
    juce::StringArray smallObjects;
    for (int i = 0; i < 1200; ++i)
        smallObjects.add (objectOf (10, i * 10)); // 12,000 distinct keys in objects of 10
    const struct { const char* what; juce::String text; const char* error; } cases[] = {
        { "200,000 keys in one object", objectOf (200000), "object with more than 500 members" },
        { "100,000 keys in one object", objectOf (100000), "object with more than 500 members" },
        { "501 keys in one object", objectOf (501), "object with more than 500 members" },
        { "12,000 distinct keys", "[" + smallObjects.joinIntoString (",") + "]", "more than 10000 distinct keys" },
        { "6 MB of {}", listOf ("[", "{}", 2000000, "]"), "more than 1000000 values" },
        { "a 23 MB MIDI map", "{\"midiMap\": " + listOf ("[", kBinding, 160000, "]") + "}", "more than 1000000 values" },
        { "1,000,001 numbers", listOf ("[", "0", 1000001, "]"), "more than 1000000 values" },
        { "300 digits", "[" + digits (300) + "]", "64-bit integer range" },
        { "300 digits and a point", "[" + digits (300) + ".5]", "64-bit integer range" },
        { "one past the 64-bit range", "[9223372036854775808]", "64-bit integer range" },
        { "one past, negative", "[-9223372036854775808]", "64-bit integer range" },
        { "300 decimals", "[0." + digits (300) + "]", "longer than 64 characters" },
        { "an exponent of 12 digits", "[1e999999999999]", "exponent longer than 5 digits" },
        { "a negative exponent of 12 digits", "{\"a\": 2.5E-000000000001}", "exponent longer than 5 digits" },
        { "a key's value", "{\"k\": " + digits (25) + "}", "64-bit integer range" },
    };
    for (const auto& c : cases)
    {
        juce::var result (42);
        const auto error = parseJsonBounded (c.text, result);
        EXPECT_TRUE (error.contains (c.error)) << c.what << ": " << error;
        EXPECT_TRUE (result.isVoid()) << c.what;
    }
}

TEST (JsonInput, ShapesAtTheLimitsStillRead)
{
    juce::StringArray objects;
    for (int i = 0; i < 20; ++i)
        objects.add (objectOf (500, i * 500)); // 10,000 distinct keys, 500 in each object
    const struct { const char* what; juce::String text; } cases[] = {
        { "500 members", objectOf (500) },
        { "10,000 distinct keys", "[" + objects.joinIntoString (",") + "]" },
        { "repeated keys are no new keys", listOf ("[", kBinding, 20000, "]") },
        { "1,000,000 values", listOf ("[", "0", 999999, "]") },
        { "the 64-bit range", "[9223372036854775807, -9223372036854775807, 0009223372036854775807]" },
        { "numbers JUCE's writer makes", "[1.0e+300, -2.5e-300, 0.00000123456789012345, 123456.789012345678, 1e999, 1e-99999]" },
        { "digits inside strings", "[\"" + juce::String::repeatedString ("9", 300) + "\"]" },
    };
    for (const auto& c : cases)
    {
        juce::var result;
        EXPECT_EQ (parseJsonBounded (c.text, result), "") << c.what;
        EXPECT_FALSE (result.isVoid()) << c.what;
    }
}

// A file that is only a UTF-8 byte-order mark made JUCE's text conversion read past the data.
TEST (JsonInput, AFileOfOnlyAByteOrderMarkIsRefused)
{
    vxtest::TempFolder tmp;
    const auto file = tmp / "bom.json";
    ASSERT_TRUE (file.replaceWithData ("\xef\xbb\xbf", 3));
    juce::var result (42);
    EXPECT_TRUE (readJsonFileBounded (file, result).contains ("no JSON object or array"));
    EXPECT_TRUE (result.isVoid());
}
