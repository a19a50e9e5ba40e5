// Loading sound files onto pads: decoded by the decoder process, resampled to the engine's rate,
// swapped in under the engine lock; refused files leave the pad as it was.
#include "SoundHome.h"
#include "engine/MixerEngine.h"
#include "engine/SafeDecoder.h"
#include "media/DecoderFixtures.h"
#include "media/EncodedFixtures.h"
#include "media/TempFolder.h"
#include "session/PadLoader.h"

#include <gtest/gtest.h>

#include <cmath>

using vx::MixerEngine;

namespace
{
// A signal whose samples differ from each other, so that a shift or a lost channel shows.
juce::AudioBuffer<float> ramp (int channels, int frames)
{
    // The first sine runs at a different speed in each channel, so swapped or copied channels do
    // not match. The two amplitudes add up to 0.75 at most, which stays clear of clipping.
    juce::AudioBuffer<float> b (channels, frames);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample (ch, i, (float) (0.5 * std::sin (0.013 * i * (ch + 1)) + 0.25 * std::sin (0.0007 * i)));
    return b;
}

juce::File wav (const juce::File& f, const juce::AudioBuffer<float>& audio, double rate, int bits = 24)
{
    // The writer returns an error text, empty on success. The file is handed back so that a call
    // can stand directly inside another expression.
    const auto error = vxtest::writeWithJuce ("wav", f, audio, rate, bits);
    EXPECT_TRUE (error.isEmpty()) << error;
    return f;
}

// What the file holds, as JUCE reads it (files written by the test itself).
juce::AudioBuffer<float> contentOf (const juce::File& f)
{
    // Reading the file back gives the samples after rounding to its bit depth. Comparisons made
    // with these are not disturbed by the difference from the signal in memory.
    juce::WavAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> r (format.createReaderFor (f.createInputStream().release(), true));
    juce::AudioBuffer<float> b ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, b.getNumSamples(), 0, true, true);
    return b;
}

// The 5-point Lagrange resampler written out: five last inputs, position from 1, zeros after
// the end of the input.
std::vector<float> lagrange (const float* in, int n, double ratio, int outLength)
{
    std::vector<float> out;
    float s[5] = {};
    // The position starts at 1, so one input sample is taken in before the first output.
    int next = 0;
    double p = 1.0;
    for (int j = 0; j < outLength; ++j)
    {
        // Takes one input for each whole step in the position and leaves the fraction. At a ratio
        // of 2 (96 to 48 kHz) the first output uses one new input and each later one uses two; at
        // a ratio below 1 some outputs use none.
        for (; p >= 1.0; p -= 1.0)
        {
            std::copy (s + 1, s + 5, s);
            s[4] = next < n ? in[next] : 0.0f;
            ++next;
        }
        // The fraction places the output between s[2] and s[3]. At 0 the result is exactly s[2],
        // which is two samples older than the newest input s[4]; this is where the lag of two
        // samples comes from.
        const float o = (float) p;
        float y = 0.0f;
        for (int k = 0; k < 5; ++k)
        {
            // Weight of point k: it is 1 at that point's own place and 0 at the other four. The
            // points lie at -2 to 2 around s[2], hence the m - 2.
            float c = 1.0f;
            for (int m = 0; m < 5; ++m)
                if (m != k)
                    c *= ((float) m - 2.0f - o) / (float) (m - k);
            y += s[k] * c;
        }
        out.push_back (y);
        p += ratio;
    }
    return out;
}

// A pad that holds a sound, plays and carries settings that a load must keep.
void occupy (MixerEngine& e, int pad)
{
    // The values agree with each other: with 1000 samples, start 0.2 and end 0.6 span 200 to 600,
    // and position 400 lies inside. Playing is set directly, without a press, so the command stays
    // free for the tests.
    auto& p = e.pads[pad];
    p.sample.setSize (2, 1000);
    p.sample.clear();
    p.length = 1000;
    p.position = 400;
    p.start = 0.2f;
    p.end = 0.6f;
    p.playing = true;
    p.name = "OLD";
    p.path = "/old.wav";
    p.icon = "gong";
    p.gain = -6.0f;
    p.loop = true;
    p.choke = 3;
    p.note = 40;
    p.mode = 1;
    p.velocity = true;
}

struct PadLoad : ::testing::Test
{
    vxtest::SoundHome home; // the English table is not chosen: errors come in Indonesian
    vxtest::TempFolder folder;
    // A new engine for each test, with its rate at 48 kHz unless the test changes it. Lengths
    // expected without a rate being set rest on that.
    MixerEngine e;
};
} // namespace

TEST_F (PadLoad, ResamplesWithTheLagrangeInterpolatorToCeilOfTheRateRatio)
{
    struct Case { double fileRate, engineRate; int frames, expected; };
    // The expected length is frames times engine rate over file rate, rounded up. For example,
    // 5001 frames from 96 to 48 kHz make 2500.5, so 2501.
    const Case cases[] = {
        { 44100, 48000, 22050, 24000 }, // a float ratio would give 24001
        { 44100, 48000, 12345, (int) std::ceil (12345.0 * 48000.0 / 44100.0) },
        { 48000, 44100, 9999, (int) std::ceil (9999.0 * 44100.0 / 48000.0) },
        { 96000, 48000, 5001, 2501 },
        { 22050, 48000, 3000, (int) std::ceil (3000.0 * 48000.0 / 22050.0) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fileRate) + " -> " + juce::String (c.engineRate));
        // Has to be set before the load, because the sound is resampled to the rate the engine has
        // at that moment.
        e.sampleRate = c.engineRate;
        const auto f = wav (folder / "r.wav", ramp (2, c.frames), c.fileRate);
        ASSERT_EQ (vx::loadPadFile (e, 0, f), "");
        const auto& p = e.pads[0];
        EXPECT_EQ (p.length.load(), c.expected);
        ASSERT_EQ (p.sample.getNumSamples(), c.expected);
        ASSERT_EQ (p.sample.getNumChannels(), 2);

        // The reference is computed from the samples in the file, with the ratio given as file
        // rate over engine rate, which is the number of inputs per output. Each channel is
        // resampled by itself, so a swapped channel would fail.
        const auto in = contentOf (f);
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto want = lagrange (in.getReadPointer (ch), in.getNumSamples(), c.fileRate / c.engineRate, c.expected);
            for (int i = 0; i < c.expected; ++i)
                ASSERT_NEAR (p.sample.getSample (ch, i), want[(size_t) i], 1e-5f) << "channel " << ch << " sample " << i;
        }
    }
}

// Equal rates do not bypass the interpolator. The output has as many samples as the input but
// starts two late, so the first two are zero and the last two of the input, 498 and 499, are never
// heard.
TEST_F (PadLoad, AtEqualRatesTheSoundLagsByTwoSamples)
{
    const auto f = wav (folder / "same.wav", ramp (2, 500), 48000);
    const auto in = contentOf (f);
    ASSERT_EQ (vx::loadPadFile (e, 5, f), "");
    const auto& s = e.pads[5].sample;
    ASSERT_EQ (s.getNumSamples(), 500);
    EXPECT_EQ (s.getSample (0, 0), 0.0f);
    EXPECT_EQ (s.getSample (1, 1), 0.0f);
    for (int i = 0; i + 2 < 500; ++i)
        ASSERT_NEAR (s.getSample (1, i + 2), in.getSample (1, i), 1e-6f) << i;
}

TEST_F (PadLoad, AMonoFilePlaysIdenticallyOnBothChannels)
{
    const auto f = wav (folder / "mono.wav", ramp (1, 4410), 44100);
    ASSERT_EQ (vx::loadPadFile (e, 2, f), "");
    const auto& s = e.pads[2].sample;
    ASSERT_EQ (s.getNumChannels(), 2);
    // Two silent channels would also be identical, so the level is checked before the comparison.
    // That comparison is bit for bit, without a tolerance.
    EXPECT_GT (s.getMagnitude (0, 0, s.getNumSamples()), 0.3f);
    EXPECT_EQ (std::memcmp (s.getReadPointer (0), s.getReadPointer (1), sizeof (float) * (size_t) s.getNumSamples()), 0);
}

TEST_F (PadLoad, TenMinutesAtTheFilesOwnRateLoadAndOneSampleMoreIsRefused)
{
    // At 8 kHz, so that ten minutes stay small.
    e.sampleRate = 8000.0;
    // 600 seconds at 8000 Hz are 4,800,000 frames, and this buffer holds one more. It is written
    // first and then shortened by that one frame for the file that must still load.
    juce::AudioBuffer<float> tenMinutes (1, 600 * 8000 + 1);
    tenMinutes.clear();
    const auto longer = wav (folder / "long.wav", tenMinutes, 8000, 16);
    tenMinutes.setSize (1, 600 * 8000, true);
    const auto exact = wav (folder / "exact.wav", tenMinutes, 8000, 16);

    ASSERT_EQ (vx::loadPadFile (e, 0, exact), "");
    EXPECT_EQ (e.pads[0].length.load(), 600 * 8000);
    // The pad is filled again so that the refused load has something to damage. Length and name
    // must still be those of the old sound.
    occupy (e, 0);
    EXPECT_EQ (vx::loadPadFile (e, 0, longer), "File terlalu panjang (maks 10 menit)");
    EXPECT_EQ (e.pads[0].length.load(), 1000);
    EXPECT_EQ (e.pads[0].name, "OLD");
}

TEST_F (PadLoad, LoadingIntoAPlayingPadStopsItAlsoWithAPressQueuedJustBefore)
{
    occupy (e, 0);
    // The press only stores a command that a later render would carry out. If the load stopped the
    // playback but left the command, the new sound would start by itself at the next block.
    e.padPress (0, 1.0f); // one-shot: a queued restart of the old sound
    ASSERT_EQ (e.pads[0].command.load(), MixerEngine::Pad::Start);

    auto sound = ramp (2, 2000);
    const auto f = wav (folder / "new.wav", sound, 48000);
    ASSERT_EQ (vx::loadPadFile (e, 0, f), "");
    auto& p = e.pads[0];
    EXPECT_FALSE (p.playing.load());
    EXPECT_EQ (p.command.load(), MixerEngine::Pad::None);
    EXPECT_EQ (p.position.load(), 0);
    EXPECT_EQ (p.start.load(), 0.0f);
    EXPECT_EQ (p.end.load(), 1.0f);
    EXPECT_EQ (p.length.load(), 2000);

    // Rendering a block shows that the stop is real and not only a matter of flags: the pads' bus
    // has to stay silent.
    e.renderPads (128);
    EXPECT_EQ (e.padsBus.getMagnitude (0, 128), 0.0f);

    // The next press starts the new sound from the start of the whole sound.
    p.gain = 0.0f;
    p.velocity = false;
    // With gain at 0 and velocity off, the bus must carry the samples unchanged. The first 128
    // match from sample 0 only if position and start were both reset; the old start of 0.2 would
    // begin at sample 400 of the new 2000.
    e.padPress (0, 1.0f);
    e.renderPads (128);
    for (int i = 0; i < 128; ++i)
        ASSERT_FLOAT_EQ (e.padsBus.getSample (0, i), p.sample.getSample (0, i)) << i;
}

TEST_F (PadLoad, KeepsThePadsSettingsAndNamesItFromTheFile)
{
    occupy (e, 7);
    const auto sound = ramp (2, 100);
    struct Case { const char* file; const char* name; };
    // The name is the file name without extension, in capitals and cut to 18 characters. Eight
    // stars and " stars ab" make 17 and stay whole, while " stars abcd" makes 19 and loses its
    // last letter.
    const Case cases[] = {
        { "A twenty-three char nm.wav", "A TWENTY-THREE CHA" },
        { "short one.wav", "SHORT ONE" },
        // Cut after 18 characters, not bytes: each star takes three bytes.
        { "\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85 stars ab.wav",
          "\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85 STARS AB" },
        { "\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85 stars abcd.wav",
          "\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85\xe2\x98\x85 STARS ABC" },
    };
    // The same pad is loaded four times over, so the settings checked afterwards have survived
    // every one of these loads.
    for (const auto& c : cases)
    {
        const auto f = wav (folder / juce::String::fromUTF8 (c.file), sound, 48000);
        ASSERT_EQ (vx::loadPadFile (e, 7, f), "") << c.file;
        EXPECT_EQ (e.pads[7].name, juce::String::fromUTF8 (c.name));
        EXPECT_EQ (e.pads[7].path, f.getFullPathName());
    }
    const auto& p = e.pads[7];
    EXPECT_EQ (p.icon, "gong"); // loadPadFile leaves the icon alone
    EXPECT_EQ (p.gain, -6.0f);
    EXPECT_TRUE (p.loop);
    EXPECT_EQ (p.choke, 3);
    EXPECT_EQ (p.note, 40);
    EXPECT_EQ (p.mode, 1);
    EXPECT_TRUE (p.velocity);
}

TEST_F (PadLoad, AssigningALibrarySoundAlsoSetsItsIcon)
{
    vx::SoundLib::ensureBuiltIns();
    // Loads the file like loadPadFile() and then picks the icon by the file's name.
    ASSERT_EQ (vx::assignSoundToPad (e, 0, home.builtIn ("Air Horn")), "");
    EXPECT_EQ (e.pads[0].icon, "airhorn");
    EXPECT_EQ (e.pads[0].name, "AIR HORN");
    EXPECT_EQ (e.pads[0].length.load(), 91200 + 0); // written at 48 kHz, loaded at 48 kHz

    // The lower-case name does not match the built-in "Clap", so the pad gets the general icon.
    // This also shows that the airhorn icon from the load before is replaced.
    const auto user = wav (home.user ("clap.wav"), ramp (1, 100), 44100);
    ASSERT_EQ (vx::assignSoundToPad (e, 0, user), "");
    EXPECT_EQ (e.pads[0].icon, "music");

    // The icon changes only after a successful load, so a missing file returns the error and keeps
    // the gong.
    occupy (e, 1);
    EXPECT_EQ (vx::assignSoundToPad (e, 1, folder / "missing.wav"), "Format audio tidak dikenali");
    EXPECT_EQ (e.pads[1].icon, "gong");
}

TEST_F (PadLoad, AnEmptyFileLoadsAsAnEmptySoundWithItsName)
{
    occupy (e, 3);
    // A proper WAV header with no frames is a valid sound of length 0, unlike the file of zero
    // bytes among the damaged ones. The old sound is still replaced and stopped.
    const auto f = wav (folder / "nothing.wav", juce::AudioBuffer<float> (2, 0), 48000);
    ASSERT_EQ (vx::loadPadFile (e, 3, f), "");
    EXPECT_EQ (e.pads[3].length.load(), 0);
    EXPECT_EQ (e.pads[3].sample.getNumSamples(), 0);
    EXPECT_EQ (e.pads[3].name, "NOTHING");
    EXPECT_FALSE (e.pads[3].playing.load());
}

TEST_F (PadLoad, AnMp3EncodedHereLoads)
{
    const auto f = folder / "tone.mp3";
    // One second of sine, with 440 Hz on the left and 660 Hz on the right. An amplitude of 0.5
    // gives an average level of about 0.354, so the limit of 0.3 below leaves room for coding
    // loss.
    const auto error = vxtest::encodeFile (f, { "libmp3lame", 44100, 2, 44100 }, [] (int ch, int i) {
        return (float) (0.5 * std::sin (2.0 * juce::MathConstants<double>::pi * (440.0 + 220.0 * ch) * i / 44100.0));
    });
    ASSERT_TRUE (error.isEmpty()) << error;
    ASSERT_EQ (vx::loadPadFile (e, 4, f), "");
    const auto& p = e.pads[4];
    // One second at 44.1 kHz becomes exactly 48000 samples, so padding added by the MP3 encoder
    // must not show up in the length. The levels are measured from sample 1000 on, away from the
    // edges.
    EXPECT_EQ (p.length.load(), 48000);
    EXPECT_GT (p.sample.getRMSLevel (0, 1000, 40000), 0.3f);
    EXPECT_GT (p.sample.getRMSLevel (1, 1000, 40000), 0.3f);
    EXPECT_EQ (p.name, "TONE");
}

namespace
{
// Damage to a WAV file written by JUCE: a field of its "fmt " chunk, or its end cut off.
juce::MemoryBlock damaged (const juce::MemoryBlock& wavFile, int fmtOffset, juce::uint32 value, int bytes)
{
    auto b = wavFile;
    auto* d = static_cast<char*> (b.getData());
    const auto at = juce::String (juce::CharPointer_ASCII ("fmt ")).length(); // chunk id length
    for (size_t i = 0; i + 4 < b.getSize(); ++i)
        if (std::memcmp (d + i, "fmt ", (size_t) at) == 0)
        {
            // The chunk's id and its size take four bytes each, so its fields begin 8 bytes after
            // the match. Offset 2 is then the channel count and offset 4 the sample rate. Only the
            // first bytes of the value are copied, which are its low ones on a little-endian
            // machine.
            std::memcpy (d + i + 8 + fmtOffset, &value, (size_t) bytes);
            break;
        }
    return b;
}
} // namespace

TEST_F (PadLoad, DamagedFilesGiveTheErrorAndLeaveThePadAsItWas)
{
    juce::MemoryBlock good;
    wav (folder / "good.wav", ramp (2, 4410), 44100, 16).loadFileAsData (good);

    struct Case { const char* name; juce::MemoryBlock bytes; };
    // The first four files have an intact layout and a single impossible field, so they get past a
    // check of the chunk ids alone. The others are broken as files: cut after 40 bytes, empty, or
    // text that merely begins with RIFF.
    const Case cases[] = {
        { "zero channels", damaged (good, 2, 0, 2) },
        { "sample rate 0", damaged (good, 4, 0, 4) },
        { "sample rate 4294967295", damaged (good, 4, 0xffffffffu, 4) },
        { "sample rate 3", damaged (good, 4, 3, 4) },
        { "cut inside the header", juce::MemoryBlock (good.getData(), 40) },
        { "empty", juce::MemoryBlock() },
        { "text", juce::MemoryBlock ("RIFF, but not really", 20) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        occupy (e, 9);
        // Taken after occupy(), which may allocate the buffer. The same address after the load
        // means that the old buffer was never swapped out, not even for an equal copy.
        const auto* before = e.pads[9].sample.getReadPointer (0);
        const auto f = vxtest::writeBytes (folder / "bad.wav", c.bytes);
        EXPECT_EQ (vx::loadPadFile (e, 9, f), "Format audio tidak dikenali");
        const auto& p = e.pads[9];
        EXPECT_EQ (p.sample.getReadPointer (0), before);
        EXPECT_EQ (p.length.load(), 1000);
        // The old sound goes on playing from where it was: a refused load must neither stop nor
        // rewind it.
        EXPECT_EQ (p.position.load(), 400);
        EXPECT_TRUE (p.playing.load());
        EXPECT_EQ (p.start.load(), 0.2f);
        EXPECT_EQ (p.name, "OLD");
        EXPECT_EQ (p.path, "/old.wav");
    }
    // A path that does not exist and a folder give the same error as damaged content, so a caller
    // needs no check of its own before loading.
    EXPECT_EQ (vx::loadPadFile (e, 9, folder / "does not exist.wav"), "Format audio tidak dikenali");
    EXPECT_EQ (vx::loadPadFile (e, 9, folder.dir), "Format audio tidak dikenali");
}

TEST_F (PadLoad, ATruncatedDataChunkLoadsOnlyTheFramesThatAreThere)
{
    // The data chunk claims 4410 frames; the file ends after about half of them. Its real frames
    // load, as the player reads them; nothing beyond them is made up.
    juce::MemoryBlock good;
    const auto sound = ramp (1, 4410);
    wav (folder / "good.wav", sound, 48000, 16).loadFileAsData (good);
    // A mono frame of 16 bits takes 2 bytes, so cutting 4000 bytes removes 2000 frames. Of 4410,
    // 2410 remain, and at equal rates the pad gets exactly that many.
    const auto f = vxtest::writeBytes (folder / "cut.wav", good.getData(), good.getSize() - 2 * 2000);
    ASSERT_EQ (vx::loadPadFile (e, 0, f), "");
    EXPECT_EQ (e.pads[0].length.load(), 2410);
}

TEST_F (PadLoad, ASoundTooLongForOneBufferAtTheEngineRateIsRefused)
{
    // One second at 48 kHz would need 2.4 billion samples at this rate: more than a buffer holds.
    occupy (e, 0);
    const auto f = wav (folder / "second.wav", ramp (1, 48000), 48000, 16);
    // 48000 times 50000 is 2.4 billion samples for the one second, above the 2,147,483,647 an int
    // can count. The file is far shorter than ten minutes, so the refusal comes with the general
    // error and not with the one about length.
    e.sampleRate = 48000.0 * 50000.0;
    EXPECT_EQ (vx::loadPadFile (e, 0, f), "Format audio tidak dikenali");
    EXPECT_EQ (e.pads[0].length.load(), 1000);
    EXPECT_EQ (e.pads[0].name, "OLD");
}
