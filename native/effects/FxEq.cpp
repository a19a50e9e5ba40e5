#include "effects/FxEq.h"

// The processing is not written yet: every type here passes its input through unchanged.

namespace vx
{

void FxConsoleEQ::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxConsoleEQ::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxPassiveEQ::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxPassiveEQ::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxBassContour::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxBassContour::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxTape::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxTape::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

// The centre of the modulated 4 ms delay.
int FxTape::latency() const { return (int) (sr * 0.004); }

void FxWarmer::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxWarmer::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxWidener::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxWidener::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxParamEQ::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxParamEQ::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

} // namespace vx
