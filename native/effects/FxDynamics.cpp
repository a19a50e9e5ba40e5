#include "effects/FxDynamics.h"

// The processing is not written yet: every type here passes its input through unchanged.

namespace vx
{

void FxExpander::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxExpander::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxCompander::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxCompander::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxMultiband::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxMultiband::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxTubeComp::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxTubeComp::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxLoudness::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxLoudness::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxCompSC::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxCompSC::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxDynFilter::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxDynFilter::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxDucker::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxDucker::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxDeesser::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxDeesser::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxGate::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxGate::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

} // namespace vx
