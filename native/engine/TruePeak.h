#pragma once
// True peak of one channel (ITU-R BS.1770 Annex 2): the signal oversampled to at least
// 176.4 kHz by a polyphase low-pass FIR, the peak taken over the oversampled values.

namespace vx
{

class TruePeakMeter
{
public:
    static constexpr int kTapsPerPhase = 12;
    static constexpr int kMaxPhases = 4;
    static constexpr int kChunk = 256; // samples filtered per pass

    TruePeakMeter() { prepare (48000.0); }

    // Oversampling x4 below 88.2 kHz, x2 from there; designs the filter and clears its history.
    void prepare (double rate) noexcept;

    // Largest |value| of the oversampled signal for the n new samples (x may be null: silence).
    // The filter's history carries across calls, so crests between blocks are found too, a few
    // samples late.
    float process (const float* x, int n) noexcept;

    int phases() const noexcept { return numPhases; }

private:
    int numPhases = 4;
    // Phase p (1 .. numPhases-1) gives the value p / numPhases of a sample after the input
    // kTapsPerPhase / 2 samples back; coeffs[p][k] weights the k-th oldest of the last
    // kTapsPerPhase inputs. Phase 0 is the input itself.
    float coeffs[kMaxPhases][kTapsPerPhase] {};
    float input[kTapsPerPhase - 1 + kChunk] {}; // the history, then the current chunk
    float phaseOut[kChunk] {};
};

} // namespace vx
