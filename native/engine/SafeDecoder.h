#pragma once
// Every audio file a user brings (player, pads, kits, the sound library's user files) is decoded
// by the child process "velmo-decode", never inside the program: a decoder that crashes, spins or
// swells on a damaged file then costs that one file. This is the program's side: it starts the
// process, waits for it only within deadlines, and kills it when it fails to answer.
// Files the program wrote itself (recordings, built-in sounds, retro takes) may still use JUCE's
// readers.

#include <juce_audio_formats/juce_audio_formats.h>

#include <functional>
#include <memory>

namespace vx
{

// The texts the program shows when an outside file cannot be used.
namespace decoderText
{
inline constexpr const char* unrecognised = "Format audio tidak dikenali";
inline constexpr const char* tooLong = "File terlalu panjang (maks 10 menit)";
inline constexpr const char* couldNotLoad = "Gagal memuat "; // followed by the file's name
} // namespace decoderText

// The decoder program: $VX_DECODER when set (tests point it elsewhere), else "velmo-decode"
// beside the running executable.
juce::File decoderExecutable();

struct DecoderDeadlines
{
    int openMs = 3000;   // for the stream's header (the caller waits this long at most)
    int readMs = 3000;   // for each streamed read (on the player's read-ahead thread)
    int wholeMs = 30000; // for a whole-file decode, header included
};

// A whole outside file, decoded.
struct DecodedAudio
{
    juce::AudioBuffer<float> audio; // the file's first channels (at most the number asked for)
    double sampleRate = 0.0;
    juce::int64 fileChannels = 0;
    juce::String error;  // empty on success, else one of decoderText
    juce::String detail; // what went wrong, for logs and tests
};

// maxSeconds > 0 refuses longer files (decoderText::tooLong) before anything is decoded.
DecodedAudio decodeWholeFile (const juce::File& file, int maxChannels, int maxSeconds, const DecoderDeadlines& deadlines = {});

class DecoderProcess;

// A reader that streams from a decoder process: other positions than the next seek inside the
// process. While the caller uses what it has, the next stretch of frames is already asked for, so
// that a sequential read mostly copies frames that have arrived. When the process fails (crash,
// deadline, damage found late) the reader turns silent for good, reports hasFailed() and calls its
// lost callback once, on the reading thread.
class DecoderStreamReader final : public juce::AudioFormatReader
{
public:
    static constexpr const char* kFormatName = "Decoded file";
    ~DecoderStreamReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    bool hasFailed() const { return failed.load(); }
    juce::String failureDetail() const; // valid once hasFailed()
    int processId() const;
    void setLostCallback (std::function<void()> callback) { onLost = std::move (callback); }

private:
    friend std::unique_ptr<DecoderStreamReader> openDecoderStream (const juce::File&, juce::String&, juce::String*, const DecoderDeadlines&);
    DecoderStreamReader (std::unique_ptr<DecoderProcess> process, int readMs);
    void fail (const juce::String& why);
    bool ask (juce::int64 start, int frames, int channels);
    bool takeAnswer (float* const* dest);
    bool fillCache (juce::int64 start, int frames, int channels);

    std::unique_ptr<DecoderProcess> process;
    const int readMs;
    std::vector<float> interleaved;
    // Frames that arrived: [cacheStart, cacheStart + cacheCount) of cacheChannels channels.
    juce::AudioBuffer<float> cache;
    juce::int64 cacheStart = 0;
    int cacheCount = 0, cacheChannels = 0;
    // The request sent and not answered yet, if any.
    juce::int64 askedStart = -1;
    int askedFrames = 0, askedChannels = 0;
    std::atomic<bool> failed { false };
    juce::String detail;
    std::function<void()> onLost;
};

// Starts a decoder on the file and waits for its header (deadlines.openMs at most). Null on
// failure, with `error` set to one of decoderText (and `detail`, when given, to the reason).
std::unique_ptr<DecoderStreamReader> openDecoderStream (const juce::File& file, juce::String& error,
                                                        juce::String* detail = nullptr, const DecoderDeadlines& deadlines = {});

} // namespace vx
