/*
 * Holds the reference report of the self test as a table, one row per expected line, and the
 * reader for the file list of check 8. A row gives the check's name, its text with marks for the
 * changing parts, a pair of expected value and tolerance for each number, and for {*} marks a
 * function that judges the free texts. The readers for the other checks come from
 * FreeTextReaders.h. A reader returns an empty string when all is right.
 */
#include "selftest/ReportTable.h"
#include "selftest/FreeTextReaders.h"

#include <algorithm>
#include <regex>

namespace vxtest
{
namespace
{
// Check 8's file list: "name (n KB) " per file, in the file system's order.
std::string multitrackFiles (const std::vector<std::string>& free)
{
    // The first group is the file name, which may hold spaces but no parentheses, and the second
    // is the size. The space at the end belongs to the entry: "01 MIC INPUT 1.wav (150 KB) " is
    // one match of 28 characters.
    const std::regex entry ("([^()]+?) \\(([0-9]+) KB\\) ");
    std::vector<std::pair<std::string, int>> files;
    // A reference and not a temporary, because the regex iterator and its matches point into this
    // string while the loop runs.
    const auto& text = free.at (0);
    // Number of characters covered by entries so far, which is also where the next entry has to
    // start.
    size_t consumed = 0;
    for (std::sregex_iterator it (text.begin(), text.end(), entry), end; it != end; ++it)
    {
        // The iterator searches, so it would silently step over characters that fit no entry. With
        // a stray ")" in front, the first match starts at 1 while consumed is still 0, and the
        // list is refused.
        if ((size_t) it->position() != consumed)
            return "the file list is not a run of \"name (n KB) \" entries: \"" + text + "\"";
        // After a first entry of 28 characters the next match must start at 28.
        consumed += (size_t) it->length();
        files.emplace_back ((*it)[1].str(), std::stoi ((*it)[2].str()));
    }
    // Catches a rest that no longer matches, such as a last entry without its closing space. An
    // empty text passes here with 0 equal to 0 and is refused by the count of files below.
    if (consumed != text.size())
        return "the file list is not a run of \"name (n KB) \" entries: \"" + text + "\"";
    // The file system may list the files in any order. Sorting puts them in channel order, because
    // the names start with a two-digit channel number.
    std::sort (files.begin(), files.end());
    const std::vector<std::string> expected { "01 MIC INPUT 1.wav", "02 MIC INPUT 2.wav" };
    // The counts must agree before the loop, which uses one index for both lists.
    if (files.size() != expected.size())
        return "expected the files of channels 1 and 2, found \"" + text + "\"";
    // From here on the problems are collected, so one run reports a wrong name and a wrong size
    // together.
    std::string wrong;
    // 100 x 256 frames x 2 channels x 3 bytes are 153600 bytes, exactly 150 KB of 1024 bytes.
    // Sizes from 148 to 152 pass, which leaves room for the header and for rounding.
    for (size_t i = 0; i < files.size(); ++i)
    {
        if (files[i].first != expected[i])
            wrong += "file \"" + files[i].first + "\" where \"" + expected[i] + "\" was expected; ";
        // 100 blocks of 256 stereo 24-bit frames and the header.
        if (std::abs (files[i].second - 150) > 2)
            wrong += files[i].first + " holds " + std::to_string (files[i].second) + " KB, not about 150; ";
    }
    return wrong;
}
} // namespace

// The rows stand in the order of the checks. Checks 18 and 38 have two rows each, so a check's
// name does not identify a row by itself.
const std::vector<ReportRow>& reportTable()
{
    // The pairs follow the number marks from left to right, so a mark added to a text needs its
    // pair at the same place. {0}, {1} and {2} stand for numbers with that many decimals, {g} for
    // the general form, and {*} takes no pair but is handed to the row's reader. A tolerance of 0
    // asks for the exact value. A wide one describes a range: 16.5 with 15.5 in check 36 accepts a
    // token of 1 to 32 characters, and -5.5 with 4.5 in check 38 a true peak from -10 to -1.
    static const std::vector<ReportRow> rows {
        { "check 1", "inserts(sat+doubler, reordered) out {1} dB", { { -13.4, 0.3 } } },
        { "check 2", "AU \"AUDelay\" (Apple) hosted, out {1} dB, latency {0} smp", { { -15.6, 0.3 }, { 0, 0 } } },
        { "check 3", "session JSON {0} KB, plugin tersimpan: ya", { { 124, 40 } } },
        { "check 4", "pad: dimuat {0} smp @48k (dari 44.1k), out {1} dB, selesai=0", { { 24000, 0 }, { -11.9, 0.3 } } },
        { "check 5", "ducking: mic diam {1} dB, mic bicara {1} dB, setelah release {1} dB",
          { { 0.0, 0.05 }, { -12.0, 0.05 }, { -0.8, 0.3 } } },
        { "check 6", "LUFS: sinus 1 kHz -20 dBFS stereo = {2} LUFS (referensi ITU: -20.0 +- 0.1), true peak {2} dBTP",
          { { -20.0, 0.1 }, { -20.0, 0.005 } } },
        { "check 7", "PDC: latency maksimum {0} smp (AUDelay = 0 latency)", { { 0, 0 } } },
        { "check 8", "multitrack: ok {0} file: {*}", { { 2, 0 } }, multitrackFiles },
        { "check 9", "migrasi scene lama: CH1 send0=REV {g}%, send1=DLY {g}%, REVERB bus fader {1} dB, HPF {g} Hz, outMaster=1",
          { { 35, 0 }, { 20, 0 }, { 0.0, 0 }, { 150, 0 } } },
        { "check 10", "REVERB bus strip: level {1} dBFS, mute -> {1} dBFS", { { -28.0, 0.5 }, { -120.0, 0 } } },
        { "check 11", "multi-output: GRP A level {1} dBFS, direct OUT3-4 {1} dB", { { -14.4, 0.3 }, { -14.2, 0.3 } } },
        { "check 12", "VCA1 -20 dB: channel {1} -> {1} dBFS (selisih {1} dB)",
          { { -14.0, 0.3 }, { -34.3, 0.5 }, { 20.0, 0.6 } } },
        { "check 13", "pads lewat CH2: level CH2 {1} dBFS, routed=1", { { -9.2, 0.3 } } },
        // Whole onset lags give 119.7; the band is what a click track at 120 BPM may read.
        { "check 14", "tempo detect klik 120 BPM: {1} BPM (confidence {2})", { { 120.5, 2.5 }, { 1.0, 0.3 } } },
        { "check 15", "sync delay 100 ms: impuls bergeser {2} ms ({0} smp), syncSamples={0}",
          { { 100.0, 0 }, { 4800, 0 }, { 4800, 0 } } },
        { "check 16", "efek bawaan: {0}/{0} jalan tanpa NaN/Inf", { { 47, 0 }, { 47, 0 } } },
        { "check 17", "Voice Denoise 0 dB: level {2} dB (sinus -13.47 dB = transparan)", { { -13.47, 0.05 } } },
        { "check 18", "Voice Denoise 20 dB: noise {1} -> {1} dB", { { -35.2, 0.2 }, { -53.4, 1.0 } } },
        { "check 18", "Voice Denoise 20 dB: suku kata + noise -> level {1} dB (suara bersih {1} dB, noise saja -35.2 dB)",
          { { -20.2, 0.3 }, { -20.0, 0.1 } } },
        // The harmonizer's level stays above the utility's -17.0: harmony is added.
        { "check 19", "efek analisa: Tempo Detector 120 BPM -> {1} BPM, VU sinus -20 dBFS -> {1} dB, Noise Gate noise -66 dB -> {1} dB, "
                      "Harmonizer {1} -> {1} dB (suara harmoni ditambah)",
          { { 119.7, 0.5 }, { -20.0, 0.1 }, { -104.6, 3.0 }, { -17.0, 0.05 }, { -16.2, 0.6 } } },
        { "check 20", "Hum Remover 50 Hz: {1} -> {1} dB", { { -17.0, 0.05 }, { -57.1, 1.5 } } },
        { "check 21", "Transposer +12 st: 220 Hz -> {g} Hz (target 440)", { { 440, 5 } } },
        { "check 22", "Pitch Corrector: 226 Hz -> ~{1} Hz (nada terdekat A3 = 220 Hz), koreksi {2} st",
          { { 220.0, 3 }, { -0.47, 0.05 } } },
        { "check 23", "Feedback Killer: nada 2.5 kHz -10.5 dB -> {1} dB, notch aktif {0}", { { -28.3, 1.0 }, { 1, 0 } } },
        { "check 24", "Ducking sidechain: {1} dB (DEPTH 12 dB)", { { -12.0, 0.2 } } },
        // Never above the MAX GAIN of 12 dB.
        { "check 25", "Loudness Target: gain otomatis +{1} dB (sinus -33.5 dBFS ke -16 LUFS, maks 12 dB)", { { 11.6, 0.3 } } },
        { "check 26", "multi-core: {*} helper, selisih maks serial vs paralel {*}, waktu 8 ch (Hall + comp sidechain) {*} -> {*} ms",
          {}, multiCoreLine },
        // 800 blocks less the half second that a snapshot never returns.
        { "check 27", "Retrospective: buffer {1} menit, snapshot {2} s, level {1} dBFS", { { 5.0, 0 }, { 3.77, 0.01 }, { -8.6, 0.3 } } },
        // The program chain lifts the 0.25 tone above -15 dB; its compressor dips at the onset.
        { "check 28", "Player: file dimuat, level master {1} dB (sinus 0.25 = -15 dB)", { { -13.2, 0.4 } } },
        { "check 29", "session efek: CH1 slot3 Plate Reverb decay {1} s shimmer {g}%, CH2 Ducking (sidechain) sidechain CH{0}, "
                      "effect aktif=1, CH3 panMode {0} width {g}%",
          { { 4.5, 0 }, { 60, 0 }, { 1, 0 }, { 1, 0 }, { 150, 0 } } },
        { "check 30", "stereo width 0%: selisih L-R {*}% (mono)", {}, widthDifference },
        { "check 31", "Binaural pan R100: telinga kiri terlambat {2} ms, level kiri vs kanan {1} dB", { { 0.8, 0.15 }, { -20.0, 10.0 } } },
        { "check 32", "Pan ketik: 'L30' -> {g}, 'r45' -> {g}, 'C' -> {g}, '-20' -> {g}", { { -30, 0 }, { 45, 0 }, { 0, 0 }, { -20, 0 } } },
        { "check 33", "pan law (mono, tengah, sisi kiri): 0 dB -> {2}  -3 dB -> {2}  -4.5 dB -> {2}  -6 dB -> {2}  ",
          { { 0.0, 0.05 }, { -3.01, 0.05 }, { -4.52, 0.05 }, { -6.02, 0.05 } } },
        { "check 34", "sample pad: choke pad1 memotong pad0 ya, velocity 0.5 -> gain {1} dB, trim start 50% -> mulai di sampel {0}, "
                      "hold: bunyi saat ditekan ya, lepas -> berhenti",
          { { -10.1, 0 }, { 24000, 0 } } },
        // Talk off and on are rendered from the same state: the program level reads the same.
        { "check 35", "Talkback: program OUT1 tanpa/dengan talk {1} / {1} dB (tidak berubah), monitor OUT3: mic saja {1} -> {1} dB, "
                      "program di monitor di-dim {1} dB (setelan 20 dB)",
          { { -12.1, 0.3 }, { -12.1, 0.3 }, { -36.5, 3.0 }, { -17.0, 0.3 }, { 20.0, 0.3 } } },
        { "check 36", "Web Remote: server jalan, halaman {*} byte, PIN salah -> ditolak, PIN benar -> token {0} char, state ok, "
                      "tanpa token -> ditolak",
          { { 16.5, 15.5 } }, remotePageLength },
        { "check 37", "soundboard bawaan: {0}/{0} suara valid", { { 23, 0 }, { 23, 0 } } },
        { "check 38", "preset master (LUFS integrated): {*}", {}, masterPresetLoudness },
        // The worst true peak stays at or below -1.0 dBTP.
        { "check 38", "preset master: rentang {1} .. {1} LUFS (target -16), true peak terburuk {2} dBTP (batas -1.0)",
          { { -16.0, 2.0 }, { -16.0, 2.0 }, { -5.5, 4.5 } } },
        { "check 39", "master EQ LOW +10 dB @100 Hz: {1} -> {1} dB; IMAGER width 0%: side {1} -> {1} dB; LIMIT ceiling -12: peak {1} -> {1} dBFS",
          { { -10.5, 0.3 }, { -5.6, 0.4 }, { -12.7, 0.3 }, { -120.0, 0 }, { -5.0, 0.3 }, { -12.0, 0.05 } } },
        // Every level between -60 and 0 dBFS.
        { "check 40", "preset channel bawaan: {0}/{0} OK (level channel {1} .. {1} dBFS)",
          { { 18, 0 }, { 18, 0 }, { -30.0, 29.95 }, { -30.0, 29.95 } } },
        { "check 41", "simpan preset: preset channel (input, output, direct out, fader, insert) kembali utuh, "
                      "preset atas (input + Program/Monitor out) kembali utuh, dirty setelah recall: tidak",
          {} },
        // 127 whole blocks of 256: the ring of 32768 keeps one slot empty.
        { "check 42", "spectrum fifo siap: {0} sampel", { { 32512, 0 } } },
    };
    // The table is static, built at the first call, so the reference stays valid after the return
    // and later calls give the same rows.
    return rows;
}
} // namespace vxtest
