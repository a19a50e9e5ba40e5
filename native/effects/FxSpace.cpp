#include "effects/FxSpace.h"

// The processing is not written yet: every type here passes its input through unchanged.

namespace vx
{

void FxPlate::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxPlate::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxHall::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxHall::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxGateVerb::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxGateVerb::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxNonLin::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxNonLin::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxEcho::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxEcho::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

} // namespace vx
