#include "engine/Recording.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

namespace
{
// Level of take t on channel c, so every file of every take is told apart on reading back.
float levelOf (int take, int channel) { return 0.1f * (float) (take + 1) + 0.02f * (float) channel; }

// Records `frames` frames of a constant level (left) and its negative (right) through a recorder
// writer, as the engine does, then closes it.
bool record (std::unique_ptr<vx::RecorderWriter> writer, int frames, float level)
{
    if (writer == nullptr)
        return false;
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    juce::FloatVectorOperations::fill (block.getWritePointer (0), level, 512);
    juce::FloatVectorOperations::fill (block.getWritePointer (1), -level, 512);
    for (int done = 0; done < frames;)
    {
        const int n = std::min (512, frames - done);
        if (writer->write (block.getArrayOfReadPointers(), n))
            done += n;
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1)); // let the recorder drain
    }
    return true; // the writer's destruction writes the rest and finishes the header
}

// Reads `file` back and checks it is one stereo 24-bit 48 kHz take of `frames` frames at `level`.
void expectTake (const juce::File& file, int frames, float level)
{
    SCOPED_TRACE (file.getFileName().toStdString());
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->bitsPerSample, 24u);
    EXPECT_EQ (reader->sampleRate, 48000.0);
    ASSERT_EQ (reader->lengthInSamples, frames);
    // Header and audio only: nothing left over from an older file of that name.
    EXPECT_GE (file.getSize(), (juce::int64) frames * 6);
    EXPECT_LT (file.getSize(), (juce::int64) frames * 6 + 512);

    juce::AudioBuffer<float> b (2, frames);
    ASSERT_TRUE (reader->read (&b, 0, frames, 0, true, true));
    const auto left = juce::FloatVectorOperations::findMinAndMax (b.getReadPointer (0), frames);
    const auto right = juce::FloatVectorOperations::findMinAndMax (b.getReadPointer (1), frames);
    EXPECT_NEAR (left.getStart(), level, 1.0e-6);
    EXPECT_NEAR (left.getEnd(), level, 1.0e-6);
    EXPECT_NEAR (right.getStart(), -level, 1.0e-6);
    EXPECT_NEAR (right.getEnd(), -level, 1.0e-6);
}
} // namespace

TEST (Recording, MultitrackFileNames)
{
    struct Case { int index; const char* name; const char* file; };
    const Case cases[] = {
        { 0, "MIC 1", "01 MIC 1.wav" },
        { 2, "MIC 1", "03 MIC 1.wav" },
        { 9, "Guitar/Amp: L?", "10 GuitarAmp L.wav" }, // no folder separators or reserved marks
        { 31, "..", "32 ...wav" },                      // stays a name inside the folder
        { 4, "", "05 .wav" },
    };
    for (auto& c : cases)
        EXPECT_EQ (vx::multitrackFileName (c.index, c.name), juce::String (c.file));
}

// Channels 1 and 3 have inputs. Take 2 goes into the same folder with channel 3 renamed, so the
// folder then holds take 2's "01" file (replacing take 1's), take 1's "03" file and take 2's.
TEST (Recording, RecordingTwiceIntoOneFolderLeavesValidFiles)
{
    vxtest::TempFolder temp;
    const auto folder = (temp / "shows").getChildFile ("monday"); // made on the first take
    juce::TimeSliceThread recorder ("VelmoMixer Recorder");
    recorder.startThread();

    struct Channel { int index; const char* name; };
    const Channel take1[] = { { 0, "MIC 1" }, { 2, "GTR" } };
    const Channel take2[] = { { 0, "MIC 1" }, { 2, "VOX" } };
    const int frames1 = 48000, frames2 = 12000; // the second take is shorter than the first

    for (auto& c : take1)
        ASSERT_TRUE (record (vx::createMultitrackWriter (folder, c.index, c.name, 48000.0, recorder), frames1, levelOf (0, c.index)));
    expectTake (folder.getChildFile ("01 MIC 1.wav"), frames1, levelOf (0, 0));
    expectTake (folder.getChildFile ("03 GTR.wav"), frames1, levelOf (0, 2));

    for (auto& c : take2)
        ASSERT_TRUE (record (vx::createMultitrackWriter (folder, c.index, c.name, 48000.0, recorder), frames2, levelOf (1, c.index)));
    expectTake (folder.getChildFile ("01 MIC 1.wav"), frames2, levelOf (1, 0));
    expectTake (folder.getChildFile ("03 VOX.wav"), frames2, levelOf (1, 2));
    expectTake (folder.getChildFile ("03 GTR.wav"), frames1, levelOf (0, 2));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 3);

    recorder.stopThread (2000);
}

TEST (Recording, WriterIsNullWhenTheFileCannotBeMade)
{
    vxtest::TempFolder folder;
    juce::TimeSliceThread recorder ("VelmoMixer Recorder");
    const auto plainFile = folder / "not a folder";
    ASSERT_TRUE (plainFile.replaceWithText ("x"));

    EXPECT_EQ (vx::createMultitrackWriter (plainFile, 0, "MIC 1", 48000.0, recorder), nullptr); // no folder there
    EXPECT_EQ (vx::createRecorderWriter (plainFile.getChildFile ("01 MIC 1.wav"), 48000.0, recorder), nullptr);
    EXPECT_EQ (vx::createRecorderWriter (folder.dir, 48000.0, recorder), nullptr); // a folder of that name
    EXPECT_EQ (vx::createWavWriter (folder / "zero rate.wav", 0.0), nullptr);
}

namespace
{
// A programme with every kind of sample the converter meets: a sweep, noise, full scale, values
// beyond it (clipped) and denormal-small ones.
juce::AudioBuffer<float> testProgramme (int frames)
{
    juce::AudioBuffer<float> b (2, frames);
    juce::Random random (17);
    for (int i = 0; i < frames; ++i)
    {
        const float sweep = 0.8f * (float) std::sin (0.00002 * (double) i * (double) i);
        b.setSample (0, i, i % 997 == 0 ? 1.5f : sweep);
        b.setSample (1, i, i % 1009 == 0 ? -1.0f : (random.nextFloat() * 2.0f - 1.0f) * (i % 3 == 0 ? 1.0e-30f : 0.5f));
    }
    return b;
}
} // namespace

// The ring between the audio thread and the recorder thread must not change a single byte of
// what a direct write of the same samples produces.
TEST (Recording, RecorderWriterFileIsByteIdenticalToADirectWrite)
{
    vxtest::TempFolder folder;
    juce::TimeSliceThread recorder ("VelmoMixer Recorder");
    recorder.startThread();
    const int frames = 100000;
    const auto programme = testProgramme (frames);

    {
        auto direct = vx::createWavWriter (folder / "direct.wav", 48000.0);
        ASSERT_NE (direct, nullptr);
        ASSERT_TRUE (direct->writeFromAudioSampleBuffer (programme, 0, frames));
    }
    {
        auto ringed = vx::createRecorderWriter (folder / "ringed.wav", 48000.0, recorder);
        ASSERT_NE (ringed, nullptr);
        // Blocks of changing sizes, as device blocks and a busy recorder thread would cut them.
        for (int done = 0, k = 0; done < frames; ++k)
        {
            const int n = std::min (1 + (k * 37) % 700, frames - done);
            const float* chans[2] = { programme.getReadPointer (0, done), programme.getReadPointer (1, done) };
            if (ringed->write (chans, n))
                done += n;
            else
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
    juce::MemoryBlock a, b;
    ASSERT_TRUE ((folder / "direct.wav").loadFileAsData (a));
    ASSERT_TRUE ((folder / "ringed.wav").loadFileAsData (b));
    EXPECT_GT (a.getSize(), (size_t) frames * 6);
    EXPECT_TRUE (a == b);
    recorder.stopThread (2000);
}

// While the recorder thread writes nothing, the ring fills: further blocks are dropped whole and
// counted, and the file keeps exactly the blocks that were queued.
TEST (Recording, FullRingDropsWholeBlocksAndCountsThem)
{
    vxtest::TempFolder folder;
    juce::TimeSliceThread recorder ("VelmoMixer Recorder"); // not started yet: nothing drains
    const auto file = folder / "full.wav";
    {
        auto w = vx::createRecorderWriter (file, 48000.0, recorder);
        ASSERT_NE (w, nullptr);
        juce::AudioBuffer<float> block (2, 500);
        juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.25f, 500);
        juce::FloatVectorOperations::fill (block.getWritePointer (1), -0.25f, 500);
        int queued = 0;
        for (int i = 0; i < 80; ++i)
            queued += w->write (block.getArrayOfReadPointers(), 500) ? 1 : 0;
        EXPECT_EQ (queued, vx::kRecorderBufferSamples / 500);
        EXPECT_EQ (w->droppedBlocks(), 80 - queued);
        EXPECT_EQ (w->takeNewDrops(), 80 - queued);
        EXPECT_EQ (w->takeNewDrops(), 0);
        recorder.startThread();
    }
    expectTake (file, (vx::kRecorderBufferSamples / 500) * 500, 0.25f);
    recorder.stopThread (2000);
}
