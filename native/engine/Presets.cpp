/*
 * Builds two fixed lists of presets, one for channels and one for the master section, and writes a
 * chosen entry into the live engine. Small builder functions turn short argument lists into
 * parameter rows and insert settings; each list is built once, on the first request, and then
 * kept. Applying a channel preset first puts the processing rows back to their defaults, then lays
 * the preset's rows, inserts and sends over them, so a row the preset leaves out ends at its
 * default. Applying a master preset skips such a reset and sets a fixed group of rows and the
 * first two master inserts. Parameter rows go through setClamped, so a table value outside a row's
 * range lands on the nearest limit.
 */
#include "engine/Presets.h"

#include <algorithm>
#include <initializer_list>

namespace vx
{

// Values by position, not by label: unlike the fxInsert tables, these depend on the parameter
// order of catalogue row 12, the type applyMasterPreset gives them to. Reordering that row means
// reordering this array.
const float kItunesLoudness[kFxSlotParams] = { -16, 12, 12, 0, 0, 0, 0, 0 };

namespace
{
// One label and value pair, so that the tables can name an effect's parameters instead of counting
// positions.
struct Named
{
    const char* label;
    float value;
};

// An effect insert from its parameters by label; labels are looked up in the catalogue row so
// the preset tables read like the editor and stay right if a row is reordered.
FactoryInsert fxInsert (int type, std::initializer_list<Named> values)
{
    FactoryInsert ins;
    ins.type = type;
    // The label search runs in the row of this very type, so the same label can sit at a different
    // index in another effect.
    const auto& row = fxRow (type);
    for (const auto& nv : values)
    {
        // A label that matches nothing is passed over without an error, and its parameter keeps
        // the value a new FactoryInsert starts with. After renaming a label in the catalogue,
        // rename it in these tables too.
        for (size_t i = 0; i < row.params.size(); ++i)
            if (juce::String (row.params[i].label) == nv.label)
                ins.p[i] = nv.value;
    }
    return ins;
}

// For types below 8, which applyInsert drives by the single amount and not by the parameter array.
// builtIn (2, 35) therefore ends as type 2 with amount 35.
FactoryInsert builtIn (int type, float amount)
{
    FactoryInsert ins;
    ins.type = type;
    ins.amount = amount;
    return ins;
}

// The group of a channel preset; each entry of the channel list carries one of these two.
const char* const kVoice = "VOKAL & BICARA";
const char* const kMusic = "MUSIK & INSTRUMEN";

// Shared by most vocal presets, which differ only in these three values; the labels must exist in
// catalogue row 16.
FactoryInsert denoise (float reduction, float sensitivity, float smooth)
{
    return fxInsert (16, { { "REDUCTION", reduction }, { "SENSITIVITY", sensitivity }, { "SMOOTH", smooth } });
}

// Turns a compact description into row and value pairs, in the order they will be applied. The
// high-pass and the mid band are written for each preset; gate, compressor and de-esser are
// written only when their list has the exact length, and a list of another length is dropped
// whole. The "Vokal Host" call gives 19 pairs: 2 high-pass, 3 gate, 4 EQ, 6 compressor and 4
// de-esser.
std::vector<std::pair<int, float>> voice (float hpfFreq, float eqLow, float eqMid, float eqMidFreq, float eqHigh,
                                          std::initializer_list<float> comp, std::initializer_list<float> deess,
                                          std::initializer_list<float> gate = {})
{
    std::vector<std::pair<int, float>> p { { ch::hpf, 1 }, { ch::hpfFreq, hpfFreq } };
    // Two values: threshold, then range. Without them the gate rows stay at the defaults set by
    // the reset in applyFactoryChannelPreset.
    if (gate.size() == 2)
    {
        p.push_back ({ ch::gateEnabled, 1 });
        p.push_back ({ ch::gateThreshold, gate.begin()[0] });
        p.push_back ({ ch::gateRange, gate.begin()[1] });
    }
    // Zero means "not given", so the row keeps its table default. This equals a gain of 0 only as
    // long as that default is 0; the same holds for eqHigh below.
    if (eqLow != 0) p.push_back ({ ch::eqLow, eqLow });
    p.push_back ({ ch::eqMid, eqMid });
    p.push_back ({ ch::eqMidFreq, eqMidFreq });
    if (eqHigh != 0) p.push_back ({ ch::eqHigh, eqHigh });
    if (comp.size() == 5)
    {
        p.push_back ({ ch::compEnabled, 1 });
        // The order of these rows fixes the order of the five numbers in a preset: { -22, 3, 8,
        // 120, 4 } is threshold -22, ratio 3, attack 8, release 120 and makeup 4.
        const int rows[] = { ch::compThreshold, ch::compRatio, ch::compAttack, ch::compRelease, ch::compMakeup };
        for (int i = 0; i < 5; ++i)
            p.push_back ({ rows[i], comp.begin()[i] });
    }
    // Three values: frequency, threshold, range. An empty list leaves the de-esser at its
    // defaults.
    if (deess.size() == 3)
    {
        p.push_back ({ ch::deessEnabled, 1 });
        p.push_back ({ ch::deessFreq, deess.begin()[0] });
        p.push_back ({ ch::deessThreshold, deess.begin()[1] });
        p.push_back ({ ch::deessRange, deess.begin()[2] });
    }
    return p;
}

// Each entry holds name, group, description, parameter rows, inserts for slots 0 upwards, then the
// reverb and delay send levels. Callers choose by position, so a new entry in the middle shifts
// the index of those after it.
std::vector<FactoryPreset> buildChannelPresets()
{
    std::vector<FactoryPreset> v;
    v.push_back ({ "Vokal Host (Streaming)", kVoice,
                   "Suara host jelas dan dekat: noise ruangan diredam, presence naik, desis 's' dijinakkan.",
                   voice (90, -1, 2, 3500, 2.5f, { -22, 3, 8, 120, 4 }, { 6500, -30, 6 }, { -55, 15 }),
                   { denoise (12, 50, 50) }, 6, 0 });
    v.push_back ({ "Vokal Tamu", kVoice,
                   "Untuk tamu / co-host: sedikit lebih rapat dari host supaya level tamu stabil.",
                   voice (100, -2, 1.5f, 3000, 1.5f, { -20, 3.5f, 6, 110, 4 }, { 6500, -30, 6 }, { -50, 20 }),
                   { denoise (10, 50, 50) }, 5, 0 });
    v.push_back ({ "Radio Voice (Penyiar)", kVoice,
                   "Suara penyiar radio: tebal di bawah, padat, warm, dengan kompresi tabung.",
                   voice (70, 3, 2, 2500, 2, { -24, 4, 5, 100, 6 }, { 6000, -32, 8 }),
                   { denoise (10, 50, 50),
                     fxInsert (11, { { "PEAK RED", 35 }, { "GAIN", 3 }, { "WARMTH", 40 }, { "MIX", 60 } }) },
                   0, 0 });
    v.push_back ({ "Podcast / Ngobrol", kVoice, "Obrolan santai: natural, noise latar ditekan, level konsisten.",
                   voice (90, -1, 1, 2800, 1, { -20, 2.5f, 10, 150, 3 }, { 6500, -32, 6 }, { -48, 18 }),
                   { denoise (12, 45, 55) }, 0, 0 });
    v.push_back ({ "Penyanyi Dangdut", kVoice,
                   "Vokal dangdut: cengkok jelas di depan, low-mid bersih, reverb + delay khas panggung.",
                   voice (110, -2, 2.5f, 3000, 2, { -18, 3, 10, 150, 3 }, { 7000, -30, 6 }),
                   { denoise (8, 40, 60) }, 22, 12 });
    v.push_back ({ "Penyanyi Pop / Ballad", kVoice, "Vokal pop: udara di atas, halus, reverb lebar.",
                   voice (100, -1, 1.5f, 3500, 3, { -20, 3, 12, 160, 3 }, { 7000, -30, 7 }),
                   { denoise (8, 40, 60) }, 25, 8 });
    v.push_back ({ "Karaoke Vokal", kVoice,
                   "Karaoke: vokal maju di atas musik, auto-tune halus, reverb + delay meriah.",
                   voice (120, -3, 2, 3000, 2, { -20, 3.5f, 8, 140, 4 }, { 6500, -30, 6 }),
                   { denoise (8, 40, 60),
                     fxInsert (20, { { "KEY", 0 }, { "SCALE", 0 }, { "SPEED", 80 }, { "AMOUNT", 45 } }) },
                   30, 15 });
    v.push_back ({ "Ceramah / Pengajian", kVoice,
                   "Bicara di sound system: jelas di ruangan besar, anti-ngiung (feedback killer).",
                   voice (90, -1, 2, 2500, 1, { -22, 3, 8, 150, 4 }, { 6500, -32, 6 }, { -50, 15 }),
                   { denoise (10, 50, 50),
                     fxInsert (19, { { "SENSITIVITY", 50 }, { "NOTCHES", 6 }, { "DEPTH", 15 }, { "RELEASE", 20 } }) },
                   6, 0 });
    // Written out by hand because voice() has no low-pass arguments.
    v.push_back ({ "Text To Speech (TTS)", kVoice, "Suara TTS / notifikasi: rapi, tidak tajam, level selalu terkunci.",
                   { { ch::hpf, 1 }, { ch::hpfFreq, 120 }, { ch::lpf, 1 }, { ch::lpfFreq, 9000 }, { ch::eqMid, 2 },
                     { ch::eqMidFreq, 2000 }, { ch::compEnabled, 1 }, { ch::compThreshold, -18 }, { ch::compRatio, 4 },
                     { ch::compAttack, 5 }, { ch::compRelease, 100 }, { ch::compMakeup, 3 } },
                   { builtIn (2, 35) }, 0, 0 });
    v.push_back ({ "MC / Acara", kVoice, "MC panggung: bertenaga, menembus musik, sedikit ruang.",
                   voice (100, 1, 3, 3000, 2, { -20, 4, 5, 100, 5 }, { 6500, -30, 6 }),
                   { denoise (10, 50, 50) }, 10, 0 });
    v.push_back ({ "Musik Latar (BGM)", kMusic, "Musik di bawah suara: ruang vokal di 3 kHz dikurangi, dinamika dijaga.",
                   voice (30, 0, -2.5f, 3000, 0, { -24, 1.5f, 30, 300, 1 }, {}), {}, 0, 0 });
    // Also by hand: voice() would switch the high-pass on and write the mid band, while this entry
    // wants the high-pass off and the mid left at its default.
    v.push_back ({ "Playback Lagu", kMusic, "Lagu dari laptop / HP: sedikit lebih tebal dan lebar, tanpa merusak master aslinya.",
                   { { ch::hpf, 0 }, { ch::eqLow, 1 }, { ch::eqHigh, 1 } },
                   { fxInsert (41, { { "WIDTH", 115 }, { "BASS MONO", 120 }, { "HAAS", 0 } }) }, 0, 0 });
    v.push_back ({ "Gitar Akustik", kMusic, "Gitar akustik: boominess dikurangi, petikan berkilau, ruang ringan.",
                   voice (80, -2, -1.5f, 400, 2.5f, { -22, 2.5f, 15, 150, 2 }, {}), {}, 15, 0 });
    v.push_back ({ "Keyboard / Piano", kMusic, "Keyboard: bersih, lebar, mid sedikit dirapikan.",
                   voice (40, 0, -1, 500, 1.5f, { -20, 2, 20, 200, 1.5f }, {}), {}, 12, 0 });
    {
        // voice() covers only threshold and range of the gate, so the hold time is appended. Pairs
        // are applied in order, so an appended pair would also win over an earlier one for the
        // same row.
        auto p = voice (50, 3, -2, 500, 2, { -18, 4, 5, 80, 3 }, {}, { -45, 20 });
        p.push_back ({ ch::gateHold, 50 });
        v.push_back ({ "Kendang", kMusic, "Kendang dangdut: dentum tebal, tak tegas, bocoran mic lain ditutup gate.",
                       p, {}, 8, 0 });
    }
    v.push_back ({ "Suling / Seruling", kMusic, "Suling: nada jernih, napas kasar dijinakkan, reverb merdu.",
                   voice (200, -2, 1, 2500, 1.5f, { -22, 2, 15, 150, 2 }, { 7500, -28, 6 }), {}, 18, 6 });
    {
        // The low-pass rows are appended for the same reason, as voice() does not write them.
        auto p = voice (35, 2, -1.5f, 800, -2, { -20, 4, 15, 150, 3 }, {});
        p.push_back ({ ch::lpf, 1 });
        p.push_back ({ ch::lpfFreq, 6000 });
        v.push_back ({ "Bass", kMusic, "Bass: low-end rata dan stabil, dengung atas dibersihkan.", p, {}, 0, 0 });
    }
    v.push_back ({ "Sample Pad / SFX", kMusic, "Efek suara & jingle: level terkunci, tidak pernah mengejutkan penonton.",
                   { { ch::hpf, 1 }, { ch::hpfFreq, 40 }, { ch::compEnabled, 1 }, { ch::compThreshold, -16 },
                     { ch::compRatio, 2 }, { ch::compAttack, 10 }, { ch::compRelease, 120 } },
                   { builtIn (2, 30) }, 0, 0 });
    return v;
}

// Packs one master preset. The two lists are copied whole with no length check, so eq must bring
// four values (low, low-mid, high-mid, high) and comp five (threshold, ratio, attack, release,
// makeup), as applyMasterPreset reads them. The insert's amount is not carried over: only its type
// and parameter array are.
MasterPreset master (const char* name, const char* desc, std::initializer_list<float> eq, std::initializer_list<float> comp,
                     float width, float bassMono, float drive, float ceiling, float release, const FactoryInsert& ins)
{
    MasterPreset m {};
    m.name = name;
    m.description = desc;
    std::copy (eq.begin(), eq.end(), m.eq);
    std::copy (comp.begin(), comp.end(), m.comp);
    m.width = width;
    m.bassMono = bassMono;
    m.drive = drive;
    m.ceiling = ceiling;
    m.release = release;
    m.insertType = ins.type;
    std::copy (std::begin (ins.p), std::end (ins.p), m.insertParams);
    return m;
}

// Type 39 with five labelled values; the presets that use it differ only in these numbers.
FactoryInsert tape (float drive, float bump, float tone, float wow, float mix)
{
    return fxInsert (39, { { "DRIVE", drive }, { "BUMP", bump }, { "TONE", tone }, { "WOW", wow }, { "MIX", mix } });
}

// Type 37; the argument order follows the low controls first, then the high ones, and the labels
// decide where each value is stored.
FactoryInsert passive (float lowFreq, float lowBoost, float lowAtten, float highBoost, float highFreq, float highAtten)
{
    return fxInsert (37, { { "LOW FREQ", lowFreq }, { "LOW BOOST", lowBoost }, { "LOW ATTEN", lowAtten },
                           { "HIGH BOOST", highBoost }, { "HIGH FREQ", highFreq }, { "HIGH ATTEN", highAtten } });
}

// Entries are chosen by position, as in the channel list. In the "DJ" entry { 3, -1.5, 0.5, 2 }
// becomes low 3, low-mid -1.5, high-mid 0.5 and high 2.
std::vector<MasterPreset> buildMasterPresets()
{
    // Given to the entries that name no effect. applyInsert still runs for them, so the first
    // master slot does not keep the effect of the preset before.
    const FactoryInsert none;
    return {
        master ("Clean", "Transparan: koreksi halus, dinamika terjaga, cocok untuk semua materi.",
                { 0.5f, -0.5f, 0, 1 }, { -18, 1.5f, 30, 200, 1.5f }, 105, 100, 10, -1.2f, 80, none),
        master ("DJ", "Club: low-end padat dan mono, transien kick terjaga, high berkilau.",
                { 3, -1.5f, 0.5f, 2 }, { -16, 3, 10, 80, 3 }, 115, 140, 35, -1.2f, 30,
                fxInsert (38, { { "FREQ", 60 }, { "BOOST", 3 }, { "HARMONICS", 35 }, { "TIGHTEN", 30 } })),
        master ("Remix", "EDM / pop remix: punchy, lebar, saturasi analog lembut.",
                { 2.5f, -2, 1, 2.5f }, { -17, 3.5f, 6, 60, 3.5f }, 130, 120, 30, -1.2f, 25,
                fxInsert (40, { { "DRIVE", 30 }, { "EVEN", 40 }, { "TONE", 1 }, { "MIX", 60 } })),
        master ("Jazz", "Natural dan hangat: body kontrabas, udara di cymbal, kompresi sangat ringan.",
                { 1, 0.5f, -0.5f, 1.5f }, { -20, 1.6f, 40, 300, 1.5f }, 110, 90, 25, -1.2f, 120, tape (25, 1.5f, 16000, 3, 70)),
        master ("Dangdut", "Modern: kendang & bass tebal, low-mid bersih, vokal dan suling jelas di depan.",
                { 2.5f, -1.5f, 1.5f, 2 }, { -16, 2.8f, 15, 120, 3 }, 120, 120, 30, -1.2f, 50, passive (2, 3, 1.5f, 2, 4, 0)),
        master ("Dangdut Classic", "Era 70-80an: mid maju, warna pita analog, ujung atas sedikit lembut.",
                { 1.5f, 0.5f, 2, -0.5f }, { -18, 2, 25, 200, 2 }, 100, 150, 55, -1.2f, 80, tape (50, 2.5f, 12000, 15, 100)),
        master ("Dangdut Academy", "Panggung TV: vokal terang dan rapi, low-end kencang, kilau di atas.",
                { 2, -1, 2, 3 }, { -17, 3, 12, 100, 3 }, 130, 110, 25, -1.2f, 40,
                fxInsert (36, { { "LF GAIN", 1.5f }, { "LF FREQ", 1 }, { "MID GAIN", 1 }, { "MID FREQ", 3000 },
                                { "MID Q", 0.8f }, { "HF GAIN", 2 }, { "HF FREQ", 1 }, { "DRIVE", 15 } })),
        master ("Slow Rock", "Power ballad: gitar lebar, drum besar, kompresi tabung paralel.",
                { 2, -1, 1.5f, 1.5f }, { -17, 3, 20, 150, 3 }, 135, 120, 40, -1.2f, 60,
                fxInsert (11, { { "PEAK RED", 30 }, { "GAIN", 2 }, { "WARMTH", 40 }, { "MIX", 50 } })),
        master ("Nostalgia", "Pop lawas 80-90an: hangat, sedikit vintage, ujung atas diredam.",
                { 1.5f, 1, 0.5f, -1 }, { -19, 2, 30, 250, 2 }, 105, 140, 50, -1.2f, 90, tape (40, 2, 11000, 20, 100)),
        master ("Karaoke", "Vokal di depan musik: low-mid bersih, presence naik, dinamika rapi multiband.",
                { 1, -2, 2.5f, 1.5f }, { -18, 2.5f, 10, 150, 2.5f }, 110, 120, 20, -1.2f, 50,
                fxInsert (10, { { "LO/MID", 200 }, { "MID/HI", 3000 }, { "THRESH", -22 }, { "RATIO", 2 },
                                { "ATTACK", 15 }, { "RELEASE", 150 }, { "MAKEUP", 1.5f } })),
        master ("Spiritual", "Rohani / sholawat: lembut, lapang, tanpa bunyi tajam, low-end hangat.",
                { 1, 0.5f, -1, 1.5f }, { -20, 1.8f, 35, 300, 2 }, 125, 100, 20, -1.2f, 120, passive (1, 2, 1, 1.5f, 5, 0.5f)),
        master ("Orchestra", "Dinamika lebar dijaga, panggung lebar, kompresi minimal.",
                { 0.5f, 0, -0.5f, 1 }, { -22, 1.4f, 50, 400, 1 }, 120, 70, 8, -1.2f, 150, none),
        master ("Live Session", "Band live: glue, energi panggung, warna pita ringan.",
                { 1.5f, -1, 1, 1.5f }, { -17, 2.2f, 20, 150, 2.5f }, 115, 110, 30, -1.2f, 60, tape (30, 1.5f, 15000, 5, 60)),
    };
}

// Writes a slot's values clamped into the catalogue row's ranges.
void writeSlotParams (MixerEngine::InsertSlot& slot, const float* p)
{
    // Writes the whole array, including parameters the preset did not name, so no value from the
    // slot's former effect stays behind.
    for (int i = 0; i < kFxSlotParams; ++i)
        slot.setParam (i, p[i]);
}

// amount < 0: the built-in types' amount is left as it is (master presets never set it).
void applyInsert (MixerEngine& engine, MixerEngine::InsertSlot& slot, int type, const float* p, float amount)
{
    // The order matters: the hosted plugin goes first, then the type is set, then the values,
    // since their ranges belong to the new type's catalogue row. The slot is switched on last,
    // once its values are in place.
    engine.removePlugin (slot);
    engine.setInsertType (slot, type, true);
    // Types below 8 take only the amount and ignore p; the others take p and ignore the amount.
    if (type < 8)
    {
        if (amount >= 0.0f)
            slot.amount = juce::jlimit (0.0f, 100.0f, amount);
    }
    else
        writeSlotParams (slot, p);
    slot.on = true;
}
} // namespace

const std::vector<FactoryPreset>& factoryChannelPresets()
{
    // Built on the first call and the same object afterwards, so references into it stay valid
    // while the program runs. Building late also keeps this file from calling fxRow during static
    // initialisation.
    static const std::vector<FactoryPreset> list = buildChannelPresets();
    return list;
}

const std::vector<MasterPreset>& masterPresets()
{
    static const std::vector<MasterPreset> list = buildMasterPresets();
    return list;
}

// An index outside the list changes nothing. Gain, pan, fader, mute and solo are left alone, so
// the channel's place in the mix survives a change of preset; the sends, however, are overwritten
// on channels that pass the bus check below.
void applyFactoryChannelPreset (MixerEngine& engine, MixerEngine::Channel& channel, int index)
{
    const auto& list = factoryChannelPresets();
    if (index < 0 || index >= (int) list.size())
        return;
    const FactoryPreset& preset = list[(size_t) index];
    auto& params = channel.params;

    // The processing rows every preset starts from: polarity .. deessRange, and width.
    for (int i = ch::polarity; i <= ch::deessRange; ++i)
        params.setClamped (i, chDefs[i].def);
    // Reset on its own because width sits at row 91, far outside the run from polarity (1) to
    // deessRange (26). A row moved into or out of that run changes what a preset resets.
    params.setClamped (ch::width, chDefs[ch::width].def);

    // Must follow the reset, which would otherwise wipe these values.
    for (const auto& [row, value] : preset.params)
        params.setClamped (row, value);

    // Back to the plain order, so an earlier rearrangement on this channel does not carry over to
    // the preset's inserts, which are listed by slot.
    engine.setInsertOrder (channel, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 });

    // Visits each slot, not just those the preset fills, so plugins and effects from before are
    // cleared out of the rest.
    for (int s = 0; s < MixerEngine::kNumInserts; ++s)
    {
        auto& slot = channel.inserts[s];
        if (s < (int) preset.inserts.size())
        {
            const auto& ins = preset.inserts[(size_t) s];
            applyInsert (engine, slot, ins.type, ins.p, ins.amount);
        }
        else
        {
            engine.removePlugin (slot);
            if (slot.type.load() != 0)
                engine.setInsertType (slot, 0, true);
        }
    }

    // The count only grows: a channel with 4 inserts keeps 4 under a preset that has 2, and one
    // with 1 goes up to 2.
    params.setClamped (ch::numInserts, (float) std::max (params.whole (ch::numInserts), (int) preset.inserts.size()));

    if (channel.busIndex <= 1) // input channels and the group buses; the returns keep their sends
    {
        // Levels, pre and mute flags of all eight sends go to 0 first, which silences sends 2 to 7
        // while their destinations stay as they were.
        for (int k = 0; k < 8; ++k)
        {
            params.setClamped (ch::sendLevel (k), 0);
            params.setClamped (ch::sendPre (k), 0);
            params.setClamped (ch::sendMute (k), 0);
        }
        // Send 0 is pointed at destination 1 with the reverb level and send 1 at destination 2
        // with the delay level, replacing whatever destinations the user had there. For send 1
        // these are rows 55 and 56.
        params.setClamped (ch::sendDest (0), 1);
        params.setClamped (ch::sendLevel (0), preset.reverbSend);
        params.setClamped (ch::sendDest (1), 2);
        params.setClamped (ch::sendLevel (1), preset.delaySend);
        // At least the two sends just set are counted; a higher count stays.
        params.setClamped (ch::numSends, (float) std::max (params.whole (ch::numSends), 2));
    }

    channel.preset = preset.name;
}

// Returns false for an index outside the list, with nothing changed. Rows not named here, such as
// the master fader, dim and mono, keep their values.
bool applyMasterPreset (MixerEngine& engine, int index)
{
    const auto& list = masterPresets();
    if (index < 0 || index >= (int) list.size())
        return false;
    const MasterPreset& m = list[(size_t) index];
    auto& r = engine.masterRack;

    // EQ, bus compressor, imager and limiter are each switched on, since the preset's values would
    // have no effect in a stage that was off.
    r.setClamped (ms::eqEnabled, 1);
    const int eqRows[] = { ms::eqLow, ms::eqLowMid, ms::eqHighMid, ms::eqHigh };
    for (int i = 0; i < 4; ++i)
        r.setClamped (eqRows[i], m.eq[i]);
    r.setClamped (ms::compBussEnabled, 1);
    const int compRows[] = { ms::compThreshold, ms::compRatio, ms::compAttack, ms::compRelease, ms::compMakeup };
    for (int i = 0; i < 5; ++i)
        r.setClamped (compRows[i], m.comp[i]);
    r.setClamped (ms::imagerEnabled, 1);
    r.setClamped (ms::stereoWidth, m.width);
    r.setClamped (ms::bassMonoFreq, m.bassMono);
    r.setClamped (ms::warmVintageAnalogDrive, m.drive);
    r.setClamped (ms::limiterEnabled, 1);
    r.setClamped (ms::limiterCeiling, m.ceiling);
    r.setClamped (ms::limiterRelease, m.release);
    // The same for each master preset, so it is not part of MasterPreset.
    r.setClamped (ms::lufsTarget, -16);

    // Slot 0 takes the preset's own effect and slot 1 the fixed type 12; both replace what was
    // there, and other master slots are not touched. The amount of -1 tells applyInsert to leave a
    // built-in type's amount alone.
    applyInsert (engine, engine.masterInserts[0], m.insertType, m.insertParams, -1.0f);
    applyInsert (engine, engine.masterInserts[1], 12, kItunesLoudness, -1.0f);
    return true;
}

} // namespace vx
