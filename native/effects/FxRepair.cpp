#include "effects/FxRepair.h"

// The processing is not written yet: every type here passes its input through unchanged.

namespace vx
{

void FxDenoise::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxDenoise::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

// One analysis window of 1024 samples.
int FxDenoise::latency() const { return 1024; }

void FxHum::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxHum::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxDeplosive::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxDeplosive::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxFeedback::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxFeedback::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

} // namespace vx
