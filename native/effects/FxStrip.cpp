#include "effects/FxStrip.h"

#include <cmath>

// The processing is not written yet: every type here passes its input through unchanged.

namespace vx
{

void FxChannelStrip::prepare (double sampleRate, int)
{
    sr = sampleRate;
}

void FxChannelStrip::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

void FxMasterBus::prepare (double sampleRate, int)
{
    sr = sampleRate;

    // 1.5 ms of look-ahead, but never fewer than 8 samples.
    const auto wanted = (int) std::lround (sampleRate * 0.0015);
    lookahead = wanted < 9 ? 8 : wanted;
}

void FxMasterBus::process (float*, float*, int, const float*, const float*, const float*, const FxContext&)
{
}

int FxMasterBus::latency() const { return lookahead; }

} // namespace vx
