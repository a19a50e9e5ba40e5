#include "engine/FfmpegAudioFormat.h"
#include "EncodedFixtures.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int kRate = 44100;
constexpr int kFrames = 4 * kRate;
constexpr int kLead = kRate / 4; // silence before the tone: shows where sample 0 is

// Left 0.5 and right 0.25 peak: a 441 Hz sine after a quarter second of silence.
float tone (int ch, int i)
{
    if (i < kLead)
        return 0.0f;
    return (ch == 0 ? 0.5f : 0.25f) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * i / kRate);
}

float dbOf (float rms) { return juce::Decibels::gainToDecibels (rms); }

int firstAbove (const juce::AudioBuffer<float>& b, float threshold)
{
    for (int i = 0; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (0, i)) > threshold)
            return i;
    return -1;
}

struct Decoded
{
    std::unique_ptr<juce::AudioFormatReader> reader;
    juce::AudioBuffer<float> audio;
};

Decoded decode (juce::AudioFormatManager& formats, const juce::File& file)
{
    Decoded d;
    d.reader.reset (formats.createReaderFor (file));
    if (d.reader != nullptr)
    {
        d.audio.setSize ((int) d.reader->numChannels, (int) d.reader->lengthInSamples);
        d.reader->read (&d.audio, 0, d.audio.getNumSamples(), 0, true, true);
    }
    return d;
}

class FfmpegFormat : public ::testing::Test
{
protected:
    void SetUp() override { vx::registerAudioFileFormats (formats); }

    juce::File make (const juce::String& name, const vxtest::EncodeSpec& spec,
                     const std::function<float (int, int)>& signal = tone)
    {
        const auto file = folder / name;
        const auto error = vxtest::encodeFile (file, spec, signal);
        EXPECT_TRUE (error.isEmpty()) << error;
        return file;
    }

    vxtest::TempFolder folder;
    juce::AudioFormatManager formats;
};
} // namespace

// Encoder delay and padding that MP3 (its frame-count header) and M4A (its edit list) declare are
// left out, so sample 0 of the file is sample 0 of what was encoded. ADTS declares none: the
// encoder's 1024 priming samples stay.
TEST_F (FfmpegFormat, DecodesToTheEncodedLengthAndLevel)
{
    struct Case { const char* file; vxtest::EncodeSpec spec; int minLength, maxLength, delay; };
    const Case cases[] = {
        { "tone.mp3", { "libmp3lame", kRate, 2, kFrames, 192000 }, kFrames, kFrames, 0 },
        { "tone.m4a", { "aac", kRate, 2, kFrames, 160000 }, kFrames, kFrames, 0 },
        { "tone.aac", { "aac", kRate, 2, kFrames, 160000 }, kFrames + 1024, kFrames + 2047, 1024 },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.file);
        const auto d = decode (formats, make (c.file, c.spec));
        ASSERT_NE (d.reader, nullptr);
        EXPECT_EQ (d.reader->getFormatName(), juce::String (vx::FfmpegAudioFormat::kFormatName));
        EXPECT_EQ (d.reader->sampleRate, (double) kRate);
        EXPECT_EQ (d.reader->numChannels, 2u);
        EXPECT_GE (d.reader->lengthInSamples, c.minLength);
        EXPECT_LE (d.reader->lengthInSamples, c.maxLength);

        EXPECT_NEAR (firstAbove (d.audio, 0.25f), kLead + c.delay, 16);
        const int from = kRate / 2 + c.delay, n = 3 * kRate;
        EXPECT_NEAR (dbOf (d.audio.getRMSLevel (0, from, n)), dbOf (0.5f / std::sqrt (2.0f)), 0.5);
        EXPECT_NEAR (dbOf (d.audio.getRMSLevel (1, from, n)), dbOf (0.25f / std::sqrt (2.0f)), 0.5);
    }
}

// Without the frame-count header a VBR file's duration can only be estimated from its bit rate
// (FFmpeg's figure for this one is seconds short); the reader counts the frames instead.
TEST_F (FfmpegFormat, CountsTheLengthOfMp3WithoutFrameCount)
{
    const int rate = 48000, frames = 20 * rate, lameDelay = 1105;
    auto lateTone = [] (int, int i) { return i < 2 * 48000 ? 0.0f : 0.5f * (float) std::sin (0.06 * i); };
    const auto d = decode (formats, make ("vbr.mp3", { "libmp3lame", rate, 1, frames, 0, 2, false }, lateTone));
    ASSERT_NE (d.reader, nullptr);
    EXPECT_EQ (d.reader->numChannels, 1u);
    EXPECT_GE (d.reader->lengthInSamples, frames + lameDelay);
    EXPECT_LT (d.reader->lengthInSamples, frames + lameDelay + 1152);
    // The tone lasts to the end of what was encoded.
    EXPECT_NEAR (dbOf (d.audio.getRMSLevel (0, frames + lameDelay - rate / 2, rate / 2 - 1152)), dbOf (0.5f / std::sqrt (2.0f)), 0.5);
}

// The player seeks: reads at any position give what reading straight through gives.
TEST_F (FfmpegFormat, ReadsAtAnyPositionMatchReadingThrough)
{
    for (auto* name : { "seek.mp3", "seek.m4a" })
    {
        SCOPED_TRACE (name);
        const auto file = make (name, { juce::String (name).endsWith ("mp3") ? "libmp3lame" : "aac", kRate, 2, kFrames, 160000 });
        const auto whole = decode (formats, file);
        ASSERT_NE (whole.reader, nullptr);
        const int length = (int) whole.reader->lengthInSamples;

        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
        ASSERT_NE (reader, nullptr);
        struct Span { int start, count; };
        const Span spans[] = {
            { 3 * kRate, 2048 },        // far ahead
            { kRate, 2048 },            // back
            { kRate + 2048, 512 },      // on from there
            { 100, 700 },               // near the start
            { length - 300, 1000 },     // across the end: silence after it
        };
        for (auto s : spans)
        {
            juce::AudioBuffer<float> got (2, s.count);
            ASSERT_TRUE (reader->read (&got, 0, s.count, s.start, true, true));
            float worst = 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < s.count; ++i)
                {
                    const int at = s.start + i;
                    const float want = at < length ? whole.audio.getSample (ch, at) : 0.0f;
                    worst = std::max (worst, std::abs (got.getSample (ch, i) - want));
                }
            EXPECT_LE (worst, 1.0e-4f) << "from " << s.start;
        }
    }
}

TEST_F (FfmpegFormat, DamagedAndForeignFiles)
{
    // A text file named .mp3: no reader, and the manager then tries nothing else.
    const auto text = folder / "notes.mp3";
    ASSERT_TRUE (text.replaceWithText ("not audio at all\n"));
    EXPECT_EQ (std::unique_ptr<juce::AudioFormatReader> (formats.createReaderFor (text)), nullptr);

    // An MP3 cut in half reads what is there.
    const auto mp3 = make ("full.mp3", { "libmp3lame", kRate, 2, kFrames, 160000 });
    juce::MemoryBlock bytes;
    ASSERT_TRUE (mp3.loadFileAsData (bytes));
    const auto cut = folder / "cut.mp3";
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() / 2));
    const auto half = decode (formats, cut);
    ASSERT_NE (half.reader, nullptr);
    EXPECT_NEAR ((double) half.reader->lengthInSamples, kFrames / 2.0, 0.05 * kFrames);
    EXPECT_NEAR (dbOf (half.audio.getRMSLevel (0, kRate / 2, kRate)), dbOf (0.5f / std::sqrt (2.0f)), 0.5);

    // An M4A cut in half has lost its index (written at the end): no reader, and a stream the
    // caller keeps on failure is left alone for the next format to try.
    const auto m4a = make ("full.m4a", { "aac", kRate, 2, kFrames, 160000 });
    bytes.reset();
    ASSERT_TRUE (m4a.loadFileAsData (bytes));
    vx::FfmpegAudioFormat format;
    auto stream = std::make_unique<juce::MemoryInputStream> (bytes.getData(), bytes.getSize() / 2, false);
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (stream.get(), false));
    EXPECT_EQ (reader, nullptr);
    if (reader != nullptr)
        stream.release(); // owned by the reader now
    EXPECT_TRUE (stream->setPosition (0));
    EXPECT_EQ (stream->readInt(), juce::MemoryInputStream (bytes.getData(), 4, false).readInt());
}

TEST_F (FfmpegFormat, RegisteredBesideJucesFormatsOnce)
{
    juce::StringArray names;
    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        names.add (formats.getKnownFormat (i)->getFormatName());
    EXPECT_EQ (names, juce::StringArray ({ "WAV file", "AIFF file", "FLAC file", "Ogg-Vorbis file", vx::FfmpegAudioFormat::kFormatName }));

    vx::registerAudioFileFormats (formats); // again: nothing added
    EXPECT_EQ (formats.getNumKnownFormats(), 5);

    juce::AudioFormatManager engineFormats; // the engine registers the basic formats itself
    engineFormats.registerBasicFormats();
    vx::registerAudioFileFormats (engineFormats);
    EXPECT_EQ (engineFormats.getNumKnownFormats(), 5);

    for (auto* ext : { ".mp3", ".m4a", ".aac", ".MP3" })
        EXPECT_EQ (formats.findFormatForFileExtension (ext)->getFormatName(), juce::String (vx::FfmpegAudioFormat::kFormatName)) << ext;
    EXPECT_EQ (formats.findFormatForFileExtension (".wav")->getFormatName(), juce::String ("WAV file"));

    // Streams without a name: a WAV still reaches JUCE's reader, an M4A in memory reaches FFmpeg.
    juce::MemoryBlock wavBytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (new juce::MemoryOutputStream (wavBytes, false), 48000.0, 2, 16, {}, 0));
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> b (2, 480);
        b.clear();
        w->writeFromAudioSampleBuffer (b, 0, 480);
    }
    std::unique_ptr<juce::AudioFormatReader> wavReader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (wavBytes, false)));
    ASSERT_NE (wavReader, nullptr);
    EXPECT_EQ (wavReader->getFormatName(), juce::String ("WAV file"));

    juce::MemoryBlock m4aBytes;
    ASSERT_TRUE (make ("mem.m4a", { "aac", kRate, 2, kRate, 160000 }).loadFileAsData (m4aBytes));
    std::unique_ptr<juce::AudioFormatReader> m4aReader (formats.createReaderFor (std::make_unique<juce::MemoryInputStream> (m4aBytes, false)));
    ASSERT_NE (m4aReader, nullptr);
    EXPECT_EQ (m4aReader->lengthInSamples, kRate);
}
