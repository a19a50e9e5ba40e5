#include "selftest/ReportTable.h"

#include <algorithm>
#include <regex>

namespace vxtest
{
namespace
{
// Check 8's file list: "name (n KB) " per file, in the file system's order.
std::string multitrackFiles (const std::vector<std::string>& free)
{
    const std::regex entry ("([^()]+?) \\(([0-9]+) KB\\) ");
    std::vector<std::pair<std::string, int>> files;
    const auto& text = free.at (0);
    size_t consumed = 0;
    for (std::sregex_iterator it (text.begin(), text.end(), entry), end; it != end; ++it)
    {
        if ((size_t) it->position() != consumed)
            return "the file list is not a run of \"name (n KB) \" entries: \"" + text + "\"";
        consumed += (size_t) it->length();
        files.emplace_back ((*it)[1].str(), std::stoi ((*it)[2].str()));
    }
    if (consumed != text.size())
        return "the file list is not a run of \"name (n KB) \" entries: \"" + text + "\"";
    std::sort (files.begin(), files.end());
    const std::vector<std::string> expected { "01 MIC INPUT 1.wav", "02 MIC INPUT 2.wav" };
    if (files.size() != expected.size())
        return "expected the files of channels 1 and 2, found \"" + text + "\"";
    std::string wrong;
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

const std::vector<ReportRow>& reportTable()
{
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
    };
    return rows;
}
} // namespace vxtest
