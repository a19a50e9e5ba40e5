#include "effects/FxModulation.h"

// The processing is not written yet: every type here passes its input through unchanged.

namespace vx
{

void FxPhaser::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxPhaser::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxFlanger::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxFlanger::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxAutoPan::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxAutoPan::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxAutoWah::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxAutoWah::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxDimension::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxDimension::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxChorus::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxChorus::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

} // namespace vx
