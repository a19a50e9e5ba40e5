#include "effects/FxUtility.h"

#include <algorithm>
#include <iterator>

// The processing is not written yet: every type here passes its input through unchanged.

namespace vx
{

void FxSampleDelay::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxSampleDelay::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxTestTone::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxTestTone::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxUtility::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxUtility::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxOutputRouter::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxOutputRouter::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxTempoDetect::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxTempoDetect::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxVUMeter::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxVUMeter::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxSpectrum::prepare (double sampleRate, int)
{
    sr = sampleRate;
    std::fill (std::begin (ring), std::end (ring), 0.0f);
    writeIndex.store (0);
}

void FxSpectrum::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

} // namespace vx
