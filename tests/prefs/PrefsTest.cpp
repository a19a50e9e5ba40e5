/*
 * Checks how the preferences are read from JSON, written to disk and located through HOME and the
 * XDG variables. Most tests fill a local object through loaded(), which needs no file. The tests
 * that go through Prefs::load() first assign a new Prefs to the shared object, because values from
 * an earlier test would otherwise look like loaded ones. File tests ask Prefs::file() again after
 * each change of the environment, since the path follows it.
 */
#include "prefs/TempHome.h"
#include "session/Prefs.h"

#include <gtest/gtest.h>

#include <climits>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace vx;

namespace
{
struct PrefsFixture : ::testing::Test
{
    // GoogleTest builds a new fixture for each test, so each one starts with an empty home and no
    // prefs.json.
    vxtest::TempHome home;

    // A fresh object filled from `json` by the load rules.
    static Prefs loaded (const juce::String& json)
    {
        Prefs p;
        p.loadFromText (json);
        return p;
    }

    // The length and digit tests are needed beside the range, because getIntValue also reads a
    // number that is followed by other characters: "123456x" would pass the range alone.
    static bool isFreshPin (const juce::String& pin)
    {
        return pin.length() == 6 && pin.containsOnly ("0123456789") && pin.getIntValue() >= 100000
               && pin.getIntValue() <= 999998;
    }
};

// Limits the size of files this process may write, as a full disk or quota would; writes past
// the limit come back short and then fail (root is not exempt).
struct FileSizeLimit
{
    // The limit and the signal handler as they were before, kept for the destructor.
    rlimit old {};
    void (*oldHandler) (int) = nullptr;

    explicit FileSizeLimit (rlim_t bytes)
    {
        // The default action of SIGXFSZ ends the process, so it is ignored before the limit is
        // set; a write past the limit then returns an error instead.
        oldHandler = std::signal (SIGXFSZ, SIG_IGN);
        ::getrlimit (RLIMIT_FSIZE, &old);
        // Only the soft limit is lowered. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        rlimit limited = old;
        limited.rlim_cur = bytes;
        ::setrlimit (RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit()
    {
        ::setrlimit (RLIMIT_FSIZE, &old);
        // The handler comes back after the limit is lifted; the other way round, a write in
        // between could end the process.
        std::signal (SIGXFSZ, oldHandler);
    }
};

// Compares member by member so that a failure names the one that differs. A new preference needs a
// line here, or the round-trip test will not notice its loss.
void expectSame (const Prefs& a, const Prefs& b)
{
    EXPECT_EQ (a.lang, b.lang);
    EXPECT_EQ (a.tooltips, b.tooltips);
    EXPECT_EQ (a.theme, b.theme);
    EXPECT_EQ (a.namesFollowHardware, b.namesFollowHardware);
    EXPECT_EQ (a.inNames, b.inNames);
    EXPECT_EQ (a.outNames, b.outNames);
    EXPECT_EQ (a.recFolder, b.recFolder);
    EXPECT_EQ (a.retroOn, b.retroOn);
    EXPECT_EQ (a.favSounds, b.favSounds);
    EXPECT_EQ (a.padsInit, b.padsInit);
    EXPECT_EQ (a.padsPinned, b.padsPinned);
    EXPECT_EQ (a.remoteOn, b.remoteOn);
    EXPECT_EQ (a.remotePort, b.remotePort);
    EXPECT_EQ (a.remotePin, b.remotePin);
    EXPECT_EQ (a.custom, b.custom);
}
} // namespace

TEST_F (PrefsFixture, WithoutAFileEveryMemberHasItsDefaultAndTheRemoteGetsAFreshPin)
{
    ASSERT_FALSE (Prefs::file().exists());
    // The shared object may hold values from earlier tests, which would hide a default that load()
    // does not set.
    Prefs::get() = Prefs();
    Prefs::load();
    const auto& p = Prefs::get();

    EXPECT_EQ (p.lang, 0);
    EXPECT_TRUE (p.tooltips);
    EXPECT_EQ (p.theme, 0);
    EXPECT_TRUE (p.namesFollowHardware);
    EXPECT_TRUE (p.inNames.isEmpty());
    EXPECT_TRUE (p.outNames.isEmpty());
    EXPECT_TRUE (p.recFolder.isEmpty());
    EXPECT_FALSE (p.retroOn);
    EXPECT_TRUE (p.favSounds.isEmpty());
    EXPECT_FALSE (p.padsInit);
    EXPECT_FALSE (p.padsPinned);
    EXPECT_FALSE (p.remoteOn);
    EXPECT_EQ (p.remotePort, 8787);
    EXPECT_TRUE (isFreshPin (p.remotePin)) << p.remotePin;
    // The colours are written as alpha, red, green, blue, so each default starts with ff for
    // opaque.
    const std::array<juce::uint32, 5> colours { 0xffffb020, 0xffff9f43, 0xff0b0d11, 0xff12151b, 0xffd7dce4 };
    EXPECT_EQ (p.custom, colours);

    EXPECT_STREQ (Prefs::customName (0), "Aksen");
    EXPECT_STREQ (Prefs::customName (4), "Teks");
    // An index outside 0 to 4 gives an empty string and not null; EXPECT_STREQ tells the two
    // apart.
    EXPECT_STREQ (Prefs::customName (5), "");
    EXPECT_STREQ (Prefs::customName (-1), "");
}

TEST_F (PrefsFixture, AStoredPinShorterThanFourCharactersIsReplacedAtLoad)
{
    struct Case
    {
        const char* json;
        const char* keptPin; // null: a fresh PIN is expected
    };
    // Four characters are the shortest PIN that is kept. An empty or missing one, and text that
    // yields no object, count as too short and lead to a fresh PIN.
    const Case cases[] = {
        { R"({"remotePin":"123"})", nullptr },
        { R"({"remotePin":""})", nullptr },
        { R"({"lang":1})", nullptr },
        { R"({"remotePin":"1234"})", "1234" },
        { "{\"remotePin\":\"\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f\"}", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f" }, // 4 characters, 8 bytes
        { "[1, 2]", nullptr },
        { "not json", nullptr },
    };
    for (const auto& c : cases)
    {
        // fromUTF8 is needed for the case with umlauts, since the plain String constructor expects
        // ASCII.
        const auto p = loaded (juce::String::fromUTF8 (c.json));
        if (c.keptPin != nullptr)
            EXPECT_EQ (p.remotePin, juce::String::fromUTF8 (c.keptPin)) << c.json;
        else
            EXPECT_TRUE (isFreshPin (p.remotePin)) << c.json << " -> " << p.remotePin;
    }
    // A top level that is no object leaves everything else at its default.
    const auto p = loaded ("[1, 2]");
    EXPECT_TRUE (p.tooltips);
    EXPECT_EQ (p.remotePort, 8787);
}

TEST_F (PrefsFixture, ShortCustomArraysChangeOnlyTheirColoursAndValuesConvertAsVarsDo)
{
    // Each value has a type other than the expected one or is incomplete: "1" becomes 1, 5 becomes
    // "5", 3.7 is cut to 3, and a text in place of a list gives an empty list.
    const auto p = loaded (R"({"custom":["ff112233"], "lang":"1", "recFolder":5, "theme":3.7,
                               "inNames":["Mic", 7], "outNames":"not a list", "tooltips":false})");
    EXPECT_EQ (p.custom[0], 0xff112233u);
    // The array has one entry, so the colours from index 1 on keep their defaults.
    EXPECT_EQ (p.custom[1], 0xffff9f43u);
    EXPECT_EQ (p.custom[4], 0xffd7dce4u);
    EXPECT_EQ (p.lang, 1);
    EXPECT_EQ (p.recFolder, "5");
    EXPECT_EQ (p.theme, 3);
    EXPECT_EQ (p.inNames, juce::StringArray ({ "Mic", "7" }));
    EXPECT_TRUE (p.outNames.isEmpty());
    EXPECT_FALSE (p.tooltips);
    EXPECT_TRUE (p.namesFollowHardware);

    // Non-hex characters are skipped; an entry without hex digits is transparent black.
    const auto q = loaded (R"({"custom":["0x80ff00", "zz", "#ff000000", "1", "2", "3"]})");
    // Skipping the x of "0x80ff00" leaves the digits 080ff00, hence alpha 0. The text has six
    // entries for five colours, and the sixth is ignored.
    EXPECT_EQ (q.custom[0], 0x0080ff00u);
    EXPECT_EQ (q.custom[1], 0u);
    EXPECT_EQ (q.custom[2], 0xff000000u);
    EXPECT_EQ (q.custom[4], 2u);
}

// A damaged or hostile prefs.json costs the preferences, never the program: JUCE's parser
// overflows the stack on deep nesting, and a double beyond int has no int conversion.
TEST_F (PrefsFixture, DamagedFilesGiveDefaultsAndNumbersBeyondIntAreLimited)
{
    const juce::String deep = juce::String::repeatedString ("[", 100000);
    // The second and third texts begin with a valid lang of 1, yet 0 is expected: a text that is
    // damaged anywhere is dropped as a whole and not loaded up to the damage.
    for (const auto& text : { deep, "{\"lang\": 1, \"inNames\": " + deep, juce::String (R"({"lang": 1, "theme": -)") })
    {
        const auto p = loaded (text);
        EXPECT_EQ (p.lang, 0);
        EXPECT_TRUE (p.inNames.isEmpty());
        EXPECT_TRUE (isFreshPin (p.remotePin));
    }
    // A new temporary home has no configuration folder yet, and replaceWithText needs one to write
    // into.
    ASSERT_TRUE (Prefs::file().getParentDirectory().createDirectory());
    ASSERT_TRUE (Prefs::file().replaceWithText ("{\"theme\": 2, \"x\": " + deep));
    // The theme of 2 in the file must not come through, and the new object makes sure that the 0
    // below is not left from before.
    Prefs::get() = Prefs();
    Prefs::load();
    EXPECT_EQ (Prefs::get().theme, 0);

    // 1e999 is beyond the range of a double, and both members given such a value end at 0. 1e300
    // is still finite and is held at INT_MAX. padsInit comes last and shows that the rest of the
    // object was loaded.
    const auto p = loaded (R"({"lang": 1e999, "theme": -1e999, "remotePort": 1e300, "padsInit": true})");
    EXPECT_EQ (p.lang, 0);
    EXPECT_EQ (p.theme, 0);
    EXPECT_EQ (p.remotePort, INT_MAX);
    EXPECT_TRUE (p.padsInit);
}

TEST_F (PrefsFixture, SaveThenLoadGivesBackEveryMemberInTheFilesKeyOrder)
{
    // Each member differs from its default, so one that save() or the load rules leave out shows
    // up as a difference.
    Prefs p;
    p.lang = 1;
    p.tooltips = false;
    p.theme = 6;
    p.namesFollowHardware = false;
    p.inNames = { "Mic 1", juce::String::fromUTF8 ("Gitar \xe2\x98\x85") };
    p.outNames = { "Phones" };
    p.recFolder = home.root.getChildFile ("takes").getFullPathName();
    p.retroOn = true;
    p.favSounds = { "/a/b.wav" };
    p.padsInit = true;
    p.padsPinned = true;
    p.remoteOn = true;
    p.remotePort = 9000;
    p.remotePin = "4321";
    // The first colour loses its leading zeros in the file and must still come back as 0x00123456;
    // the third has its top bit set, which a signed conversion could spoil.
    p.custom = { 0x00123456, 0xffffffff, 0x80000001, 0xff12151b, 0xffd7dce4 };
    ASSERT_TRUE (p.save());

    const auto text = Prefs::file().loadFileAsString();
    // Reads the text that save() wrote, so both directions are covered without the shared object.
    expectSame (loaded (text), p);

    // Keys in file order ("custom" after "padsPinned"), lines ended by CR LF, colours in JUCE's
    // lower-case hex without leading zeros.
    const auto parsed = juce::JSON::parse (text);
    // An assertion and not an expectation, because the loop below dereferences this pointer.
    ASSERT_NE (parsed.getDynamicObject(), nullptr);
    juce::StringArray keys;
    for (const auto& property : parsed.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    EXPECT_EQ (keys.joinIntoString (","), "lang,tooltips,theme,namesFollowHardware,inNames,outNames,recFolder,"
                                          "retroOn,favSounds,padsInit,padsPinned,custom,remoteOn,remotePort,remotePin");
    EXPECT_EQ (parsed["custom"][0].toString(), "123456");
    EXPECT_EQ (parsed["custom"][2].toString(), "80000001");
    EXPECT_TRUE (parsed["lang"].isInt());
    EXPECT_TRUE (parsed["tooltips"].isBool());
    EXPECT_TRUE (text.contains ("\r\n"));
    // With the CR LF pairs removed, a line feed that is left would be one without its carriage
    // return.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\n"));
}

TEST_F (PrefsFixture, PrefsFileHoldsThePinSoOnlyItsOwnerMayReadIt)
{
    ASSERT_TRUE (Prefs().save());
    struct stat st {};
    ASSERT_EQ (::stat (Prefs::file().getFullPathName().toRawUTF8(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also holds.
    EXPECT_EQ (st.st_mode & 0777, 0600u);

    // Also when the file existed before with wider permissions.
    ::chmod (Prefs::file().getFullPathName().toRawUTF8(), 0644);
    ASSERT_TRUE (Prefs().save());
    ASSERT_EQ (::stat (Prefs::file().getFullPathName().toRawUTF8(), &st), 0);
    // Writing to an existing file leaves its mode alone, so 0644 here would mean that the save
    // relied on the mode of a newly created file.
    EXPECT_EQ (st.st_mode & 0777, 0600u);
}

TEST_F (PrefsFixture, EveryLocationFollowsHomeAndTheXdgVariables)
{
    const auto h = home.home();
    EXPECT_EQ (Prefs::file(), h.getChildFile (".config/Velmo Digital Vorid/prefs.json"));
    EXPECT_EQ (appDataDir(), h.getChildFile (".local/share/Velmo Digital Vorid"));
    EXPECT_EQ (Prefs::userDir ("Templates"), h.getChildFile ("Music/Velmo Vorid/Templates"));
    // userDir creates the folder it returns, while Prefs::file() and appDataDir() only name a
    // place.
    EXPECT_TRUE (h.getChildFile ("Music/Velmo Vorid/Templates").isDirectory());
    Prefs p;
    EXPECT_EQ (p.recordingsDir(), h.getChildFile ("Music/Velmo Vorid/Recordings"));
    EXPECT_TRUE (p.recordingsDir().isDirectory());
    EXPECT_FALSE (appDataDir().exists()); // nothing creates it here

    home.set ("XDG_CONFIG_HOME", home.root.getChildFile ("config"));
    home.set ("XDG_DATA_HOME", home.root.getChildFile ("data"));
    home.set ("XDG_MUSIC_DIR", home.root.getChildFile ("music"));
    EXPECT_EQ (Prefs::file(), home.root.getChildFile ("config/Velmo Digital Vorid/prefs.json"));
    EXPECT_EQ (appDataDir(), home.root.getChildFile ("data/Velmo Digital Vorid"));
    EXPECT_EQ (Prefs::userDir ("Pad Kits"), home.root.getChildFile ("music/Velmo Vorid/Pad Kits"));
    // The PIN file must lie outside the data folder, also when both are moved by their variables.
    EXPECT_FALSE (Prefs::file().isAChildOf (appDataDir()));

    // Relative XDG values are not base folders.
    home.set ("XDG_CONFIG_HOME", juce::String ("relative/config"));
    EXPECT_EQ (Prefs::file(), h.getChildFile (".config/Velmo Digital Vorid/prefs.json"));

    // The recordings folder: recFolder when it is a full path, created.
    p.recFolder = home.root.getChildFile ("my takes").getFullPathName();
    EXPECT_EQ (p.recordingsDir(), home.root.getChildFile ("my takes"));
    EXPECT_TRUE (home.root.getChildFile ("my takes").isDirectory());
    // "takes" is no full path, so the default applies again, now below the XDG_MUSIC_DIR that was
    // set above.
    p.recFolder = "takes";
    EXPECT_EQ (p.recordingsDir(), home.root.getChildFile ("music/Velmo Vorid/Recordings"));
}

TEST_F (PrefsFixture, ASaveThatCannotBeWrittenReportsFailureAndKeepsThePreviousFile)
{
    // The configuration folder's parent is a regular file: nothing can be created below it,
    // for root as well.
    const auto blocker = home.root.getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    home.set ("XDG_CONFIG_HOME", blocker);
    EXPECT_FALSE (Prefs().save());

    // A write that comes back short leaves the previous file as it was.
    home.set ("XDG_CONFIG_HOME", home.root.getChildFile ("config"));
    Prefs before;
    before.remotePin = "7777";
    ASSERT_TRUE (before.save());
    // The exact text on disk before the failing save, for the comparison below.
    const auto previous = Prefs::file().loadFileAsString();
    Prefs changed;
    changed.inNames = { "a long name that makes the new file larger than the limit" };
    {
        // The name alone has 57 characters, so with the keys around it the file exceeds 64 bytes.
        // The inner scope lifts the limit before the test writes other files.
        const FileSizeLimit limit (64);
        EXPECT_FALSE (changed.save());
    }
    EXPECT_EQ (Prefs::file().loadFileAsString(), previous);
    // The one entry is prefs.json itself; a second would be what the failed save wrote beside it.
    EXPECT_EQ (Prefs::file().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "a temporary file was left behind";

    // Nor does a failed rename touch what is there: prefs.json is a folder here.
    ASSERT_TRUE (Prefs::file().deleteFile());
    // A regular file cannot be renamed over a folder, so this makes the last step of a save fail
    // after its data has been written.
    ASSERT_TRUE (Prefs::file().createDirectory());
    ASSERT_TRUE (Prefs::file().getChildFile ("inside").replaceWithText ("kept"));
    EXPECT_FALSE (Prefs().save());
    EXPECT_EQ (Prefs::file().getChildFile ("inside").loadFileAsString(), "kept");
    // The one entry is now the folder named prefs.json.
    EXPECT_EQ (Prefs::file().getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1)
        << "a temporary file was left behind";
}
