#pragma once
// Loudness of the master output (ITU-R BS.1770 K-weighting, EBU gating): the audio thread's
// feed measures 100 ms blocks and the true peak; the message thread's calculator
// turns the blocks into momentary, short-term and integrated loudness.

#include "engine/Feeds.h"
#include "engine/TruePeak.h"

#include <atomic>
#include <vector>

namespace vx
{

using LoudnessRing = SpscRing<float, 4096>;

class LoudnessFeed
{
public:
    LoudnessFeed() { prepare (48000.0); }

    // Coefficients and block length for a sample rate; the current block and filter state restart.
    void prepare (double rate) noexcept;

    // Audio thread: the master output after the master chain. A null channel is silence.
    void process (const float* left, const float* right, int n) noexcept;

    // Pre-filter (high shelf) and high-pass: b0, b1, b2, a1, a2, and two states per channel.
    double pre[5] {};
    double preState[2][2] {};
    double hp[5] {};
    double hpState[2][2] {};
    double sampleRate = 48000.0;
    double sum = 0.0; // K-weighted energy of the current block, both channels
    int count = 0;
    int blockLength = 4800; // samples per 100 ms block
    TruePeakMeter peakL, peakR;

    LoudnessRing ring;                    // mean squares of 100 ms blocks
    std::atomic<float> truePeak { 0.0f }; // raised per block, taken by the reader
};

class LoudnessCalc
{
public:
    LoudnessCalc();

    // One 100 ms block mean square from the feed's ring.
    void add (float meanSquare);

    // After taking the feed's true peak: raises the maximum to its level in dBTP.
    void raiseTruePeak (float linearPeak) noexcept;

    // Drains the feed's ring through add() and takes its true peak; returns the blocks read.
    int drain (LoudnessFeed& feed);

    // A new integrated measurement: empties the 3 s window, the gated blocks and the maxima;
    // the momentary and short-term values and the window position stay.
    void reset();

    int gatedBlocks() const noexcept { return (int) gated.count; }

    float momentary = -100.0f, shortTerm = -100.0f, integrated = -100.0f; // LUFS
    // Highest momentary and short-term loudness of the measurement, over full 400 ms and 3 s
    // windows only: the live values read the partly filled window after a reset, the maxima not.
    float momentaryMax = -100.0f, shortTermMax = -100.0f; // LUFS
    float truePeakMax = -100.0f;                                          // dBTP

private:
    static constexpr int kWindow = 30;

    // The 400 ms blocks that passed the absolute gate. A show may run for hours, so they are
    // kept in a histogram of 0.02 LU loudness bins holding each bin's energy sum and count: the
    // relative gate takes the bins above the one holding the threshold whole and leaves those
    // below it. The bin holding the threshold is split block by block, so every block of it is
    // also kept, linked into its bin's list, up to kStored blocks (29 hours of programme). Past
    // that the bin's unkept blocks pass in the share its kept ones do.
    struct GatedBlocks
    {
        static constexpr float kFloor = -70.0f, kTop = 10.0f, kWidth = 0.02f;
        static constexpr int kBins = 4000;
        static constexpr int kStored = 1 << 20;

        struct Bin
        {
            double sum = 0.0; // mean squares
            int count = 0;
            int stored = 0; // blocks in the list
            int first = -1; // newest kept block, -1 none
        };

        struct Kept
        {
            float loudness;   // as compared with the threshold
            float meanSquare;
            int next;         // the bin's next older kept block, -1 none
        };

        GatedBlocks();

        std::vector<Bin> bins;
        std::vector<Kept> kept; // grows with the show up to kStored
        double sum = 0.0;
        long long count = 0;

        static int binOf (float loudness) noexcept;

        void add (double meanSquare, float loudness);
        void clear();
        // Relative-gated loudness in LUFS, or -100 when no block passes.
        float integrated() const;
    };

    double window[kWindow] {};
    int next = 0, filled = 0;
    GatedBlocks gated;
};

} // namespace vx
