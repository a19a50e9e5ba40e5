#include "effects/FxPitch.h"

// The processing is not written yet: every type here passes its input through unchanged.

namespace vx
{

void FxPitchCorr::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxPitchCorr::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxVoiceChanger::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxVoiceChanger::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxTransposer::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxTransposer::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxMegaphone::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxMegaphone::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxBitcrusher::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxBitcrusher::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxHarmonizer::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxHarmonizer::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

} // namespace vx
