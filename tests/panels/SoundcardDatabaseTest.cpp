// The built-in soundcard database: its records, their order and counts, the first-match rule,
// and loading that leaves out a record whose pattern does not compile.
#include "integration/SoundcardDatabase.h"

#include "BinaryData.h"

#include <gtest/gtest.h>

#include <map>

using namespace vx;

namespace
{
// Checks the built-in soundcard list in two forms: as the raw JSON resource, and as the records
// the loader makes of it. The raw form shows key order and value counts, while the loaded form is
// used for matching device names. Record order is part of the behaviour, since the first pattern
// that fits a name decides. The last test damages the resource text and passes it to the parser.
juce::String resourceText()
{
    return juce::String::fromUTF8 (BinaryData::soundcards_json, BinaryData::soundcards_jsonSize);
}

// Tallies the values of one key as text, so a number such as 48000 is counted under "48000". A
// missing or empty value is counted under the empty string. The argument must be a JSON array,
// because its array pointer is used unchecked.
std::map<juce::String, int> countOf (const juce::var& records, const char* key)
{
    std::map<juce::String, int> counts;
    for (const auto& r : *records.getArray())
        ++counts[r[key].toString()];
    return counts;
}
} // namespace

TEST (SoundcardDatabase, SeventyOneRecordsOfFourteenKeysInTheirOrderWithTheirCounts)
{
    const auto db = loadSoundcards();
    // The order is checked as well as the names: a narrow record such as scarlett-2i2 has to stand
    // before its maker's general one, focusrite, or it would never be reached.
    const juce::StringArray ids = juce::StringArray::fromTokens (
        "umc202hd umc22 umc204hd umc404hd umc1820 flow8 xusb behringer ps22 am200 am100 maono dsorca sibori f999 v8 "
        "mdh202 urrt2 urrt4 urc urmk2 ixo steinberg yamahaag yamahamg scarlett-solo scarlett-2i2 scarlett-4i4 "
        "scarlett-big vocaster clarett focusrite ka6 ka12 ni apollo volt minifuse1 minifuse2 minifuse4 audiofuse "
        "audiobox studioc revelator presonus motu-m audient-evo audient-id audient ssl rodecaster rode shure "
        "zoom-podtrak zoom tascam maudio roland elgato goxlr mackie fifine velmo-virtual kavern virtual-loopback "
        "virtual-cable virtual-mixer virtual-sink builtin-main builtin-other generic-usb",
        " ", "");
    // Stops the test on a wrong size, because the loop below indexes the records by the positions
    // of this list.
    ASSERT_EQ (db.size(), 71u);
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (db[(size_t) i].id, ids[i]) << i;

    // The file itself: every record has the same 14 keys in the same order.
    const auto records = juce::JSON::parse (resourceText());
    // The raw file has as many records as were loaded, so the loader dropped none for a bad
    // pattern.
    ASSERT_EQ (records.getArray()->size(), 71);
    const juce::StringArray keys { "id", "brand", "model", "re", "kind", "conn", "io", "maxSr", "mac", "win", "drv", "vendorRe", "url", "tips" };
    for (const auto& r : *records.getArray())
    {
        juce::StringArray got;
        // The property set keeps the order in which keys were read, which makes the order of the
        // keys testable.
        for (const auto& p : r.getDynamicObject()->getProperties())
            got.add (p.name.toString());
        EXPECT_EQ (got, keys) << r["id"].toString();
        EXPECT_TRUE (r["drv"].toString().isNotEmpty()) << r["id"].toString();
        EXPECT_LE (r["tips"].getArray()->size(), 3) << r["id"].toString();
    }

    using Counts = std::map<juce::String, int>;
    // Whole maps are compared, so a new or misspelt value fails too. The counts of each map add up
    // to 71, here 43 + 10 + 5 + 5 + 6 + 2.
    EXPECT_EQ (countOf (records, "kind"), (Counts { { "interface", 43 }, { "console", 10 }, { "livecard", 5 },
                                                    { "usbmic", 5 }, { "virtual", 6 }, { "builtin", 2 } }));
    EXPECT_EQ (countOf (records, "conn"), (Counts { { "USB", 25 }, { "USB-C", 24 }, { "USB 2.0", 12 }, { "Virtual", 6 },
                                                    { "Built-in", 2 }, { "USB 3.0 (USB-C)", 1 }, { "Thunderbolt", 1 } }));
    EXPECT_EQ (countOf (records, "maxSr"), (Counts { { "48000", 20 }, { "96000", 15 }, { "192000", 35 }, { "768000", 1 } }));
    EXPECT_EQ (countOf (records, "mac"), (Counts { { "class", 57 }, { "optional", 6 }, { "vendor", 8 } }));
    EXPECT_EQ (countOf (records, "win"), (Counts { { "class", 16 }, { "vendor", 55 } }));
    // Counts the records that leave the field empty: 53 of 71 have no io text, so 18 have one.
    EXPECT_EQ (countOf (records, "io")[""], 53);
    EXPECT_EQ (countOf (records, "vendorRe")[""], 22);
    EXPECT_EQ (countOf (records, "url")[""], 14);

    juce::StringArray withoutUrl;
    for (const auto& r : db)
        if (r.url.isEmpty())
            withoutUrl.add (r.id);
    EXPECT_EQ (withoutUrl.joinIntoString (" "), "dsorca sibori f999 v8 mdh202 fifine velmo-virtual virtual-loopback virtual-cable "
                                                "virtual-mixer virtual-sink builtin-main builtin-other generic-usb");

    const auto& first = db.front();
    EXPECT_EQ (first.brand, "Behringer");
    EXPECT_EQ (first.model, "U-PHORIA UMC202HD");
    EXPECT_EQ (first.io, "2 in / 2 out");
    EXPECT_EQ (first.maxSr, 192000);
    EXPECT_EQ (first.tips.size(), 2);
}

TEST (SoundcardDatabase, ADeviceIsTheFirstRecordWhosePatternItsNameHolds)
{
    const auto db = loadSoundcards();
    // A null id means that no record may match. "Maonocaster Lite" reaches am100 although am200
    // stands before it, so the am200 pattern must pass over that name. The small ø is matched in
    // the Rode name, the capital one is not. Those literals are split after the escape because the
    // letters that follow, such as "deCa", are hex digits and would be read as part of it.
    const std::pair<const char*, const char*> cases[] = {
        { "Scarlett 2i2 USB", "scarlett-2i2" },
        { "Focusrite USB Audio", "focusrite" },
        { "UMC202HD 192k", "umc202hd" },
        { "BEHRINGER X32", "xusb" },
        { "Maonocaster Lite", "am100" },
        { "Maonocaster", "am200" },
        { "M4", "motu-m" },
        { "Velmo Vorid Out", "velmo-virtual" },
        { "Velmo Vorid Zorad", "velmo-virtual" },
        { "Velmo Vorid Input", nullptr },
        { "Kavern 2ch", "kavern" },
        { "USB Audio CODEC", "generic-usb" },
        { "Built-in Speakers", "builtin-main" },
        { "R\xc3\xb8" "deCaster Pro", "rodecaster" },
        { "RODECaster Pro", "rodecaster" },
        { "R\xc3\x98" "DECaster Pro", nullptr },
        { "Scarlett 2i2 USB, USB Audio", "scarlett-2i2" },
        { "system", nullptr },
        { "", nullptr },
    };
    for (const auto& [name, id] : cases)
    {
        const auto* record = matchSoundcard (db, juce::String::fromUTF8 (name));
        // The message is built only on failure and names the record that matched by mistake.
        if (id == nullptr)
            EXPECT_EQ (record, nullptr) << name << " matched " << (record != nullptr ? record->id : "");
        else
        {
            ASSERT_NE (record, nullptr) << name;
            EXPECT_EQ (record->id, id) << name;
        }
    }
    EXPECT_EQ (matchSoundcard (db, "USB Audio CODEC")->kind, "livecard");
}

TEST (SoundcardDatabase, ARecordWhosePatternDoesNotCompileIsLeftOutAndLoadingGoesOn)
{
    auto records = juce::JSON::parse (resourceText());
    // Position 26 is scarlett-2i2, and the unclosed bracket makes its pattern invalid. The array
    // element refers to a shared object, so the change shows in the records written out below.
    records.getArray()->getReference (26).getDynamicObject()->setProperty ("re", "scarlett(2i2");
    const auto db = parseSoundcards (juce::JSON::toString (records));
    // One of 71 is gone and the rest close up: scarlett-solo stays at 25 and scarlett-4i4 moves
    // from 27 to 26.
    ASSERT_EQ (db.size(), 70u);
    EXPECT_EQ (db[25].id, "scarlett-solo");
    EXPECT_EQ (db[26].id, "scarlett-4i4");
    EXPECT_EQ (db.back().id, "generic-usb");
    // The Scarlett now falls to its maker's catch-all record.
    EXPECT_EQ (matchSoundcard (db, "Scarlett 2i2 USB")->id, "focusrite");

    // An object, a plain string, empty text and broken JSON all give an empty list.
    for (const auto* notArray : { "{}", "\"x\"", "", "[" })
        EXPECT_TRUE (parseSoundcards (notArray).empty()) << notArray;
    // An id and a pattern are enough for a record; missing fields become 0 or empty text.
    const auto sparse = parseSoundcards (R"([{"id": "a", "re": "a"}])");
    ASSERT_EQ (sparse.size(), 1u);
    EXPECT_EQ (sparse[0].maxSr, 0);
    EXPECT_TRUE (sparse[0].url.isEmpty());
}
