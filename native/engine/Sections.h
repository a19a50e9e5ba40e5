#pragma once
// Second-order sections over whole blocks for the channel stages and the master chain. A
// section's recursion is a chain of dependent double-precision operations, so one signal at a
// time leaves the arithmetic units idle: a mono signal runs two samples per step, a stereo
// signal (or a cascade of sections) runs left and right as the two lanes of one register.

#include "effects/DspBlocks.h"

namespace vx
{

// A section whose output equals its input once its state is zero: pass-through, or any
// shape at 0 dB (the cookbook formulas then give b0 = 1, b1 = a1, b2 = a2 exactly).
inline bool isTransparent (const Biquad& f) noexcept
{
    return f.b0 == 1.0 && f.b1 == f.a1 && f.b2 == f.a2;
}

inline bool isResting (const Biquad& f) noexcept
{
    return isTransparent (f) && f.z1[0] == 0.0 && f.z2[0] == 0.0 && f.z1[1] == 0.0 && f.z2[1] == 0.0;
}

using Double2 = double __attribute__ ((vector_size (16)));
using Float2 = float __attribute__ ((vector_size (8)));

// One channel (c) of a section, two samples per step. The state (z1, z2) after two samples is
// a fixed linear map of the state before plus terms of the two inputs, so the loop-carried
// chain is one multiply and two additions per pair of samples instead of a multiply and three
// additions per sample. The same filter as Biquad::process up to double-precision rounding
// (below 1e-12 of full scale for the channel filters), which the float output does not show.
inline void processTwoAtATime (Biquad& f, float* x, int n, int c) noexcept
{
    const double b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2;
    // y0 = z1 + b0 x0;  y1 = -a1 z1 + z2 + c0 x0 + b0 x1;  the next state from z1, z2, x0, x1.
    const double c0 = b1 - a1 * b0;
    const double m11 = a1 * a1 - a2, m21 = a1 * a2;
    const double u10 = b2 - a1 * c0 - a2 * b0, u11 = b1 - a1 * b0;
    const double u20 = -a2 * c0, u21 = b2 - a2 * b0;
    double z1 = f.z1[c], z2 = f.z2[c];
    int i = 0;
    for (; i + 2 <= n; i += 2)
    {
        const double x0 = x[i], x1 = x[i + 1];
        const double y0 = z1 + b0 * x0;
        const double y1 = (z2 - a1 * z1) + (c0 * x0 + b0 * x1);
        const double n1 = (m11 * z1 - a1 * z2) + (u10 * x0 + u11 * x1);
        const double n2 = (m21 * z1 - a2 * z2) + (u20 * x0 + u21 * x1);
        z1 = n1;
        z2 = n2;
        x[i] = (float) y0;
        x[i + 1] = (float) y1;
    }
    f.z1[c] = z1;
    f.z2[c] = z2;
    for (; i < n; ++i)
        x[i] = f.process (x[i], c);
}

// Sections in series over a stereo block, left and right as the two lanes of one register:
// per lane the operations of Biquad::process in its order, so the very same samples.
template <int Count>
inline void runCascadeStereo (Biquad* const* sections, float* left, float* right, int n) noexcept
{
    Double2 b0[Count], b1[Count], b2[Count], a1[Count], a2[Count], z1[Count], z2[Count];
    for (int s = 0; s < Count; ++s)
    {
        const Biquad& f = *sections[s];
        b0[s] = Double2 { f.b0, f.b0 };
        b1[s] = Double2 { f.b1, f.b1 };
        b2[s] = Double2 { f.b2, f.b2 };
        a1[s] = Double2 { f.a1, f.a1 };
        a2[s] = Double2 { f.a2, f.a2 };
        z1[s] = Double2 { f.z1[0], f.z1[1] };
        z2[s] = Double2 { f.z2[0], f.z2[1] };
    }
    for (int i = 0; i < n; ++i)
    {
        Double2 x { left[i], right[i] };
        for (int s = 0; s < Count; ++s)
        {
            const Double2 y = b0[s] * x + z1[s];
            z1[s] = b1[s] * x - a1[s] * y + z2[s];
            z2[s] = b2[s] * x - a2[s] * y;
            // Each section hands on a float, as Biquad::process returns one.
            x = __builtin_convertvector (__builtin_convertvector (y, Float2), Double2);
        }
        left[i] = (float) x[0];
        right[i] = (float) x[1];
    }
    for (int s = 0; s < Count; ++s)
    {
        Biquad& f = *sections[s];
        f.z1[0] = z1[s][0];
        f.z1[1] = z1[s][1];
        f.z2[0] = z2[s][0];
        f.z2[1] = z2[s][1];
    }
}

// The sections of `sections` that are not resting, in their order, over a stereo block.
inline void runCascadeStereo (Biquad* const* sections, int count, float* left, float* right, int n) noexcept
{
    Biquad* active[4];
    int k = 0;
    for (int s = 0; s < count; ++s)
        if (! isResting (*sections[s]))
        {
            if (k == 4)
            {
                runCascadeStereo<4> (active, left, right, n);
                k = 0;
            }
            active[k++] = sections[s];
        }
    switch (k)
    {
        case 1: runCascadeStereo<1> (active, left, right, n); break;
        case 2: runCascadeStereo<2> (active, left, right, n); break;
        case 3: runCascadeStereo<3> (active, left, right, n); break;
        case 4: runCascadeStereo<4> (active, left, right, n); break;
        default: break;
    }
}

// One section over the block: skipped while resting (it would return its input bit for bit),
// a mono signal (right null) two samples per step, a stereo one in paired lanes.
inline void runSection (Biquad& f, float* left, float* right, int n) noexcept
{
    if (isResting (f))
        return;
    if (right == nullptr)
    {
        processTwoAtATime (f, left, n, 0);
        return;
    }
    Biquad* one[1] = { &f };
    runCascadeStereo<1> (one, left, right, n);
}

} // namespace vx
