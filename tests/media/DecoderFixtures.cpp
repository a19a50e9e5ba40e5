/*
 * Makes sound files for tests, decodes them and works on their raw bytes. A tone from testTone
 * goes to disk through writeWithJuce, and decodeInProcess reads a file back as samples. bytesOf
 * and writeBytes carry whole files through memory, where chunkStarts finds the block boundaries
 * and withFlacTotalSamples rewrites a length. The functions share no state.
 */
#include "DecoderFixtures.h"

#include "engine/FfmpegAudioFormat.h"

#include <cmath>

namespace vxtest
{
juce::AudioBuffer<float> testTone (int channels, int frames, double rate)
{
    juce::AudioBuffer<float> b (channels, frames);
    // Each channel is 110 Hz higher and 0.1 quieter than the one before: channel 0 is 330 Hz at
    // 0.6, channel 1 is 440 Hz at 0.5.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            b.setSample (ch, i, (0.6f - 0.1f * (float) ch) * (float) std::sin (2.0 * juce::MathConstants<double>::pi * (330.0 + 110.0 * ch) * i / rate));
    return b;
}

juce::String writeWithJuce (const juce::String& format, const juce::File& file, const juce::AudioBuffer<float>& audio, double rate, int bits)
{
    std::unique_ptr<juce::AudioFormat> f;
    if (format == "wav")
        f = std::make_unique<juce::WavAudioFormat>();
    else if (format == "aiff")
        f = std::make_unique<juce::AiffAudioFormat>();
    else if (format == "flac")
        f = std::make_unique<juce::FlacAudioFormat>();
    else if (format == "ogg")
        f = std::make_unique<juce::OggVorbisAudioFormat>();
    else
        return "unknown format " + format;

    // An output stream on an existing file starts at its end, so the old contents would stay in
    // front of the new ones.
    file.deleteFile();
    auto out = file.createOutputStream();
    if (out == nullptr)
        return "cannot create " + file.getFullPathName();
    const int quality = format == "ogg" ? 6 : 0;
    // A failed createWriterFor leaves the stream to the caller, so `out` keeps it until a writer
    // exists.
    std::unique_ptr<juce::AudioFormatWriter> w (f->createWriterFor (out.get(), rate, (unsigned int) audio.getNumChannels(), bits, {}, quality));
    if (w == nullptr)
        return "no writer for " + format;
    out.release(); // the writer owns the stream now
    return w->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples()) ? juce::String() : "write failed";
}

juce::AudioBuffer<float> decodeInProcess (const juce::File& file, double* rate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    vx::registerAudioFileFormats (formats);
    std::unique_ptr<juce::AudioFormatReader> r (formats.createReaderFor (file));
    juce::AudioBuffer<float> b;
    // An unreadable file gives an empty buffer and leaves `rate` unwritten.
    if (r == nullptr)
        return b;
    b.setSize ((int) r->numChannels, (int) r->lengthInSamples);
    r->read (&b, 0, b.getNumSamples(), 0, true, true);
    if (rate != nullptr)
        *rate = r->sampleRate;
    return b;
}

juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock b;
    file.loadFileAsData (b);
    return b;
}

juce::File writeBytes (const juce::File& file, const void* data, size_t size)
{
    file.replaceWithData (data, size);
    return file;
}

juce::Array<int> chunkStarts (const juce::MemoryBlock& bytes)
{
    juce::Array<int> starts;
    const auto* p = static_cast<const uint8_t*> (bytes.getData());
    const int n = (int) bytes.getSize();
    if (n < 12)
        return starts;
    const bool riff = std::memcmp (p, "RIFF", 4) == 0 || std::memcmp (p, "RF64", 4) == 0;
    const bool aiff = std::memcmp (p, "FORM", 4) == 0;
    if (riff || aiff)
    {
        for (int at = 12; at + 8 <= n && starts.size() < 64;)
        {
            starts.add (at);
            const uint32_t size = riff ? (uint32_t) (p[at + 4] | p[at + 5] << 8 | p[at + 6] << 16 | (uint32_t) p[at + 7] << 24)
                                       : ((uint32_t) p[at + 4] << 24 | (uint32_t) p[at + 5] << 16 | (uint32_t) p[at + 6] << 8 | p[at + 7]);
            // The size leaves out the 8-byte header and the pad byte after odd data: a 5-byte
            // chunk at 12 puts the next one at 12 + 8 + 5 + 1 = 26.
            at += 8 + (int) size + (int) (size & 1);
        }
    }
    else if (std::memcmp (p, "fLaC", 4) == 0)
    {
        for (int at = 4; at + 4 <= n && starts.size() < 64;)
        {
            starts.add (at);
            const bool last = (p[at] & 0x80) != 0;
            // The 24-bit big-endian length leaves out the 4-byte header: a 34-byte block at 4 puts
            // the next one at 42.
            at += 4 + (p[at + 1] << 16 | p[at + 2] << 8 | p[at + 3]);
            if (last)
            {
                starts.add (at); // the first audio frame
                break;
            }
        }
    }
    return starts;
}

juce::File fakeDecoder (const juce::File& file, const juce::String& body)
{
    // Bare line feeds matter here: a carriage return would become part of the interpreter's name.
    file.replaceWithText ("#!/bin/sh\n" + body + "\n", false, false, "\n");
    file.setExecutePermission (true);
    return file;
}

juce::MemoryBlock withFlacTotalSamples (juce::MemoryBlock flac, juce::int64 frames)
{
    auto* info = static_cast<uint8_t*> (flac.getData()) + 8; // after "fLaC" and the block header
    // The count has 36 bits: the low half of byte 13, then bytes 14 to 17. The upper half of byte
    // 13 belongs to the sample size and must stay. For 48000 (0xBB80) the last two bytes become BB
    // and 80.
    info[13] = (uint8_t) ((info[13] & 0xf0) | ((frames >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        info[14 + i] = (uint8_t) (frames >> (24 - 8 * i));
    return flac;
}
} // namespace vxtest
