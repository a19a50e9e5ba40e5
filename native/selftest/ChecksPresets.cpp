// Checks 40 to 42: every factory channel preset on a fresh channel with a voice-like signal,
// a channel preset and a scene saved, scrambled and read back, and the samples waiting in the
// first engine's spectrum feed.

#include "engine/Presets.h"
#include "selftest/ParamWrites.h"
#include "selftest/SelfTest.h"
#include "selftest/SelfTestRun.h"

#include <cmath>

namespace vx::selftest
{

namespace
{
constexpr double kTwoPi = 6.283185307179586;

// Applies each factory preset to channel 0 of a new console, then checks that the routing set
// beforehand survived, that the first insert matches the preset, and that a rendered signal stays
// finite and within a sensible level.
void factoryPresets (Run& run)
{
    double lowest = 100.0, highest = -100.0;
    int passed = 0;
    juce::StringArray failed;
    const auto& rows = factoryChannelPresets();
    for (int r = 0; r < (int) rows.size(); ++r)
    {
        const auto& row = rows[(size_t) r];
        OwnEngine console (false);
        console.startOffline();
        auto& e = console.engine;
        auto& c = e.channel (0);
        // Set before the preset is applied, so the check below can tell whether the preset
        // overwrote the user's input, fader or group.
        set (c, { { ch::inputCh, 0.0f }, { ch::inputStereo, 0.0f }, { ch::fader, -3.0f }, { ch::outGrpA, 1.0f } });

        applyFactoryChannelPreset (e, c, r);

        const bool routing = c.params.whole (ch::inputCh) == 0 && std::abs (c.params.get (ch::fader) + 3.0f) < 0.01f
                             && c.params.get (ch::outGrpA) >= 0.5f && c.preset == row.name;
        // A preset without inserts passes; otherwise the first slot alone is compared.
        const bool insert = row.inserts.empty() || c.inserts[0].type.load() == row.inserts.front().type;

        // A voice-like tone at 180 Hz whose every third stretch of 9600 samples drops by 26 dB,
        // over a steady noise floor.
        juce::Random noiseSource (r);
        double phase = 0.0;
        int n = 0;
        bool finite = true;
        // 562 blocks are 143872 samples, which end in stretch 14, a quiet one since 14 % 3 is 2.
        // The meter is read right after that, so another block count would shift the reported
        // levels.
        for (int b = 0; b < 562; ++b)
        {
            for (int k = 0; k < kBlock; ++k, ++n)
            {
                phase += kTwoPi * 180.0 / kRate;
                const auto x = (float) (std::sin (phase) + 0.5 * std::sin (3.0 * phase) + 0.3 * std::sin (12.0 * phase));
                const float amp = (n / 9600) % 3 == 2 ? 0.0075f : 0.15f;
                run.in0[(size_t) k] = x * amp + 0.004f * (2.0f * noiseSource.nextFloat() - 1.0f);
            }
            run.in1.fill (0.0f);
            run.feed (e);
            for (const float s : run.out0)
                finite = finite && std::isfinite (s);
        }
        const double level = meterDb (c.postFaderRms.load());

        // Both level limits are exclusive. A level that is NaN fails the comparisons too and lands
        // in the list.
        if (routing && finite && insert && level > -60.0 && level < 0.0)
            ++passed;
        else
        {
            // The words name the failed conditions. An entry with a level and no word is out of
            // the level range.
            juce::String entry (row.name);
            if (! finite)
                entry << " NaN";
            if (! routing)
                entry << " routing";
            if (! insert)
                entry << " insert";
            failed.add (entry + " " + fixed (level, 1));
        }
        // Presets that failed count towards the range as well.
        lowest = std::min (level, lowest);
        highest = std::max (level, highest);
    }
    auto line = "preset channel bawaan: " + whole (passed) + "/" + whole ((long long) rows.size()) + " OK (level channel "
                + fixed (lowest, 1) + " .. " + fixed (highest, 1) + " dBFS)";
    if (! failed.isEmpty())
        line << " GAGAL: " << failed.joinIntoString (", ");
    run.add (line);
}

// The compact one-line JSON text of a value.
juce::String oneLine (const juce::var& v)
{
    // Both sides of a comparison pass through the same formatter, so nested arrays and objects can
    // be compared as text.
    return juce::JSON::toString (v, true);
}

// "DIFF: " and one entry per property of a channel or bus that differs between the live
// console and the scene, then "masterRack" and "fxRack" when those differ.
juce::String sceneDifferences (Session& session, const juce::var& sceneSnap)
{
    // The live state and the scene take the same path, stripped of plugin state, written as text
    // and parsed again, so number formats and types match and do not show up as differences.
    const auto cur = juce::JSON::parse (Session::withoutPluginState (session.snapshot()));
    const auto scn = juce::JSON::parse (Session::withoutPluginState (sceneSnap));
    juce::StringArray entries;
    for (const char* list : { "channels", "buses" })
    {
        const auto* a = cur[list].getArray();
        const auto* b = scn[list].getArray();
        // A list missing on either side is skipped.
        if (a == nullptr || b == nullptr)
            continue;
        // Entries are paired by position, up to the shorter list.
        for (int i = 0; i < std::min (a->size(), b->size()); ++i)
        {
            const auto& mine = a->getReference (i);
            const auto& theirs = b->getReference (i);
            if (auto* object = mine.getDynamicObject())
                for (const auto& property : object->getProperties())
                {
                    const auto here = oneLine (property.value);
                    // A property the scene lacks reads as a void value, so its text differs and it
                    // is listed.
                    const auto there = oneLine (theirs[property.name]);
                    if (here != there)
                        entries.add ("[" + mine["name"].toString() + "]." + property.name.toString() + ": " + here + " vs " + there);
                }
        }
    }
    for (const char* rack : { "masterRack", "fxRack" })
        if (oneLine (cur[rack]) != oneLine (scn[rack]))
            entries.add (rack);
    return "DIFF: " + entries.joinIntoString (" | ");
}

// Saves a channel preset first and a scene after it, overwrites the values, and restores in two
// steps: the preset brings back the channel, the scene the master outputs. Each step is checked
// before the next one, so a failure can be assigned to one of them.
void presetAndScene (Run& run)
{
    OwnEngine console (true);
    auto& e = console.engine;
    auto& session = console.session();
    auto& c = e.channel (1);

    set (c, { { ch::inputCh, 3.0f }, { ch::inputStereo, 1.0f }, { ch::outMaster, 0.0f }, { ch::outGrpB, 1.0f },
             { ch::directOut, 2.0f }, { ch::fader, -7.0f } });
    e.setInsertType (c.inserts[0], 16, true);

    // Taken before the values are scrambled and kept in memory; the scene stored below holds the
    // same channel values plus the two master outputs.
    const auto preset = session.stripToVar (c, 0, true);
    setMaster (e, ms::progOut, 2.0f);
    setMaster (e, ms::monOut, 1.0f);
    session.storeScene();

    // Scrambled: the channel and the master outputs.
    set (c, { { ch::inputCh, 0.0f }, { ch::inputStereo, 0.0f }, { ch::outMaster, 1.0f }, { ch::outGrpB, 0.0f },
             { ch::directOut, -1.0f }, { ch::fader, 0.0f } });
    e.setInsertType (c.inserts[0], 0, true);
    setMaster (e, ms::progOut, 0.0f);
    setMaster (e, ms::monOut, -1.0f);

    session.stripFromVar (c, preset, true);
    // A reference to the live parameters, so the check after the recall sees the new values
    // through it.
    const auto& p = c.params;
    const bool stripBack = p.whole (ch::inputCh) == 3 && p.on (ch::inputStereo) && ! p.on (ch::outMaster) && p.on (ch::outGrpB)
                           && p.whole (ch::directOut) == 2 && std::abs (p.get (ch::fader) + 7.0f) < 0.01f
                           && c.inserts[0].type.load() == 16;

    // The preset has already restored the input, so it is changed again to show that the recall
    // brings back 3 by itself. The master outputs still hold their scrambled values at this point.
    set (c, ch::inputCh, 0.0f);
    const auto snap = session.scenes[session.sceneIndex]["snap"];
    session.recall (snap);
    const bool sceneBack = p.whole (ch::inputCh) == 3 && e.masterRack.whole (ms::progOut) == 2 && e.masterRack.whole (ms::monOut) == 1;

    // Adds a line listing the differences if the session still counts as changed straight after
    // the recall.
    if (session.sceneDirty())
        run.add (sceneDifferences (session, snap));
    run.add ("simpan preset: preset channel (input, output, direct out, fader, insert) "
             + juce::String (stripBack ? "kembali utuh" : "GAGAL") + ", preset atas (input + Program/Monitor out) "
             + (sceneBack ? "kembali utuh" : "GAGAL") + ", dirty setelah recall: " + (session.sceneDirty() ? "ya" : "tidak"));
}

void spectrumFeed (Run& run)
{
    // Reads the engine carried by `run`, not one of the consoles built by the checks above, and
    // reports the count without judging it.
    run.add ("spectrum fifo siap: " + whole (run.engine.spectrumFifo.numReady()) + " sampel");
}
} // namespace

void checksPresetsToSpectrum (Run& run)
{
    factoryPresets (run);
    presetAndScene (run);
    spectrumFeed (run);
}

} // namespace vx::selftest
