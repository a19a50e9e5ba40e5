/*
 * Pins down the effect catalogue, the factory that builds effects from its ids, the latency they
 * report and the text shown for parameter values. The catalogue tests go from the table as a whole
 * (order, keys, counts) to the rules for single rows and then to spot checks of chosen rows. The
 * id ties the parts together: it is the row's position, the factory's argument and the number
 * behind a stored key. The expected values are written out by hand, so a deliberate change to an
 * effect has to be made here as well.
 */
#include "effects/Effect.h"
#include "effects/FxDynamics.h"
#include "effects/FxEq.h"
#include "effects/FxModulation.h"
#include "effects/FxPitch.h"
#include "effects/FxRepair.h"
#include "effects/FxSpace.h"
#include "effects/FxStrip.h"
#include "effects/FxUtility.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <iterator>
#include <set>
#include <string>
#include <typeindex>
#include <utility>

namespace
{

int countLabels (const char* choices)
{
    // Choice labels are packed in one string with bars between them, so "HPF|LPF" counts as 2.
    return juce::StringArray::fromTokens (choices, "|", "").size();
}

std::string where (const vx::FxDef& row, size_t paramIndex)
{
    // Names a parameter in failure messages, as the loops below run over many rows. The index must
    // be valid for the row.
    return std::string (row.key) + " param " + std::to_string (paramIndex) + " " + row.params[paramIndex].label;
}

TEST (FxCatalog, RowsAreInIdOrderWithUniqueKeys)
{
    const auto& rows = vx::fxCatalog();
    // Fatal on purpose: the loop below and other tests use ids as indexes, which means nothing
    // with the wrong number of rows.
    ASSERT_EQ (rows.size(), (size_t) vx::kNumFxTypes);

    std::set<std::string> keys;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        EXPECT_EQ (rows[i].id, (int) i);
        ASSERT_NE (rows[i].key, nullptr);
        // `insert` reports false in `second` when the key is already in the set, which is how a
        // duplicate is found.
        EXPECT_TRUE (keys.insert (rows[i].key).second) << "duplicate key " << rows[i].key;
        // Addresses are compared, not contents: both lookups must lead to the row in the shared
        // table and not to a copy.
        EXPECT_EQ (vx::fxRowByKey (rows[i].key), &rows[i]);
        EXPECT_EQ (&vx::fxRow ((int) i), &rows[i]);
    }

    // The catalogue is built once; every call hands out the same rows.
    EXPECT_EQ (&vx::fxCatalog(), &rows);
}

TEST (FxCatalog, StoredKeysKeepTheirIds)
{
    // Keys are what projects and presets store; a sample across the families.
    const std::pair<const char*, int> known[] = {
        { "none", 0 }, { "sat", 1 }, { "tremolo", 6 }, { "plugin", 7 }, { "expander", 8 }, { "ducker", 15 },
        { "denoise", 16 }, { "pitchcorr", 20 }, { "bitcrusher", 29 }, { "echo", 34 }, { "sampledelay", 35 },
        { "tape", 39 }, { "outrouter", 44 }, { "chorus", 45 }, { "parameq", 48 }, { "gate", 49 },
        { "spectrum", 52 }, { "masterbus", 54 },
    };
    // The ids are literals, so moving a row or renaming a key fails here even if the table remains
    // consistent in itself.
    for (const auto& [key, id] : known)
    {
        const auto* row = vx::fxRowByKey (key);
        ASSERT_NE (row, nullptr) << key;
        EXPECT_EQ (row->id, id) << key;
    }
}

TEST (FxCatalog, LookupsOfUnknownIdsAndKeys)
{
    // 55 is one past the last id. An unknown id falls back to the "none" row, so its result can be
    // used directly, while an unknown key gives a null pointer that the caller has to test.
    for (int id : { 99, 55, -1 })
        EXPECT_STREQ (vx::fxRow (id).key, "none") << id;
    EXPECT_TRUE (vx::fxRow (99).params.empty());

    // Keys match exactly: a capital letter or a trailing space is enough to miss.
    EXPECT_EQ (vx::fxRowByKey ("Expander"), nullptr);
    EXPECT_EQ (vx::fxRowByKey ("expander "), nullptr);
    EXPECT_EQ (vx::fxRowByKey (""), nullptr);
}

TEST (FxCatalog, ParameterCountsPerRow)
{
    // Indexed by id. Rows 0 to 7 and the meters 51 and 52 have no parameters here.
    const int expected[vx::kNumFxTypes] = {
        0, 0, 0, 0, 0, 0, 0, 0,         // 0..7
        5, 5, 7, 4, 3, 7, 6, 5,         // 8..15
        3, 4, 3, 4,                     // 16..19
        4, 4, 3, 3,                     // 20..23
        5, 5, 3, 5, 2, 3,               // 24..29
        6, 6, 3, 3, 6,                  // 30..34
        2, 8, 6, 4, 5, 4, 3,            // 35..41
        2, 5, 3, 5, 4, 6, 8, 5, 3,      // 42..50
        0, 0, 8, 7,                     // 51..54
    };

    const auto& rows = vx::fxCatalog();
    size_t total = 0;
    for (const auto& row : rows)
    {
        EXPECT_EQ ((int) row.params.size(), expected[row.id]) << row.key;
        // A row may not have more parameters than an effect slot has room for; the largest rows
        // here have 8.
        EXPECT_LE (row.params.size(), (size_t) vx::kFxSlotParams) << row.key;
        total += row.params.size();
    }
    // The sum of the table above, for instance 42 from ids 8 to 15 and 15 from 51 to 54. It has to
    // be updated along with any count.
    EXPECT_EQ (total, 205u);
}

TEST (FxCatalog, SidechainPrimaryCategoryAndDescription)
{
    const std::set<int> keyed { 8, 13, 14, 15, 27 };
    const std::set<std::string> categories { "Dinamika", "Warna", "Modulasi", "Kreatif", "Perbaikan",
                                             "Vokal", "Ruang", "Utilitas", "EQ & Warna", "Analisa" };

    for (const auto& row : vx::fxCatalog())
    {
        // Works in both directions: a listed id without the flag fails, and so does a flag on an
        // id that isn't listed.
        EXPECT_EQ (row.sidechain, keyed.count (row.id) == 1) << row.key;

        // With no parameters there is nothing to point at, so the index stays at its neutral 0;
        // otherwise it must lie below the parameter count, since it is used as a subscript further
        // down.
        if (row.params.empty())
        {
            EXPECT_EQ (row.primaryParam, 0) << row.key;
        }
        else
        {
            EXPECT_LT (row.primaryParam, (int) row.params.size()) << row.key;
        }

        ASSERT_NE (row.category, nullptr);
        ASSERT_NE (row.description, nullptr);
        ASSERT_NE (row.name, nullptr);
        EXPECT_GT (std::strlen (row.name), 0u) << row.key;

        // Just "none" and "plugin" go without category and description. Ids 1 to 6 have no
        // parameters either, yet must have both texts.
        const bool placeholder = row.id == 0 || row.id == 7;
        if (placeholder)
        {
            EXPECT_STREQ (row.category, "") << row.key;
            EXPECT_STREQ (row.description, "") << row.key;
        }
        else
        {
            EXPECT_EQ (categories.count (row.category), 1u) << row.key << " " << row.category;
            EXPECT_GT (std::strlen (row.description), 0u) << row.key;
        }
    }

    // The controls that stand for the whole effect, named where they are unambiguous.
    EXPECT_STREQ (vx::fxRow (8).params[(size_t) vx::fxRow (8).primaryParam].label, "THRESH");
    EXPECT_STREQ (vx::fxRow (15).params[(size_t) vx::fxRow (15).primaryParam].label, "DEPTH");
    EXPECT_STREQ (vx::fxRow (50).params[(size_t) vx::fxRow (50).primaryParam].label, "FOLLOW");
    EXPECT_STREQ (vx::fxRow (53).params[(size_t) vx::fxRow (53).primaryParam].label, "OUTPUT");
    for (int id : { 24, 25, 27, 30, 31, 32, 33, 34, 45, 47 })
        EXPECT_STREQ (vx::fxRow (id).params[(size_t) vx::fxRow (id).primaryParam].label, "MIX") << id;
}

TEST (FxCatalog, ParameterRowsAreWellFormed)
{
    for (const auto& row : vx::fxCatalog())
    {
        for (size_t i = 0; i < row.params.size(); ++i)
        {
            const auto& p = row.params[i];
            ASSERT_NE (p.label, nullptr);
            // Compared with its own upper-case form, so digits and signs in a label do no harm.
            EXPECT_EQ (juce::String (p.label), juce::String (p.label).toUpperCase()) << where (row, i);
            EXPECT_LT (p.min, p.max) << where (row, i);
            EXPECT_GE (p.def, p.min) << where (row, i);
            EXPECT_LE (p.def, p.max) << where (row, i);
            // A range test on the unit constants: a unit added after `kUnitCents` fails here until
            // the upper bound is moved.
            EXPECT_GE (p.unit, vx::kUnitNumber) << where (row, i);
            EXPECT_LE (p.unit, vx::kUnitCents) << where (row, i);

            // A logarithmic scale has no place for zero or negative values, so the lower end must
            // be above zero.
            if (p.log)
            {
                EXPECT_GT (p.min, 0.0f) << where (row, i);
            }

            // The value of a choice is the index of its label: with "HPF|LPF" the range is 0 to 1.
            // The default must be a whole number, and a logarithmic scale makes no sense for an
            // index.
            if (p.unit == vx::kUnitChoice)
            {
                ASSERT_NE (p.choices, nullptr) << where (row, i);
                EXPECT_EQ (p.min, 0.0f) << where (row, i);
                EXPECT_EQ (p.max, (float) (countLabels (p.choices) - 1)) << where (row, i);
                EXPECT_EQ (p.def, std::round (p.def)) << where (row, i);
                EXPECT_FALSE (p.log) << where (row, i);
            }
            else
            {
                EXPECT_EQ (p.choices, nullptr) << where (row, i);
            }

            if (p.unit == vx::kUnitSwitch)
            {
                EXPECT_EQ (p.min, 0.0f) << where (row, i);
                EXPECT_EQ (p.max, 1.0f) << where (row, i);
            }
        }
    }
}

TEST (FxCatalog, SelectedRowsMatchTheirDefinition)
{
    // The references point into the catalogue itself, which is built once, so they remain valid
    // throughout the test.
    const auto& dyn = vx::fxRow (14).params;
    EXPECT_STREQ (dyn[0].choices, "HPF|LPF");
    EXPECT_EQ (dyn[0].def, 1.0f);
    EXPECT_EQ (dyn[1].max, 20000.0f);
    EXPECT_EQ (dyn[1].def, 20000.0f);
    EXPECT_TRUE (dyn[1].log);

    const auto& loud = vx::fxRow (12).params;
    EXPECT_EQ (loud[0].unit, vx::kUnitLufs);
    EXPECT_EQ (loud[2].unit, vx::kUnitSeconds);

    const auto& harm = vx::fxRow (47).params;
    // `formatFxValue` is found without its namespace because its argument type belongs to `vx`.
    // Formatting the default checks the label list and the default index in one go.
    EXPECT_EQ (formatFxValue (harm[2], harm[2].def), "+3rd");
    EXPECT_EQ (formatFxValue (harm[3], harm[3].def), "+5th");

    const auto& router = vx::fxRow (44).params;
    EXPECT_EQ (formatFxValue (router[0], router[0].def), "OUT 3-4");
    // Value 7 is the eighth stereo pair: 2 * 7 + 1 = 15 and 16.
    EXPECT_EQ (formatFxValue (router[0], 7.0f), "OUT 15-16");
    EXPECT_EQ (formatFxValue (router[2], router[2].def), "Lanjut");

    EXPECT_EQ (vx::fxRow (22).params[1].unit, vx::kUnitCents);
    EXPECT_EQ (vx::fxRow (30).params[4].unit, vx::kUnitSwitch);
    EXPECT_STREQ (vx::fxRow (18).description, "Meredam ledakan 'p'/'b' dan klik mulut.");
    EXPECT_STREQ (vx::fxRow (37).category, "EQ & Warna");
}

TEST (EffectFactory, BuildsTheNamedClassForEveryObjectId)
{
    const std::pair<int, std::type_index> classes[] = {
        { 8, typeid (vx::FxExpander) },      { 9, typeid (vx::FxCompander) },    { 10, typeid (vx::FxMultiband) },
        { 11, typeid (vx::FxTubeComp) },     { 12, typeid (vx::FxLoudness) },    { 13, typeid (vx::FxCompSC) },
        { 14, typeid (vx::FxDynFilter) },    { 15, typeid (vx::FxDucker) },      { 16, typeid (vx::FxDenoise) },
        { 17, typeid (vx::FxHum) },          { 18, typeid (vx::FxDeplosive) },   { 19, typeid (vx::FxFeedback) },
        { 20, typeid (vx::FxPitchCorr) },    { 21, typeid (vx::FxVoiceChanger) },{ 22, typeid (vx::FxTransposer) },
        { 23, typeid (vx::FxMegaphone) },    { 24, typeid (vx::FxPhaser) },      { 25, typeid (vx::FxFlanger) },
        { 26, typeid (vx::FxAutoPan) },      { 27, typeid (vx::FxAutoWah) },     { 28, typeid (vx::FxDimension) },
        { 29, typeid (vx::FxBitcrusher) },   { 30, typeid (vx::FxPlate) },       { 31, typeid (vx::FxHall) },
        { 32, typeid (vx::FxGateVerb) },     { 33, typeid (vx::FxNonLin) },      { 34, typeid (vx::FxEcho) },
        { 35, typeid (vx::FxSampleDelay) },  { 36, typeid (vx::FxConsoleEQ) },   { 37, typeid (vx::FxPassiveEQ) },
        { 38, typeid (vx::FxBassContour) },  { 39, typeid (vx::FxTape) },        { 40, typeid (vx::FxWarmer) },
        { 41, typeid (vx::FxWidener) },      { 42, typeid (vx::FxTestTone) },    { 43, typeid (vx::FxUtility) },
        { 44, typeid (vx::FxOutputRouter) }, { 45, typeid (vx::FxChorus) },      { 46, typeid (vx::FxDeesser) },
        { 47, typeid (vx::FxHarmonizer) },   { 48, typeid (vx::FxParamEQ) },     { 49, typeid (vx::FxGate) },
        { 50, typeid (vx::FxTempoDetect) },  { 51, typeid (vx::FxVUMeter) },     { 52, typeid (vx::FxSpectrum) },
        { 53, typeid (vx::FxChannelStrip) }, { 54, typeid (vx::FxMasterBus) },
    };
    // Ids 8 to 54 make 54 - 8 + 1 = 47 classes, so an entry dropped from the list is noticed.
    ASSERT_EQ (std::size (classes), 47u);

    for (const auto& [id, type] : classes)
    {
        const auto fx = vx::createEffect (id);
        // Must stop the test on null, because the next line dereferences the pointer.
        ASSERT_NE (fx, nullptr) << id;
        // `typeid` on the dereferenced pointer gives the class of the object itself, not of the
        // pointer's type, so a class derived from the expected one would fail too.
        EXPECT_EQ (std::type_index (typeid (*fx)), type) << id;
        // Read before any `prepare`: a new effect must already show a defined value.
        EXPECT_EQ (fx->readout.load(), 0.0f) << id;
    }
}

TEST (EffectFactory, NoObjectOutsideTheBuiltInRange)
{
    // Ids 0 to 7 are valid catalogue rows without an object of this kind, so a caller can't take a
    // known id as proof that the factory returns something.
    for (int id : { 0, 1, 6, 7, 55, 99, -1 })
        EXPECT_EQ (vx::createEffect (id), nullptr) << id;
}

TEST (EffectLatency, OnlyDenoiseMasterBusAndTapeDelay)
{
    for (int id = 8; id < vx::kNumFxTypes; ++id)
    {
        auto fx = vx::createEffect (id);
        fx->prepare (48000.0, 8192);
        // At 48000 Hz, 72 samples are 1.5 ms and 192 are 4 ms; the 1024 of id 16 is a fixed number
        // of samples, as the next test shows.
        const int expected = id == 16 ? 1024 : id == 54 ? 72 : id == 39 ? 192 : 0;
        EXPECT_EQ (fx->latency(), expected) << vx::fxRow (id).key;
    }
}

TEST (EffectLatency, FollowsTheSampleRateOfTheLastPrepare)
{
    struct Case { int id; double rate; int samples; };
    // Id 54 follows 1.5 ms: 44100 Hz gives 66.15 and so 66, while 4000 Hz would give 6 and is
    // raised to 8. Id 39 follows 4 ms, with 176.4 becoming 176. Id 16 stays at 1024 whatever the
    // rate.
    const Case cases[] = {
        { 54, 48000.0, 72 }, { 54, 44100.0, 66 }, { 54, 96000.0, 144 }, { 54, 32000.0, 48 },
        { 54, 4000.0, 8 },   { 54, 5000.0, 8 },   { 54, 6000.0, 9 },
        { 39, 48000.0, 192 }, { 39, 44100.0, 176 }, { 39, 96000.0, 384 },
        { 16, 44100.0, 1024 }, { 16, 96000.0, 1024 },
    };

    for (const auto& c : cases)
    {
        auto fx = vx::createEffect (c.id);
        fx->prepare (c.rate, 8192);
        EXPECT_EQ (fx->latency(), c.samples) << c.id << " at " << c.rate;
    }

    // A second prepare replaces the first one's latency.
    auto bus = vx::createEffect (54);
    // The first call would leave 144 samples; 48 shows that the second one worked the latency out
    // afresh.
    bus->prepare (96000.0, 8192);
    bus->prepare (32000.0, 8192);
    EXPECT_EQ (bus->latency(), 48);
}

TEST (FormatFxValue, EachUnitAsShown)
{
    struct Case { int unit; const char* choices; float value; const char* text; };
    // Several rows sit on a boundary. 999.6 Hz reads "1000 Hz" because the switch to "k" looks at
    // the value before rounding; -0.02 dB loses its minus sign; choice 0.8 rounds to index 1; a
    // switch turns on at exactly 0.5; and 0.3 semitones gives a plain 0 without the plus that 3
    // gets.
    const Case cases[] = {
        { vx::kUnitNumber, nullptr, 0.6f, "0.60" },
        { vx::kUnitNumber, nullptr, 4.0f, "4.00" },
        { vx::kUnitNumber, nullptr, 30.0f, "30" },
        { vx::kUnitNumber, nullptr, 160.4f, "160" },
        { vx::kUnitDb, nullptr, -6.0f, "-6.0 dB" },
        { vx::kUnitDb, nullptr, 2.5f, "2.5 dB" },
        { vx::kUnitDb, nullptr, -12.0f, "-12 dB" },
        { vx::kUnitDb, nullptr, 24.0f, "24 dB" },
        { vx::kUnitDb, nullptr, 0.0f, "0.0 dB" },
        { vx::kUnitDb, nullptr, -0.02f, "0.0 dB" },
        { vx::kUnitPercent, nullptr, 49.6f, "50%" },
        { vx::kUnitPercent, nullptr, 100.0f, "100%" },
        { vx::kUnitPercent, nullptr, -90.0f, "-90%" },
        { vx::kUnitMs, nullptr, 3.0f, "3.0 ms" },
        { vx::kUnitMs, nullptr, 0.1f, "0.1 ms" },
        { vx::kUnitMs, nullptr, 150.4f, "150 ms" },
        { vx::kUnitHz, nullptr, 440.0f, "440 Hz" },
        { vx::kUnitHz, nullptr, 999.6f, "1000 Hz" },
        { vx::kUnitHz, nullptr, 1000.0f, "1.0k" },
        { vx::kUnitHz, nullptr, 3200.0f, "3.2k" },
        { vx::kUnitHz, nullptr, 20000.0f, "20.0k" },
        { vx::kUnitChoice, "HPF|LPF", 0.0f, "HPF" },
        { vx::kUnitChoice, "HPF|LPF", 0.8f, "LPF" },
        { vx::kUnitChoice, "HPF|LPF", 2.0f, "" },
        { vx::kUnitChoice, "HPF|LPF", -1.0f, "" },
        { vx::kUnitChoice, nullptr, 0.0f, "" },
        { vx::kUnitSemitones, nullptr, 3.0f, "+3 st" },
        { vx::kUnitSemitones, nullptr, -5.0f, "-5 st" },
        { vx::kUnitSemitones, nullptr, 0.0f, "0 st" },
        { vx::kUnitSemitones, nullptr, 0.3f, "0 st" },
        { vx::kUnitSeconds, nullptr, 2.2f, "2.2 s" },
        { vx::kUnitSeconds, nullptr, 20.0f, "20.0 s" },
        { vx::kUnitRatio, nullptr, 4.0f, "4.0:1" },
        { vx::kUnitRatio, nullptr, 2.5f, "2.5:1" },
        { vx::kUnitSwitch, nullptr, 0.5f, "ON" },
        { vx::kUnitSwitch, nullptr, 1.0f, "ON" },
        { vx::kUnitSwitch, nullptr, 0.49f, "OFF" },
        { vx::kUnitLufs, nullptr, -16.0f, "-16.0 LUFS" },
        { vx::kUnitCents, nullptr, -50.0f, "-50 ct" },
        { vx::kUnitCents, nullptr, 12.4f, "12 ct" },
    };

    for (const auto& c : cases)
    {
        // The range is the same for all cases and formatting doesn't clamp to it: 20000 Hz lies
        // above this maximum and still reads "20.0k".
        const vx::FxParam p { "X", -1000.0f, 1000.0f, 0.0f, c.unit, c.choices, false };
        EXPECT_EQ (vx::formatFxValue (p, c.value), juce::String (c.text)) << "unit " << c.unit << " value " << c.value;
    }
}

} // namespace
