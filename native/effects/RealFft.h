#pragma once
// A real FFT of fixed size for the spectral effects, with juce::dsp::FFT's frame layout and
// scaling. It runs on FFTW (libfftw3f.so.3, opened at run time) through out-of-place plans:
// FFTW's in-place real transforms allocate a buffer on every call, which the audio thread must
// not do. Without the library it falls back to juce::dsp::FFT.

#include <juce_dsp/juce_dsp.h>

#include <memory>
#include <vector>

namespace vx
{

class RealFft
{
public:
    // Message thread: plans the transforms of 2^order points. allowFftw = false forces the
    // fallback (tests compare both).
    explicit RealFft (int order, bool allowFftw = true);
    ~RealFft();

    int getSize() const noexcept { return size; }
    bool usesFftw() const noexcept { return forwardPlan != nullptr; }

    // In place on 2 x size floats: size real samples in, bins 0 .. size / 2 out as interleaved
    // complex values.
    void forward (float* data) noexcept;
    // In place: bins 0 .. size / 2 in, size real samples out, scaled by 1 / size.
    void inverse (float* data) noexcept;
    // In place: size real samples in, the magnitudes of bins 0 .. size / 2 out; the rest of
    // the 2 x size floats zeroed.
    void magnitudes (float* data) noexcept;

private:
    const int size;
    std::unique_ptr<juce::dsp::FFT> fallback;
    void* forwardPlan = nullptr;
    void* inversePlan = nullptr;
    std::vector<float> timeData;     // size samples
    std::vector<float> spectrumData; // size / 2 + 1 complex values

    JUCE_DECLARE_NON_COPYABLE (RealFft)
};

} // namespace vx
