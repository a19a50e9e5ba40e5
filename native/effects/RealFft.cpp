/*
 * Transforms real signals to spectra and back inside the caller's buffer, through FFTW functions
 * looked up at run time or through juce::dsp::FFT. One process-wide table holds the function
 * pointers and the planner's lock, while each RealFft owns its plans and work buffers. The
 * constructor settles the path for the object's whole life: afterwards either both plans are set
 * or fallback is, and the other methods branch on that. On the FFTW path a call copies into the
 * object's buffers, executes and copies back, so two threads must not use one object at the same
 * time.
 */
#include "effects/RealFft.h"

#include <complex>
#include <mutex>

namespace vx
{

namespace
{
// The few FFTW entry points used, looked up once in the single-precision library.
struct Fftw
{
    using PlanR2c = void* (*) (int, float*, void*, unsigned);
    using PlanC2r = void* (*) (int, void*, float*, unsigned);
    using ExecR2c = void (*) (void*, float*, void*);
    using ExecC2r = void (*) (void*, void*, float*);
    using Destroy = void (*) (void*);

    static constexpr unsigned kEstimate = 1u << 6; // FFTW_ESTIMATE

    juce::DynamicLibrary library;
    PlanR2c planR2c = nullptr;
    PlanC2r planC2r = nullptr;
    ExecR2c execR2c = nullptr;
    ExecC2r execC2r = nullptr;
    Destroy destroy = nullptr;
    std::mutex planLock; // FFTW's planner is not thread-safe; execution is

    Fftw()
    {
        if (! library.open ("libfftw3f.so.3"))
            return;
        planR2c = reinterpret_cast<PlanR2c> (library.getFunction ("fftwf_plan_dft_r2c_1d"));
        planC2r = reinterpret_cast<PlanC2r> (library.getFunction ("fftwf_plan_dft_c2r_1d"));
        execR2c = reinterpret_cast<ExecR2c> (library.getFunction ("fftwf_execute_dft_r2c"));
        execC2r = reinterpret_cast<ExecC2r> (library.getFunction ("fftwf_execute_dft_c2r"));
        destroy = reinterpret_cast<Destroy> (library.getFunction ("fftwf_destroy_plan"));
    }

    // One missing symbol rules the library out, because a plan is of no use without its execute
    // and destroy functions. A library that failed to open ends here too, with the pointers still
    // null.
    bool usable() const noexcept
    {
        return planR2c != nullptr && planC2r != nullptr && execR2c != nullptr && execC2r != nullptr
               && destroy != nullptr;
    }

    static Fftw& get()
    {
        static Fftw instance; // opened once, kept for the life of the process
        return instance;
    }
};
} // namespace

// For order 10, size is 1024 and spectrumData holds 513 complex bins, so 1026 floats.
RealFft::RealFft (int order, bool allowFftw)
    : size (1 << order), timeData ((size_t) size), spectrumData ((size_t) (size / 2 + 1) * 2)
{
    auto& lib = Fftw::get();
    if (allowFftw && lib.usable())
    {
        const std::lock_guard<std::mutex> sl (lib.planLock);
        // The plans are made on the same buffers that forward() and inverse() later pass in, since
        // FFTW expects arrays of the planned alignment and layout on execution.
        forwardPlan = lib.planR2c (size, timeData.data(), spectrumData.data(), Fftw::kEstimate);
        inversePlan = lib.planC2r (size, spectrumData.data(), timeData.data(), Fftw::kEstimate);
        // Half a pair is given up entirely, so that forwardPlan alone can tell which path is in
        // use.
        if (forwardPlan == nullptr || inversePlan == nullptr)
        {
            if (forwardPlan != nullptr)
                lib.destroy (forwardPlan);
            if (inversePlan != nullptr)
                lib.destroy (inversePlan);
            forwardPlan = inversePlan = nullptr;
        }
    }
    if (forwardPlan == nullptr)
        fallback = std::make_unique<juce::dsp::FFT> (order);
}

RealFft::~RealFft()
{
    if (forwardPlan == nullptr)
        return;
    auto& lib = Fftw::get();
    const std::lock_guard<std::mutex> sl (lib.planLock);
    lib.destroy (forwardPlan);
    lib.destroy (inversePlan);
}

void RealFft::forward (float* data) noexcept
{
    if (fallback != nullptr)
    {
        fallback->performRealOnlyForwardTransform (data, true);
        return;
    }
    std::copy (data, data + size, timeData.begin());
    Fftw::get().execR2c (forwardPlan, timeData.data(), spectrumData.data());
    // Writes size + 2 floats, 1026 for 1024 points; the rest of the caller's buffer keeps what it
    // held.
    std::copy (spectrumData.begin(), spectrumData.end(), data);
}

void RealFft::inverse (float* data) noexcept
{
    if (fallback != nullptr)
    {
        fallback->performRealOnlyInverseTransform (data);
        return;
    }
    std::copy (data, data + spectrumData.size(), spectrumData.begin()); // the plan consumes it
    Fftw::get().execC2r (inversePlan, spectrumData.data(), timeData.data());
    // FFTW leaves its transforms unscaled: forward and then inverse gives the input times size,
    // which this factor undoes.
    juce::FloatVectorOperations::multiply (data, timeData.data(), 1.0f / (float) size, size);
}

void RealFft::magnitudes (float* data) noexcept
{
    if (fallback != nullptr)
    {
        fallback->performFrequencyOnlyForwardTransform (data, true);
        return;
    }
    forward (data);
    const int bins = size / 2 + 1;
    // Overwriting in place works because bin k is read from 2k and 2k + 1, which no earlier step
    // has written: bin 3 reads 6 and 7 when 0 to 2 are filled.
    for (int k = 0; k < bins; ++k)
        data[k] = std::abs (std::complex<float> (data[2 * k], data[2 * k + 1]));
    std::fill (data + bins, data + 2 * size, 0.0f);
}

} // namespace vx
