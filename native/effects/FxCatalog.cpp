/*
 * Builds the fixed table of insert effects, with the id, key, display name, category, parameter
 * list and description of each, and turns raw parameter values into display text. Small builders
 * fill one parameter at a time, one function assembles the table, and the first lookup builds it
 * once and keeps it for the life of the program. Lookups by id and by key scan that same table but
 * differ on a miss: one falls back to the empty effect, the other returns null. Processors read
 * their controls by position, so the parameter order inside a row matters as much as the ids.
 */
#include "effects/Effect.h"

#include <cmath>

namespace vx
{

namespace
{
// Spells out the last argument of row() so that a table entry does not end in a bare true. The
// ranges that carry it all start above zero, as a logarithmic scale has no point for zero;
// controls that begin at 0, such as HOLD or PREDELAY, leave it out.
constexpr bool kLog = true;

// Describes a continuous control. The arguments run low end, high end, default, and all three are
// floats, so swapping two of them still compiles: row ("RATIO", 1, 10, 2, ratio) is a range of 1
// to 10 that starts at 2.
FxParam row (const char* label, float lo, float hi, float def, int unit, bool log = false)
{
    // The initialiser is positional and must follow the field order of FxParam. The null choices
    // pointer marks a control without labels, which formatFxValue tests for before it splits
    // anything.
    return { label, lo, hi, def, unit, nullptr, log };
}

// Choices store their index, so the range is always 0..labels-1; the top is written out so that
// the tests can check it against the label list.
FxParam pick (const char* label, float hi, float def, const char* choices)
{
    // The choice unit makes formatFxValue print a label instead of a number. With "HPF|LPF", hi is
    // 1 and a default of 1 selects LPF; a hi above the last label would let the control reach
    // values that print as empty text.
    return { label, 0.0f, hi, def, kUnitChoice, choices, false };
}

// Describes an on/off control held as a float from 0 to 1, starting at off. Readers split it at
// 0.5: formatFxValue shows ON from there up, and the de-esser's LISTEN control uses the same
// limit.
FxParam toggle (const char* label)
{
    return { label, 0.0f, 1.0f, 0.0f, kUnitSwitch, nullptr, false };
}

// Assembles the table in id order. The position of a control in its list is the index its
// processor uses: for the expander, THRESH is p[0], RATIO p[1], ATTACK p[2], RELEASE p[3] and
// RANGE p[4], so inserting or moving a control means changing the process method with it. The flag
// before the list is true for the expander, the sidechain compressor, the dynamic filter and the
// ducker, the processors in FxDynamics.cpp that read the sidechain pointers. Row 0 has to stay
// first because fxRow falls back to the front of the table.
std::vector<FxDef> buildCatalog()
{
    // Short names for the units keep the table rows narrow. The unit affects the printed text, not
    // the stored value; num prints without a suffix, which is why a RATE of 0.4 shows as 0.40.
    const int num = kUnitNumber, db = kUnitDb, pct = kUnitPercent, ms = kUnitMs, hz = kUnitHz,
              st = kUnitSemitones, sec = kUnitSeconds, ratio = kUnitRatio, lufs = kUnitLufs, ct = kUnitCents;

    // Twelve labels, so the controls that use them have a top of 11. The index counts semitones up
    // from C: 0 is C, 9 is A.
    const char* const keys = "C|C#|D|D#|E|F|F#|G|G#|A|A#|B";
    // Thirteen labels, so the top is 12. The harmonizer's defaults of 3 and 5 pick +3rd and +5th.
    // Index 0 means off, and the downward intervals start at index 8, so the index is not itself a
    // distance in scale steps.
    const char* const intervals = "off|unison|+2nd|+3rd|+4th|+5th|+6th|+octave|-3rd|-4th|-5th|-6th|-octave";

    // Keys and ids are stored in projects, slot JSON and presets: never reorder or rename.
    return {
        { 0, "none", "Empty", "", 0, false, {}, "" },
        { 1, "sat", "Tape Saturator", "Warna", 0, false, {}, "Saturasi tape sederhana (Amount)." },
        { 2, "limiter", "Peak Limiter", "Dinamika", 0, false, {}, "Limiter cepat (Amount = threshold + makeup)." },
        { 3, "exciter", "Exciter (air)", "Warna", 0, false, {}, "Menambah harmonik di frekuensi tinggi." },
        { 4, "doubler", "Doubler", "Modulasi", 0, false, {}, "Menggandakan suara (ADT)." },
        { 5, "phone", "Telephone / Radio", "Kreatif", 0, false, {}, "Suara telepon / radio." },
        { 6, "tremolo", "Tremolo", "Modulasi", 0, false, {}, "Volume berdenyut." },
        { 7, "plugin", "VST3 / AU Plugin", "", 0, false, {}, "" },

        { 8, "expander", "Expander", "Dinamika", 0, true,
          { row ("THRESH", -80, 0, -45, db), row ("RATIO", 1, 10, 2, ratio),
            row ("ATTACK", 0.1f, 50, 3, ms, kLog), row ("RELEASE", 10, 2000, 200, ms, kLog),
            row ("RANGE", 0, 60, 24, db) },
          "Menurunkan suara di bawah threshold (noise ruangan, napas). Lebih halus dari gate." },
        { 9, "compander", "Compander", "Dinamika", 4, false,
          { row ("COMP THR", -50, 0, -18, db), row ("RATIO", 1, 20, 3, ratio), row ("EXP THR", -90, -20, -55, db),
            row ("MAKEUP", 0, 24, 4, db), row ("MIX", 0, 100, 100, pct) },
          "Kompresor + expander dalam satu: suara keras ditekan, noise pelan diturunkan." },
        { 10, "multiband", "Multiband Compressor", "Dinamika", 3, false,
          { row ("LO/MID", 60, 600, 200, hz, kLog), row ("MID/HI", 1000, 10000, 3000, hz, kLog),
            row ("THRESH", -50, 0, -20, db), row ("RATIO", 1, 10, 3, ratio),
            row ("ATTACK", 0.5f, 100, 10, ms, kLog), row ("RELEASE", 20, 1000, 150, ms, kLog),
            row ("MAKEUP", 0, 18, 3, db) },
          "Kompresor 3 band: bass, mid dan treble ditekan terpisah." },
        { 11, "tubecomp", "Tube Comp (opto)", "Dinamika", 0, false,
          { row ("PEAK RED", 0, 100, 40, pct), row ("GAIN", 0, 30, 6, db), row ("WARMTH", 0, 100, 30, pct),
            row ("MIX", 0, 100, 100, pct) },
          "Kompresor optik bergaya tabung: release mengikuti materi, hangat dan halus." },
        { 12, "loudness", "Loudness Target", "Dinamika", 0, false,
          { row ("TARGET", -30, -8, -16, lufs), row ("MAX GAIN", 0, 24, 12, db), row ("SPEED", 1, 30, 6, sec) },
          "Menjaga loudness channel di target LUFS secara otomatis (seperti AGC)." },
        { 13, "compsc", "Compressor (sidechain)", "Dinamika", 0, true,
          { row ("THRESH", -50, 0, -20, db), row ("RATIO", 1, 20, 4, ratio),
            row ("ATTACK", 0.1f, 100, 8, ms, kLog), row ("RELEASE", 10, 2000, 150, ms, kLog),
            row ("MAKEUP", 0, 24, 0, db), row ("KNEE", 0, 18, 6, db), row ("VCA COLOR", 0, 100, 0, pct) },
          "Kompresor dengan sidechain dari channel lain. VCA COLOR menambah sedikit harmonik ganjil." },
        { 14, "dynfilter", "Dynamic Filter (sidechain)", "Dinamika", 3, true,
          { pick ("MODE", 1, 1, "HPF|LPF"), row ("REST", 20, 20000, 20000, hz, kLog),
            row ("ACTIVE", 20, 20000, 2500, hz, kLog), row ("THRESH", -70, 0, -35, db),
            row ("ATTACK", 1, 200, 20, ms, kLog), row ("RELEASE", 20, 3000, 400, ms, kLog) },
          "Cutoff HPF/LPF bergerak mengikuti level channel lain (mis. musik jadi redup saat kamu bicara)." },
        { 15, "ducker", "Ducking (sidechain)", "Dinamika", 1, true,
          { row ("THRESH", -70, 0, -35, db), row ("DEPTH", 0, 40, 12, db), row ("ATTACK", 1, 200, 15, ms, kLog),
            row ("HOLD", 0, 2000, 300, ms), row ("RELEASE", 20, 4000, 600, ms, kLog) },
          "Menurunkan channel ini ketika channel sidechain berbunyi (mis. musik turun saat mic bicara)." },

        { 16, "denoise", "Voice Denoise", "Perbaikan", 0, false,
          { row ("REDUCTION", 0, 40, 15, db), row ("SENSITIVITY", 0, 100, 50, pct), row ("SMOOTH", 0, 100, 50, pct) },
          "Menghilangkan noise konstan (kipas, AC, desis) secara spektral. Latency 21 ms." },
        { 17, "hum", "Hum Remover", "Perbaikan", 2, false,
          { pick ("MAINS", 2, 0, "Auto|50 Hz|60 Hz"), row ("HARMONICS", 1, 8, 4, num), row ("DEPTH", 0, 60, 40, db),
            row ("Q", 5, 80, 30, num) },
          "Menghapus dengung listrik 50/60 Hz dan harmoniknya." },
        { 18, "deplosive", "De-plosive + De-click", "Perbaikan", 0, false,
          { row ("PLOSIVE", 0, 100, 50, pct), row ("FREQ", 60, 300, 150, hz), row ("CLICK", 0, 100, 40, pct) },
          "Meredam ledakan 'p'/'b' dan klik mulut." },
        { 19, "feedback", "Feedback Killer", "Perbaikan", 0, false,
          { row ("SENSITIVITY", 0, 100, 50, pct), row ("NOTCHES", 1, 8, 6, num), row ("DEPTH", 3, 30, 15, db),
            row ("RELEASE", 1, 60, 20, sec) },
          "Mendeteksi nada feedback (ngiung) dan memasang notch otomatis." },

        { 20, "pitchcorr", "Pitch Corrector", "Vokal", 2, false,
          { pick ("KEY", 11, 0, keys), pick ("SCALE", 2, 0, "Chromatic|Major|Minor"), row ("SPEED", 0, 200, 20, ms),
            row ("AMOUNT", 0, 100, 100, pct) },
          "Auto-tune: nada vokal ditarik ke nada terdekat di skala. SPEED 0 = efek robotik." },
        { 21, "voicechanger", "Voice Changer", "Vokal", 0, false,
          { row ("PITCH", -12, 12, -5, st), row ("FORMANT", -12, 12, 0, st), row ("ROBOT", 0, 100, 0, pct),
            row ("MIX", 0, 100, 100, pct) },
          "Mengubah karakter suara: berat, cempreng, robot." },
        { 22, "transposer", "Transposer", "Vokal", 0, false,
          { row ("SEMITONES", -12, 12, 0, st), row ("FINE", -100, 100, 0, ct), row ("MIX", 0, 100, 100, pct) },
          "Menaikkan / menurunkan nada. Tombol KEY +/- di bar atas menggeser semua Transposer." },
        { 23, "megaphone", "Megaphone", "Kreatif", 0, false,
          { row ("DRIVE", 0, 100, 60, pct), row ("TONE", 800, 3000, 1500, hz), row ("MIX", 0, 100, 100, pct) },
          "Suara toa / megafon." },

        { 24, "phaser", "Phaser", "Modulasi", 4, false,
          { row ("RATE", 0.05f, 5, 0.4f, num), row ("DEPTH", 0, 100, 70, pct), row ("FEEDBACK", 0, 90, 40, pct),
            pick ("STAGES", 2, 1, "4|6|8"), row ("MIX", 0, 100, 50, pct) },
          "Phaser klasik." },
        { 25, "flanger", "Flanger", "Modulasi", 4, false,
          { row ("RATE", 0.05f, 5, 0.25f, num), row ("DEPTH", 0, 100, 60, pct), row ("FEEDBACK", -90, 90, 50, pct),
            row ("DELAY", 0.5f, 10, 2, ms), row ("MIX", 0, 100, 50, pct) },
          "Flanger (jet)." },
        { 26, "autopan", "Auto Pan", "Modulasi", 1, false,
          { row ("RATE", 0.05f, 10, 1, num), row ("DEPTH", 0, 100, 70, pct),
            pick ("SYNC", 4, 0, "Free|1/4|1/8|1/2|1 bar") },
          "Suara bergerak kiri-kanan, bisa ikut tempo." },
        { 27, "autowah", "Auto Wah", "Modulasi", 4, true,
          { row ("SENS", 0, 100, 60, pct), row ("LOW", 150, 1000, 300, hz, kLog), row ("HIGH", 800, 5000, 2500, hz, kLog),
            row ("Q", 1, 10, 4, num), row ("MIX", 0, 100, 100, pct) },
          "Filter wah mengikuti dinamika (atau sidechain)." },
        { 28, "dimension", "Dimension Chorus", "Modulasi", 1, false,
          { pick ("MODE", 3, 1, "1|2|3|4"), row ("MIX", 0, 100, 60, pct) },
          "Chorus lebar dan halus (stereo)." },
        { 29, "bitcrusher", "Bitcrusher", "Kreatif", 2, false,
          { row ("BITS", 2, 16, 8, num), row ("DOWNSAMPLE", 1, 40, 4, num), row ("MIX", 0, 100, 100, pct) },
          "Suara lo-fi / game jadul." },

        { 30, "plate", "Plate Reverb", "Ruang", 5, false,
          { row ("DECAY", 0.3f, 10, 2.2f, sec, kLog), row ("PREDELAY", 0, 200, 20, ms), row ("DAMPING", 0, 100, 40, pct),
            row ("SHIMMER", 0, 100, 0, pct), toggle ("FREEZE"), row ("MIX", 0, 100, 25, pct) },
          "Reverb plate terang. SHIMMER menambah oktaf di ekor, FREEZE membekukan ekor." },
        { 31, "hall", "Hall / Room Reverb", "Ruang", 5, false,
          { pick ("TYPE", 3, 0, "Hall|Room|Vocal|Halo"), row ("DECAY", 0.2f, 12, 2.5f, sec, kLog),
            row ("PREDELAY", 0, 200, 25, ms), row ("DAMPING", 0, 100, 45, pct), row ("WIDTH", 0, 100, 100, pct),
            row ("MIX", 0, 100, 22, pct) },
          "Reverb ruang: Hall, Room, Vocal (hangat) dan Halo (atmosfer)." },
        { 32, "gateverb", "Gate Reverb", "Ruang", 2, false,
          { row ("SIZE", 0, 100, 70, pct), row ("GATE", 50, 800, 250, ms), row ("MIX", 0, 100, 35, pct) },
          "Reverb yang dipotong tiba-tiba (gaya 80-an)." },
        { 33, "nonlin", "Non-Lin Reverb", "Ruang", 2, false,
          { row ("LENGTH", 50, 600, 250, ms), pick ("SHAPE", 2, 0, "Decay|Flat|Reverse"), row ("MIX", 0, 100, 35, pct) },
          "Reverb non-linear / reverse." },
        { 34, "echo", "Echo / Delay", "Ruang", 5, false,
          { row ("TIME", 20, 2000, 350, ms, kLog), pick ("SYNC", 5, 0, "Off|1/4|1/8|1/8 dot|1/16|1/2"),
            row ("FEEDBACK", 0, 95, 35, pct), row ("TONE", 1000, 16000, 6000, hz, kLog),
            pick ("MODE", 2, 0, "Digital|Tape|Ping-pong"), row ("MIX", 0, 100, 25, pct) },
          "Delay insert per channel, bisa sync ke tempo." },

        { 35, "sampledelay", "Lip Sync / Sample Delay", "Utilitas", 0, false,
          { row ("DELAY", 0, 500, 0, ms), row ("SAMPLES", 0, 1000, 0, num) },
          "Menunda channel agar sinkron dengan video." },

        { 36, "consoleeq", "Console EQ", "EQ & Warna", 0, false,
          { row ("LF GAIN", -15, 15, 0, db), pick ("LF FREQ", 3, 1, "35|60|110|220"), row ("MID GAIN", -15, 15, 0, db),
            row ("MID FREQ", 200, 8000, 1500, hz, kLog), row ("MID Q", 0.3f, 4, 1, num), row ("HF GAIN", -15, 15, 0, db),
            pick ("HF FREQ", 2, 1, "8k|12k|16k"), row ("DRIVE", 0, 100, 10, pct) },
          "EQ bergaya konsol analog dengan sedikit saturasi." },
        { 37, "passiveeq", "Passive EQ", "EQ & Warna", 0, false,
          { pick ("LOW FREQ", 3, 2, "20|30|60|100"), row ("LOW BOOST", 0, 10, 0, num), row ("LOW ATTEN", 0, 10, 0, num),
            row ("HIGH BOOST", 0, 10, 0, num), pick ("HIGH FREQ", 6, 3, "3k|4k|5k|8k|10k|12k|16k"),
            row ("HIGH ATTEN", 0, 10, 0, num) },
          "EQ pasif bergaya tabung: boost & atten bass bersamaan untuk low-end yang tebal tapi rapi." },
        { 38, "basscontour", "Bass Contour", "EQ & Warna", 1, false,
          { row ("FREQ", 40, 200, 90, hz), row ("BOOST", 0, 12, 4, db), row ("HARMONICS", 0, 100, 30, pct),
            row ("TIGHTEN", 20, 120, 30, hz) },
          "Bass lebih tebal + harmonik paralel supaya bass terdengar di speaker HP." },
        { 39, "tape", "Tape Machine", "EQ & Warna", 0, false,
          { row ("DRIVE", 0, 100, 40, pct), row ("BUMP", 0, 6, 2, db), row ("TONE", 4000, 20000, 14000, hz, kLog),
            row ("WOW", 0, 100, 10, pct), row ("MIX", 0, 100, 100, pct) },
          "Karakter pita analog: saturasi, head bump, wow/flutter." },
        { 40, "warmer", "Analog Warmer", "EQ & Warna", 0, false,
          { row ("DRIVE", 0, 100, 35, pct), row ("EVEN", 0, 100, 50, pct), row ("TONE", -6, 6, 0, db),
            row ("MIX", 0, 100, 100, pct) },
          "Harmonik genap/ganjil yang hangat." },
        { 41, "widener", "Stereo Widener", "EQ & Warna", 0, false,
          { row ("WIDTH", 0, 200, 140, pct), row ("BASS MONO", 20, 400, 120, hz, kLog), row ("HAAS", 0, 20, 0, ms) },
          "Melebarkan stereo, bass tetap mono." },

        { 42, "testtone", "Test Tone", "Utilitas", 1, false,
          { pick ("SIGNAL", 5, 0, "Sine 1 kHz|Sine 440 Hz|Sine 100 Hz|Pink noise|White noise|Sweep"),
            row ("LEVEL", -60, 0, -18, db) },
          "Mengganti sinyal dengan nada uji (cek routing / level)." },
        { 43, "utility", "Utility (Gain / Mono)", "Utilitas", 0, false,
          { row ("GAIN", -24, 24, 0, db), toggle ("MONO"), toggle ("SWAP L/R"), toggle ("INVERT L"),
            toggle ("INVERT R") },
          "Gain, mono, tukar kiri/kanan, balik fase." },
        { 44, "outrouter", "Output Router", "Utilitas", 1, false,
          { pick ("OUTPUT", 7, 1, "OUT 1-2|OUT 3-4|OUT 5-6|OUT 7-8|OUT 9-10|OUT 11-12|OUT 13-14|OUT 15-16"),
            row ("LEVEL", -60, 12, 0, db), pick ("AFTER", 1, 0, "Lanjut|Mute") },
          "Mengirim sinyal di titik insert ini ke output hardware (mis. headphone tamu)." },
        { 45, "chorus", "Wide Chorus", "Modulasi", 4, false,
          { row ("RATE", 0.05f, 5, 0.6f, num), row ("DEPTH", 0, 100, 40, pct), pick ("VOICES", 2, 1, "2|3|4"),
            row ("WIDTH", 0, 100, 80, pct), row ("MIX", 0, 100, 40, pct) },
          "Chorus stereo lebar dengan 2-4 suara." },
        { 46, "deesser", "De-esser / Sibilance", "Vokal", 1, false,
          { row ("FREQ", 3000, 12000, 6500, hz, kLog), row ("THRESH", -60, 0, -30, db), row ("RANGE", 0, 24, 8, db),
            toggle ("LISTEN") },
          "Meredam desis 's' / 'sh'. LISTEN = dengar hanya band desis untuk mencari frekuensinya." },
        { 47, "harmonizer", "Harmonizer", "Vokal", 5, false,
          { pick ("KEY", 11, 0, keys), pick ("SCALE", 1, 0, "Major|Minor"), pick ("VOICE 1", 12, 3, intervals),
            pick ("VOICE 2", 12, 5, intervals), row ("HUMANIZE", 0, 100, 30, pct), row ("MIX", 0, 100, 50, pct) },
          "Dua suara harmoni mengikuti nada vokal di skala yang dipilih." },
        { 48, "parameq", "Parametric EQ", "EQ & Warna", 0, false,
          { row ("LOW", -15, 15, 0, db), row ("LOW FREQ", 40, 400, 100, hz, kLog), row ("MID 1", -15, 15, 0, db),
            row ("MID 1 FREQ", 150, 3000, 500, hz, kLog), row ("MID 2", -15, 15, 0, db),
            row ("MID 2 FREQ", 800, 12000, 3000, hz, kLog), row ("HIGH", -15, 15, 0, db),
            row ("HPF", 20, 400, 20, hz, kLog) },
          "EQ 4 band + high-pass (HPF 20 Hz = mati)." },
        { 49, "gate", "Noise Gate", "Dinamika", 0, false,
          { row ("THRESH", -90, 0, -50, db), row ("RANGE", 0, 90, 40, db), row ("ATTACK", 0.1f, 50, 2, ms, kLog),
            row ("HOLD", 0, 1000, 80, ms), row ("RELEASE", 10, 2000, 150, ms, kLog) },
          "Gate: menutup channel saat sinyal di bawah threshold." },
        { 50, "tempodetect", "Tempo Detector", "Analisa", 2, false,
          { row ("MIN BPM", 50, 120, 80, num), row ("MAX BPM", 100, 220, 160, num), toggle ("FOLLOW") },
          "Mendeteksi BPM di titik ini. FOLLOW = BPM aplikasi (delay, auto pan, MIDI clock) ikut tempo ini." },
        { 51, "vumeter", "VU Meter", "Analisa", 0, false, {},
          "Meter VU (300 ms) + peak di titik insert ini. Audio tidak diubah." },
        { 52, "spectrum", "Spectrum Analyzer", "Analisa", 0, false, {},
          "Analyzer spektrum di titik insert ini. Audio tidak diubah." },
        { 53, "channelstrip", "Channel Strip", "Vokal", 7, false,
          { row ("HPF", 20, 300, 80, hz, kLog), row ("GATE", -90, -20, -90, db), row ("COMP THR", -50, 0, -18, db),
            row ("RATIO", 1, 10, 3, ratio), row ("BODY", -12, 12, 0, db), row ("PRESENCE", -12, 12, 2, db),
            row ("DE-ESS", -60, 0, 0, db), row ("OUTPUT", -12, 18, 3, db) },
          "Satu plugin vokal lengkap: HPF, gate, kompresor, body/presence, de-esser. GATE -90 / DE-ESS 0 = mati." },
        { 54, "masterbus", "Master Bus", "Dinamika", 2, false,
          { row ("LOW", -6, 6, 0, db), row ("HIGH", -6, 6, 0, db), row ("GLUE THR", -40, 0, -14, db),
            row ("RATIO", 1, 8, 2, ratio), row ("WIDTH", 0, 200, 100, pct), row ("CEILING", -6, 0, -1, db),
            row ("MAKEUP", 0, 12, 2, db) },
          "Rantai bus siap pakai: tilt EQ, glue compressor, width, limiter." },
    };
}

// Fixed-point text with "." whatever the locale; rounds to nearest (ties to even, as printf does)
// and never shows a negative zero.
juce::String fixed (float value, int decimals)
{
    // NaN and infinity are shown as zero, since llrint has no defined result for them. This has to
    // come before the scaling.
    if (! std::isfinite (value))
        value = 0.0f;

    // Only 0, 1 and 2 decimals have a scale of their own. Any other count would fall to 1 and
    // print a fraction made of zeros, so callers must stay within these three.
    const long long scale = decimals == 2 ? 100 : (decimals == 1 ? 10 : 1);
    // The whole value becomes an integer count of the smallest shown step, so rounding carries
    // into the integer part by itself: 9.96 with one decimal gives 100 steps and prints 10.0.
    // Going through double keeps the product exact for a float times 100.
    const long long n = std::llrint ((double) value * (double) scale);
    const long long mag = n < 0 ? -n : n;

    // The sign is taken from the rounded count, not from the value. With one decimal, -0.04 rounds
    // to 0 steps and prints 0.0, while -0.06 rounds to -1 and prints -0.1.
    juce::String s (n < 0 ? "-" : "");
    s << juce::String ((juce::int64) (mag / scale));
    // The remainder loses its leading zeros as an integer, so it is padded back: 0.05 with two
    // decimals is 5 steps, giving 0 and 5, and without the padding it would read 0.5.
    if (decimals > 0)
        s << "." << juce::String ((juce::int64) (mag % scale)).paddedLeft ('0', decimals);
    return s;
}
} // namespace

// Gives access to the one shared table. The vector is not changed after it is built, so references
// and pointers into it, including those from fxRow and fxRowByKey, stay valid until the program
// shuts down.
const std::vector<FxDef>& fxCatalog()
{
    // A function-local static is initialised once, on the first call, even when several threads
    // arrive together. That first call builds and allocates the whole table; later calls only
    // return it.
    static const std::vector<FxDef> rows = buildCatalog();
    return rows;
}

// Finds a row by its id and always yields a usable reference, so callers need no null check.
const FxDef& fxRow (int id)
{
    const auto& rows = fxCatalog();
    // Compares the stored ids instead of using id as an index, so a negative or too large id
    // simply finds no match and never reads outside the vector.
    for (const auto& r : rows)
        if (r.id == id)
            return r;
    // An unknown id is treated as the empty effect, id 0. A caller that must tell the two apart
    // can compare the returned row's id with the one it asked for.
    return rows.front();
}

// Finds a row by its text key with an exact, case-sensitive match. Unlike fxRow it reports a miss,
// so the result must be checked before use; the pointer belongs to the table and must not be
// deleted.
const FxDef* fxRowByKey (const juce::String& key)
{
    for (const auto& r : fxCatalog())
        if (key == r.key)
            return &r;
    return nullptr;
}

// Turns a value into display text according to the unit of its parameter. The value is not clamped
// to the parameter's range, so an out-of-range number prints as it is, while an out-of-range
// choice prints nothing.
juce::String formatFxValue (const FxParam& p, float value)
{
    // The magnitude before rounding picks the number of decimals, so negative values follow the
    // same rule as positive ones. Just under the limit the text can still reach it: 9.96 dB prints
    // as 10.0 dB, and 10 dB as 10 dB.
    const float mag = std::abs (value);

    switch (p.unit)
    {
        case kUnitDb:      return fixed (value, mag < 10.0f ? 1 : 0) + " dB";
        case kUnitPercent: return fixed (value, 0) + "%";
        case kUnitMs:      return fixed (value, mag < 10.0f ? 1 : 0) + " ms";
        // From 1000 up the value is divided and the suffix becomes a bare k: 6500 gives 6.5k and
        // 250 gives 250 Hz. The test uses the unrounded value, so 999.7 still prints as 1000 Hz.
        case kUnitHz:      return value < 1000.0f ? fixed (value, 0) + " Hz" : fixed (value / 1000.0f, 1) + "k";
        case kUnitSeconds: return fixed (value, 1) + " s";
        case kUnitRatio:   return fixed (value, 1) + ":1";
        case kUnitSwitch:  return value >= 0.5f ? "ON" : "OFF";
        case kUnitLufs:    return fixed (value, 1) + " LUFS";
        case kUnitCents:   return fixed (value, 0) + " ct";

        case kUnitSemitones:
        {
            // The plus sign is decided from the rounded text so that sign and number agree: 0.4
            // rounds to 0 and gets no plus, 0.6 becomes +1 st. A negative number already carries
            // its own minus.
            const auto s = fixed (value, 0);
            return (s.getIntValue() > 0 ? "+" : "") + s + " st";
        }

        case kUnitChoice:
        {
            // Both conditions must hold before the index is computed: without labels there is
            // nothing to pick, and a NaN or infinity has no defined integer.
            if (p.choices == nullptr || ! std::isfinite (value))
                return {};
            // Rounds to the nearest index, so a value that drifted slightly, such as 2.9999, still
            // finds label 3.
            const auto index = std::llrint ((double) value);
            // The label string is split again on each call, which allocates; this is work for the
            // interface, not for an audio callback.
            const auto labels = juce::StringArray::fromTokens (p.choices, "|", "");
            // The index is checked while it is still a wide integer. Narrowing to int first could
            // wrap a huge value into the valid range.
            if (index < 0 || index >= labels.size())
                return {};
            return labels[(int) index];
        }

        // Shares its branch with the default, so a unit without a case of its own prints as a
        // plain number: 0.4 as 0.40, 30 as 30.
        case kUnitNumber:
        default:
            return fixed (value, mag < 10.0f ? 2 : 0);
    }
}

} // namespace vx
