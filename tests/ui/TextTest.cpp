/*
 * Pins the exact wording of interface texts: the lookup from Indonesian source strings to English,
 * and the readouts that turn numbers into short labels. The first test checks the table as a whole
 * and then by samples; the second runs the formatters over chosen values, many at the edges where
 * the form of the readout changes. The two share no state.
 */
#include "ui/Text.h"

#include <gtest/gtest.h>

#include <set>

using namespace vx;

TEST (EnglishTable, HoldsEveryEntryWithItsExactText)
{
    const auto& table = englishTable();
    // 235 distinct sources: a duplicate in the source list would leave fewer keys.
    EXPECT_EQ (table.size(), 235u);

    // The nine sources that are English already.
    const std::set<std::string> same { "-3 dB (constant power, default)", "-6 dB (linear)", "Rename...",
                                       "Load preset", "Rename channel", "Soundcard & Driver...  (Cmd+,)",
                                       "Import Scene...", "Export Scene...", "Flanger (jet)." };
    // Gathered from the whole table, so a further entry left untranslated fails here just as a
    // missing one of the nine does.
    std::set<std::string> found;
    for (const auto& [source, english] : table)
        if (source == english)
            found.insert (source);
    EXPECT_EQ (found, same);

    struct Case
    {
        const char* source;
        const char* english;
    };
    // Some sources are fragments, such as one that ends in an open bracket or one that begins with
    // a closing quote, so the spaces and marks at their ends must survive in the English too.
    const Case cases[] = {
        { "Tangkap audio aplikasi (Discord, Chrome, Spotify...) ke channel",
          "Capture app audio (Discord, Chrome, Spotify...) into a channel" },
        { "MIDI learn selesai (", "MIDI learn finished (" },
        { "\" dipilih - sekarang gerakkan kontrol di MIDI controller...",
          "\" selected - now move a control on the MIDI controller..." },
        { " di-reset ke default.", " reset to default." },
        { "Batal", "Cancel" },
        { "Delay channel dalam milidetik (0 - 500 ms).\nGunakan untuk menyamakan suara dengan kamera / video yang terlambat.",
          "Channel delay in milliseconds (0 - 500 ms).\nUse it to line the sound up with a late camera / video." },
        { "  engine sedang diubah (1 blok sunyi = klik)", "  engine was being changed (1 silent block = click)" },
        { "Program Out -> Kavern / Velmo Vorid Out / VB-Cable untuk TikTok & OBS. Monitor Out -> headphone di soundcard (mis. Out 3-4). ",
          "Program Out -> Kavern / Velmo Vorid Out / VB-Cable for TikTok & OBS. Monitor Out -> headphones on the soundcard (e.g. Out 3-4). " },
        { "Belum ada driver virtual (Kavern / Velmo Vorid Out). Pasang lewat tab \"Virtual Driver & App Audio\" untuk mengirim audio ke TikTok / OBS.",
          "No virtual driver yet (Kavern / Velmo Vorid Out). Install it in the \"Virtual Driver & App Audio\" tab to send audio to TikTok / OBS." },
        { "   \xe2\x97\x8f sedang memutar audio", "   \xe2\x97\x8f playing audio" },
        { "Lanjut|Mute", "Pass|Mute" },
        { "Custom (warna sendiri)", "Custom (your own colours)" },
        { "Meredam ledakan 'p'/'b' dan klik mulut.", "Tames 'p'/'b' pops and mouth clicks." },
        { "BAWAAN", "FACTORY" },
        { "Preset bawaan", "Factory presets" },
    };
    for (const auto& c : cases)
    {
        const auto it = table.find (c.source);
        // Stops the test when the key is absent, as the next line would otherwise dereference
        // end().
        ASSERT_NE (it, table.end()) << c.source;
        // The value is used as a C string, so its characters are compared and not the pointers.
        EXPECT_STREQ (it->second, c.english) << c.source;
    }

    // The About box's first line is in the table under the text the About box passes.
    const auto about = table.find (kAboutEngineLine);
    ASSERT_NE (about, table.end());
    // Source and translation both keep the line break, or whatever follows this line would run on
    // into it.
    EXPECT_TRUE (juce::String (about->second).endsWith ("\n"));
    EXPECT_TRUE (juce::String (kAboutEngineLine).endsWith ("\n"));

    // Pieces are whole byte strings: case and spaces at the ends matter.
    EXPECT_EQ (table.count ("batal"), 0u);
    EXPECT_EQ (table.count ("Batal "), 0u);
}

// Exact halves round to the even neighbour: 12.5 ms gives 12 and 13.5 gives 14, 0.125 gives 0.12,
// and a pan of 0.5 stays C while 1.5 is R2. 6.55 is no such half, since the nearest double lies
// just below it, so it gives 6.5. A negative value that rounds to zero loses its minus sign:
// -0.004 reads 0.00.
TEST (Formatters, GiveTheReadoutsOfKnobsAndFaders)
{
    struct Case
    {
        const char* what;
        juce::String got;
        const char* want;
    };
    // The unit is chosen before rounding: 999.6 Hz is below 1000 and so reads 1000 Hz, not 1.0k.
    // 9999 Hz reads 10.0k, while 12000 drops the decimal and reads 12k. A fader at exactly -90 dB
    // already reads -inf. Octaves of note names start at -2: 60 / 12 - 2 = 3 gives C3, and 127
    // gives octave 8 with remainder 7, G8. Note 130 has no name and keeps only its number; -1
    // gives a lone dash.
    const Case cases[] = {
        { "db(9.5)", fmt::db (9.5f), "+9.5 dB" },
        { "db(10.5)", fmt::db (10.5f), "+10.5 dB" },
        { "db(0)", fmt::db (0.0f), "0 dB" },
        { "db(2.5)", fmt::db (2.5f), "+2.5 dB" },
        { "db(-3)", fmt::db (-3.0f), "-3 dB" },
        { "db(12)", fmt::db (12.0f), "+12 dB" },
        { "db(-12.5)", fmt::db (-12.5f), "-12.5 dB" },
        { "db(123.4567)", fmt::db (123.4567f), "+123.457 dB" },
        { "faderDb(-90)", fmt::faderDb (-90.0f), "-inf dB" },
        { "faderDb(-120)", fmt::faderDb (-120.0f), "-inf dB" },
        { "faderDb(-89.9)", fmt::faderDb (-89.9f), "-89.9 dB" },
        { "faderDb(0)", fmt::faderDb (0.0f), "0.0 dB" },
        { "faderDb(6)", fmt::faderDb (6.0f), "+6.0 dB" },
        { "ratio(4)", fmt::ratio (4.0f), "4.0:1" },
        { "ratio(2.5)", fmt::ratio (2.5f), "2.5:1" },
        { "ms(12.4)", fmt::ms (12.4f), "12 ms" },
        { "ms(12.5)", fmt::ms (12.5f), "12 ms" },
        { "ms(13.5)", fmt::ms (13.5f), "14 ms" },
        { "hz(440)", fmt::hz (440.0f), "440 Hz" },
        { "hz(999.6)", fmt::hz (999.6f), "1000 Hz" },
        { "hz(1000)", fmt::hz (1000.0f), "1.0k" },
        { "hz(2500)", fmt::hz (2500.0f), "2.5k" },
        { "hz(9999)", fmt::hz (9999.0f), "10.0k" },
        { "hz(12000)", fmt::hz (12000.0f), "12k" },
        { "hz(12500)", fmt::hz (12500.0f), "12.5k" },
        { "pct(49.6)", fmt::pct (49.6f), "50%" },
        { "pct(-0.4)", fmt::pct (-0.4f), "0%" },
        { "pan(0.4)", fmt::pan (0.4f), "C" },
        { "pan(-0.5)", fmt::pan (-0.5f), "C" },
        { "pan(0.5)", fmt::pan (0.5f), "C" },
        { "pan(1.5)", fmt::pan (1.5f), "R2" },
        { "pan(-30)", fmt::pan (-30.0f), "L30" },
        { "pan(45)", fmt::pan (45.0f), "R45" },
        { "sec(2.34)", fmt::sec (2.34f), "2.3 s" },
        { "sec(1)", fmt::sec (1.0f), "1.0 s" },
        { "fixed(-15, 2)", fmt::fixed (-15.0, 2), "-15.00" },
        { "fixed(2.5, 0)", fmt::fixed (2.5, 0), "2" },
        { "fixed(3.5, 0)", fmt::fixed (3.5, 0), "4" },
        { "fixed(0.125, 2)", fmt::fixed (0.125, 2), "0.12" },
        { "fixed(-0.004, 2)", fmt::fixed (-0.004, 2), "0.00" },
        { "fixed(-0.4, 0)", fmt::fixed (-0.4, 0), "0" },
        { "fixed(6.55, 1)", fmt::fixed (6.55, 1), "6.5" },
        { "midiNoteName(61)", midiNoteName (61), "C#3 (61)" },
        { "midiNoteName(60)", midiNoteName (60), "C3 (60)" },
        { "midiNoteName(0)", midiNoteName (0), "C-2 (0)" },
        { "midiNoteName(127)", midiNoteName (127), "G8 (127)" },
        { "midiNoteName(130)", midiNoteName (130), " (130)" },
        { "midiNoteName(-1)", midiNoteName (-1), "-" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.got, juce::String (c.want)) << c.what;
}
