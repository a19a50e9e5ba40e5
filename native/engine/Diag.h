#pragma once
// One audio incident as the diagnostics panel reads it from the engine's incident ring.

namespace vx
{

enum DiagKind : int { Overrun = 0, Late = 1, Skipped = 2, NanReset = 3 };

struct DiagEvent
{
    double time = 0.0;     // block start, ms on the high-resolution millisecond counter
    int kind = Overrun;    // DiagKind
    float callbackMs = 0.0f;
    float blockMs = 0.0f;
    float intervalMs = 0.0f;
    float worstMs = 0.0f;  // slowest unit's input-stage time
    int worstUnit = -1;    // -1 none, 0..31 input channel, 100..105 bus
};

} // namespace vx
