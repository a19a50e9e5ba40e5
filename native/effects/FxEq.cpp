/*
 * Implements equalisers and colour effects that work in place on a stereo block. At the start of a
 * block, process turns its parameters into filter coefficients, then runs the samples through
 * biquads and, in some effects, a tanh curve or a delay line. Filter and delay contents carry over
 * from block to block, so the parameters can change without restarting the sound. prepare has to
 * come first, because it stores the sample rate and sizes the delay lines; the tape and the
 * widener leave the block untouched when their lines are empty.
 */
#include "effects/FxEq.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;

// A choice value as a table index: nearest integer, clamped into the table.
template <size_t N>
float pick (const float (&table)[N], float v) noexcept
{
    // v == v is false only for NaN, which therefore takes entry 0. Clamping comes before the
    // conversion, since rounding a huge float to an integer has no defined result. With four
    // entries, 1.6 gives index 2, 9 gives 3 and -2 gives 0.
    const int i = v == v ? (int) std::lround (std::clamp (v, 0.0f, (float) (N - 1))) : 0;
    return table[i];
}

// A Q of zero or below would make a section undefined.
double safeQ (float q) noexcept { return std::max (q, 0.01f); }

// Runs the sections in series in array order. Each one finishes the whole block in place before
// the next starts, so the later sections filter what the earlier ones wrote.
void runChain (Biquad* const* stages, int count, float* left, float* right, int n) noexcept
{
    for (int s = 0; s < count; ++s)
        stages[s]->processBlock (left, right, n);
}
} // namespace

//==============================================================================
namespace eq
{
void DelayLine::prepare (int minLength)
{
    // Doubles until the request fits: 960 samples become 1024 with mask 1023. The power of two is
    // required, because indices are wrapped with a bitwise AND instead of a remainder.
    int len = 1;
    while (len < minLength)
        len <<= 1;
    data.assign ((size_t) len, 0.0f);
    mask = len - 1;
    write = 0;
}

// Blends the two stored samples around the fractional position. With write at 10 and d = 2.25,
// newest is 9, a is data[7], b is data[6], and the result is 0.75 a + 0.25 b.
float DelayLine::readBehind (double d) const noexcept
{
    // The limit is mask - 1, not mask, because b lies one sample further back than a. At the limit
    // b is the oldest sample in the line. The mask must be at least 1 for this range to be valid.
    d = std::clamp (d, 0.0, (double) (mask - 1));
    const int i = (int) d;
    const float frac = (float) (d - i);
    // This is -1 when write has just wrapped to 0; the AND with the mask then turns it into the
    // last index.
    const int newest = write - 1;
    const float a = data[(size_t) ((newest - i) & mask)];
    const float b = data[(size_t) ((newest - i - 1) & mask)];
    return a + (b - a) * frac;
}
} // namespace eq

//==============================================================================
void FxParamEQ::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

// Only the signal memory needs clearing, since process sets the coefficients of all five sections
// again at the next block.
void FxParamEQ::reset() noexcept
{
    for (auto* f : { &highPass, &lowShelf, &mid1, &mid2, &highShelf })
        f->clearState();
}

void FxParamEQ::process (float* left, float* right, int n, const float* p, const float*, const float*,
                         const FxContext&)
{
    // HPF at its 20 Hz default is off; the state is kept so raising it again is seamless.
    if (p[7] > 21.0f)
        highPass.set (Biquad::HighPass, sr, p[7], 0.0, 0.707);
    else
        highPass.makeIdentity();
    // The parameters store gain before frequency, while set takes frequency before gain, hence the
    // crossed index pairs.
    lowShelf.set (Biquad::LowShelf, sr, p[1], p[0], 0.7);
    mid1.set (Biquad::Peak, sr, p[3], p[2], 1.0);
    mid2.set (Biquad::Peak, sr, p[5], p[4], 1.0);
    highShelf.set (Biquad::HighShelf, sr, 10000.0, p[6], 0.7);

    Biquad* const chain[] = { &highPass, &lowShelf, &mid1, &mid2, &highShelf };
    runChain (chain, 5, left, right, n);
}

//==============================================================================
void FxConsoleEQ::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

void FxConsoleEQ::reset() noexcept
{
    for (auto* f : { &lowShelf, &mid, &highShelf })
        f->clearState();
}

void FxConsoleEQ::process (float* left, float* right, int n, const float* p, const float*, const float*,
                           const FxContext&)
{
    static const float lf[] = { 35.0f, 60.0f, 110.0f, 220.0f };
    static const float hf[] = { 8000.0f, 12000.0f, 16000.0f };
    // p[1] is a choice, not a frequency: 2 selects 110 Hz from the table.
    lowShelf.set (Biquad::LowShelf, sr, pick (lf, p[1]), p[0], 0.6);
    mid.set (Biquad::Peak, sr, p[3], p[2], safeQ (p[4]));
    highShelf.set (Biquad::HighShelf, sr, pick (hf, p[6]), p[5], 0.6);

    Biquad* const chain[] = { &lowShelf, &mid, &highShelf };
    runChain (chain, 3, left, right, n);

    // p[7] from 0 to 100 gives k from 0 to 2.5, so drive runs from just above 1 to 3.5. At 0 the
    // stage is skipped altogether, because even a drive of 1 would bend the signal.
    const float k = p[7] / 100.0f * 2.5f;
    if (k > 0.0f)
    {
        // Unity slope near zero, bounded by 1 / tanh (1 + k).
        const float drive = 1.0f + k, norm = 1.0f / std::tanh (drive);
        for (auto* x : { left, right })
            for (int i = 0; i < n; ++i)
                x[i] = tanhApprox (x[i] * drive) * norm;
    }
}

//==============================================================================
void FxPassiveEQ::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

void FxPassiveEQ::reset() noexcept
{
    for (auto* f : { &lowBoost, &lowCut, &highBoost, &highCut })
        f->clearState();
}

void FxPassiveEQ::process (float* left, float* right, int n, const float* p, const float*, const float*,
                           const FxContext&)
{
    static const float lf[] = { 20.0f, 30.0f, 60.0f, 100.0f };
    static const float hf[] = { 3000.0f, 4000.0f, 5000.0f, 8000.0f, 10000.0f, 12000.0f, 16000.0f };
    const float f = pick (lf, p[0]);
    // Boost and cut share one frequency choice but sit apart: choice 2 puts the boost at 60 Hz and
    // the cut at 132 Hz. Using both therefore does not simply cancel; it lifts the lows and leaves
    // a dip above them.
    lowBoost.set (Biquad::LowShelf, sr, f, 1.35 * p[1], 0.5);
    // p[2], like p[5] below, is a positive amount of cut, so the sign is turned here.
    lowCut.set (Biquad::LowShelf, sr, 2.2 * f, -p[2], 0.5);
    highBoost.set (Biquad::Peak, sr, pick (hf, p[4]), 1.6 * p[3], 0.7);
    highCut.set (Biquad::HighShelf, sr, 10000.0, -1.6 * p[5], 0.6);

    Biquad* const chain[] = { &lowBoost, &lowCut, &highBoost, &highCut };
    runChain (chain, 4, left, right, n);

    // A touch of even harmonics.
    for (auto* x : { left, right })
        for (int i = 0; i < n; ++i)
            x[i] += 0.02f * x[i] * x[i];
}

//==============================================================================
void FxBassContour::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

void FxBassContour::reset() noexcept
{
    for (auto* f : { &bass, &tighten, &harmLowPass, &harmHighPass })
        f->clearState();
}

void FxBassContour::process (float* left, float* right, int n, const float* p, const float*, const float*,
                             const FxContext&)
{
    tighten.set (Biquad::HighPass, sr, p[3], 0.0, 0.8);
    bass.set (Biquad::LowShelf, sr, p[0], p[1], 0.8);
    // The pair straddles the chosen bass frequency. At p[0] = 80 the low-pass sits at 96 Hz and
    // lets the fundamental into the saturator, and the high-pass at 128 Hz then weakens it in the
    // result.
    harmLowPass.set (Biquad::LowPass, sr, 1.2 * p[0], 0.0, 0.707);
    harmHighPass.set (Biquad::HighPass, sr, 1.6 * p[0], 0.0, 0.707);

    Biquad* const chain[] = { &tighten, &bass };
    runChain (chain, 2, left, right, n);

    if (p[2] > 0.0f)
    {
        // Saturated bass band, high-passed so that only its overtones are added: audible on
        // small speakers that cannot play the fundamental.
        const float amount = p[2] / 100.0f * 0.35f;
        for (int i = 0; i < n; ++i)
        {
            // Reads the block after runChain has changed it, so the overtones follow the boosted
            // bass. One mono signal feeds both channels, hence filter channel 0 only.
            const float m = harmLowPass.process ((left[i] + right[i]) * 0.5f, 0);
            const float h = harmHighPass.process (tanhApprox (6.0f * m), 0);
            left[i] += h * amount;
            right[i] += h * amount;
        }
    }
}

//==============================================================================
void FxTape::prepare (double sampleRate, int)
{
    sr = sampleRate;
    bump.clearState();
    tone.clearState();
    // 20 ms is ample: the longest delay process asks for is 4 + 1.2 + 0.25 = 5.45 ms.
    for (auto& line : lines)
        line.prepare ((int) (0.02 * sr));
    wowPhase = flutterPhase = 0.0f;
}

void FxTape::reset() noexcept
{
    // Wow and flutter run on: the input never reaches them.
    bump.clearState();
    tone.clearState();
    for (auto& line : lines)
        line.clear();
}

void FxTape::process (float* left, float* right, int n, const float* p, const float*, const float*,
                      const FxContext&)
{
    if (lines[0].data.empty())
        return; // not prepared

    bump.set (Biquad::Peak, sr, 90.0, p[1], 1.0);
    tone.set (Biquad::LowPass, sr, p[2], 0.0, 0.6);
    // k runs from 1 to 5. Dividing by tanh (k) brings an input of 1 back to about 1 at any drive.
    const float k = p[0] / 100.0f * 4.0f + 1.0f;
    const float norm = 1.0f / std::tanh (k);
    const float wowStep = (float) (0.6 / sr), flutterStep = (float) (7.0 / sr);
    // At full depth the delay swings between 2.55 and 5.45 ms, so it stays positive and inside the
    // line.
    const double depth = p[3] / 100.0;
    const float mix = p[4] / 100.0f;
    float* chans[2] = { left, right };

    for (int i = 0; i < n; ++i)
    {
        // Phases count cycles, not radians. Wrapping at 1 keeps them small, so the tiny step is
        // not lost to float rounding over a long run.
        wowPhase += wowStep;
        if (wowPhase > 1.0f)
            wowPhase -= 1.0f;
        flutterPhase += flutterStep;
        if (flutterPhase > 1.0f)
            flutterPhase -= 1.0f;
        // 4 ms plus up to 1.2 ms of 0.6 Hz wow and 0.25 ms of 7 Hz flutter.
        const double d = (depth * (1.2 * std::sin (kTwoPi * wowPhase) + 0.25 * std::sin (kTwoPi * flutterPhase)) + 4.0)
                         * 0.001 * sr;
        // Both channels read at the same d, so the pitch wobble does not shift the stereo image.
        for (int c = 0; c < 2; ++c)
        {
            const float x = chans[c][i];
            // The small squared term treats positive and negative halves differently, which adds
            // even harmonics to the odd ones from the curve.
            float s = tanhApprox ((x + 0.05f * x * x) * k) * norm;
            s = tone.process (bump.process (s, c), c);
            // Push before read: readBehind counts back from the sample pushed last.
            lines[c].push (s);
            chans[c][i] = x * (1.0f - mix) + lines[c].readBehind (d) * mix;
        }
    }
}

// The centre of the modulated 4 ms delay.
int FxTape::latency() const { return (int) (sr * 0.004); }

//==============================================================================
void FxWarmer::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

void FxWarmer::reset() noexcept
{
    tone.clearState();
}

void FxWarmer::process (float* left, float* right, int n, const float* p, const float*, const float*,
                        const FxContext&)
{
    tone.set (Biquad::HighShelf, sr, 3000.0, p[2], 0.5);
    const float k = p[0] / 100.0f * 5.0f + 1.0f;
    const float norm = 1.0f / std::tanh (k);
    // The squared term before the curve makes it asymmetric: even harmonics.
    const float e = p[1] / 100.0f * 0.3f;
    const float mix = p[3] / 100.0f;
    float* chans[2] = { left, right };
    // The channels can run one after the other because the filter is told which channel's state to
    // use.
    for (int c = 0; c < 2; ++c)
    {
        float* x = chans[c];
        for (int i = 0; i < n; ++i)
        {
            const float in = x[i];
            const float y = tone.process (tanhApprox ((in + e * in * in) * k) * norm, c);
            x[i] = in * (1.0f - mix) + y * mix;
        }
    }
}

//==============================================================================
void FxWidener::prepare (double sampleRate, int)
{
    sr = sampleRate;
    side1.clearState();
    side2.clearState();
    line.prepare ((int) (0.03 * sr));
}

void FxWidener::reset() noexcept
{
    side1.clearState();
    side2.clearState();
    line.clear();
}

void FxWidener::process (float* left, float* right, int n, const float* p, const float*, const float*,
                         const FxContext&)
{
    if (line.data.empty())
        return; // not prepared

    side1.set (Biquad::HighPass, sr, p[1], 0.0, 0.707);
    side2.set (Biquad::HighPass, sr, p[1], 0.0, 0.707);
    // 100 keeps the width, 0 gives mono and 200 doubles the side signal.
    const float w = p[0] / 100.0f;
    const double d = sr * p[2] * 0.001;
    // Less than half a sample counts as no delay: at 48 kHz, 0.01 ms is 0.48 samples and stays
    // off.
    const bool haas = d > 0.5;

    for (int i = 0; i < n; ++i)
    {
        // Mid and side rebuild the input: left 0.8 and right 0.2 give m = 0.5 and s = 0.3, and m +
        // s and m - s return them when the side is unchanged.
        const float m = (left[i] + right[i]) * 0.5f;
        // The side below BASS MONO is removed (24 dB per octave): the bass stays mono.
        const float s = side2.process (side1.process ((left[i] - right[i]) * 0.5f, 0), 0) * w;
        left[i] = m + s;
        if (haas)
        {
            line.push (m - s);
            // Equal halves of the direct and the delayed right signal, so their sum cannot exceed
            // the peak of m - s.
            right[i] = 0.5f * line.readBehind (d) + 0.5f * (m - s);
        }
        else
        {
            right[i] = m - s;
        }
    }
}

} // namespace vx
