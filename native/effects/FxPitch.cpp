/*
 * Processes voice audio in place, one block at a time, through six independent effects. Three of
 * them run each channel through its own PitchShifter at a ratio of 2^(semitones / 12). The
 * corrector finds those semitones itself by analysing a decimated mono copy of its input, while
 * the voice changer and transposer take them from parameters. Parameters are read once at the
 * start of a block and hold for all its samples. Call prepare before process, since it fixes the
 * sample rate and sets up lines and filters; reset then clears the audio history without needing
 * the rate again.
 */
#include "effects/FxPitch.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{

inline int nearest (double x) noexcept { return (int) std::lround (x); } // halves away from zero

// The floor of 64 samples matters only at very low rates, as 30 ms at 48 kHz is already 1440.
inline int shifterWindow (double sr, double ms) { return std::max (64, (int) (sr * ms * 0.001)); }
} // namespace

//==============================================================================
FxPitchCorr::FxPitchCorr()
{
    shiftL.window = shiftR.window = 2048;
}

void FxPitchCorr::prepare (double sampleRate, int)
{
    sr = sampleRate;
    // Whole-number decimation towards 16 kHz: 48 kHz gives 3 and exactly 16 kHz, 44.1 kHz rounds
    // 2.76 to 3 and gives 14.7 kHz. Below 24 kHz every sample is analysed, and the clamp to 1 also
    // keeps a quotient that rounds to 0 from dividing the next line by zero.
    decimation = nearest (sr / 16000.0);
    if (decimation < 2)
        decimation = 1;
    analysisRate = sr / decimation;
    ringWrite = decimationCount = hopCount = 0;
    decimationSum = 0.0f;
    ring.fill (0.0f);
    const int lineLen = (int) (0.2 * sr);
    shiftL.prepare (lineLen, shifterWindow (sr, 30.0));
    shiftR.prepare (lineLen, shifterWindow (sr, 30.0));
    currentCorrection = targetCorrection = 0.0f;
}

void FxPitchCorr::reset() noexcept
{
    ringWrite = decimationCount = hopCount = 0;
    decimationSum = 0.0f;
    ring.fill (0.0f);
    shiftL.reset();
    shiftR.reset();
    // analyse() retunes the windows to the voice, so they have to be put back to the 30 ms that
    // prepare starts with.
    shiftL.window = shiftR.window = shifterWindow (sr, 30.0);
    currentCorrection = targetCorrection = 0.0f;
}

int FxPitchCorr::targetNote (double midiNote, int key, int scale) noexcept
{
    if (scale <= 0)
        return nearest (midiNote);

    static constexpr int major[7] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr int minor[7] = { 0, 2, 3, 5, 7, 8, 10 };
    const int* degrees = scale == 1 ? major : minor;
    // Candidates are built from the C at or below the note. The neighbouring octaves are needed
    // near its edges: 59.8 in key 0 major has base 48, whose nearest degree is 59 (0.8 away), but
    // the octave above offers 60 (0.2 away), which wins.
    const int base = 12 * (int) std::floor (midiNote / 12.0);
    int best = nearest (midiNote);
    double bestDist = 1.0e9;
    for (int octave = -12; octave <= 12; octave += 12)
        for (int k = 0; k < 7; ++k)
        {
            const int candidate = base + posMod (key + degrees[k], 12) + octave;
            const double dist = std::abs (candidate - midiNote);
            if (dist < bestDist)
            {
                bestDist = dist;
                best = candidate;
            }
        }
    return best;
}

// Estimates the pitch of the last 1024 decimated samples with a normalised difference function in
// the style of YIN, then sets the target correction and the shifter windows. Any early exit goes
// through noPitch, which leaves the windows as they are.
void FxPitchCorr::analyse (int key, int scale, float amount) noexcept
{
    // Held through eight missed analyses (about 64 ms), then released.
    auto noPitch = [this] (bool forgetFrequency)
    {
        if (forgetFrequency)
            detectedFreq = 0.0f;
        // Tested before the increment, so misses one to eight hold the old target and the ninth in
        // a row releases it. The cap below keeps the count from overflowing during long silences.
        if (missCount >= 8)
            targetCorrection = 0.0f;
        missCount = std::min (missCount + 1, 1 << 20);
    };

    // ringWrite is the next slot to be overwritten and so holds the oldest sample; the copy puts
    // the frame in time order.
    for (int k = 0; k < 1024; ++k)
        frame[(size_t) k] = ring[(size_t) ((ringWrite + k) & 1023)];

    // Level gate on the newest half of the frame: an RMS below 0.003 (about -50 dB) counts as no
    // pitch.
    double e = 0.0;
    for (int k = 512; k < 1024; ++k)
        e += (double) frame[(size_t) k] * frame[(size_t) k];
    if (std::sqrt (e / 512.0) < 0.003)
        return noPitch (true);

    // Lags run up to the period of 70 Hz. At 16 kHz T = Tm = 229, tauMin = 14, start = 282 and
    // terms = 283, so the highest index read is 564 + 229 = 793, inside the frame. The cap of 511
    // is the last index of diff, and tauMin of at least 2 keeps tau - 1 valid later.
    const int T = (int) std::ceil (analysisRate / 70.0);
    const int Tm = std::min (T, 511);
    int tauMin = (int) (analysisRate / 1100.0);
    if (tauMin < 3)
        tauMin = 2;
    const int start = std::max (0, 511 - T);
    const int terms = 512 - Tm;

    diff[0] = 1.0f;
    double running = 0.0;
    for (int tau = 1; tau <= Tm; ++tau)
    {
        double d = 0.0;
        for (int i = start; i < start + terms; ++i)
        {
            const double x = (double) frame[(size_t) i] - frame[(size_t) (i + tau)];
            d += x * x;
        }
        running += d;
        // Each difference is divided by the mean of all differences up to that lag, so short lags
        // start near 1 instead of near 0 and cannot pass for a period. A constant frame has a
        // running sum of 0 and gets 1, meaning no match.
        diff[(size_t) tau] = running > 0.0 ? (float) (d * tau / running) : 1.0f;
    }

    // The first dip under 0.15 is taken, not the deepest one, because multiples of the period
    // match as well and would report a note an octave or more too low. The walk that follows goes
    // down to the bottom of that dip, stopping at Tm - 1 so that tau + 1 stays within the computed
    // lags.
    int tau = -1;
    for (int t = tauMin; t < Tm; ++t)
        if (diff[(size_t) t] < 0.15f)
        {
            tau = t;
            break;
        }
    if (tau < 0)
        return noPitch (true);
    while (tau + 1 < Tm && diff[(size_t) (tau + 1)] < diff[(size_t) tau])
        ++tau;

    // A parabola through three points gives a fractional lag. With a = 0.12, b = 0.05, c = 0.08
    // the offset is 0.5 * 0.04 / 0.1 = 0.2, so tau = 80 at 16 kHz becomes 16000 / 80.2 = 199.5 Hz.
    const float a = diff[(size_t) (tau - 1)], b = diff[(size_t) tau], c = diff[(size_t) (tau + 1)];
    const float den = a + c - 2.0f * b;
    const float offset = den != 0.0f ? 0.5f * (a - c) / den : 0.0f;
    const float f = (float) (analysisRate / (tau + offset));
    detectedFreq = f;
    // Written as a negation so that NaN is rejected too. The frequency just stored stays readable,
    // as this miss does not forget it.
    if (! (f > 60.0f && f < 1200.0f))
        return noPitch (false);

    // 452 Hz is J = 69.47; in chromatic mode the target is 69, so the full correction is -0.47
    // semitones and an amount of 0.5 halves it.
    const double J = 69.0 + 12.0 * std::log2 (f / 440.0);
    targetCorrection = (float) ((targetNote (J, key, scale) - J) * amount);
    missCount = 0;

    // A window of whole periods keeps the splice of the two taps in phase with the voice.
    const double period = sr / f;
    // k is the number of periods nearest to 12.5 ms, at least one, and M spans twice that, so half
    // a window is whole periods as well. 240 Hz at 48 kHz: period 200, k = 600 / 200 = 3, M =
    // 1200.
    const int k = std::max (1, nearest (sr * 0.025 * 0.5 / period));
    int M = nearest (2.0 * k * period);
    M = M < 64 ? 64 : std::min (M, (int) (0.09 * sr));
    for (PitchShifter* s : { &shiftL, &shiftR })
        if (std::abs (s->window - M) > 0.02 * s->window)
            s->window = M;
}

void FxPitchCorr::process (float* left, float* right, int n, const float* p, const float*, const float*,
                           const FxContext&)
{
    const int key = nearest (p[0]);
    const int scale = nearest (p[1]);
    const float amount = p[3] / 100.0f;
    // One-pole coefficient for a glide time in milliseconds: 20 ms at 48 kHz gives 1 -
    // exp(-1/960), about 0.001 per sample. Up to 0.5 ms the correction jumps straight to its
    // target.
    const float c = p[2] <= 0.5f ? 1.0f : 1.0f - std::exp (-1.0f / ((float) sr * p[2] * 0.001f));

    for (int i = 0; i < n; ++i)
    {
        // Averages each group of input samples into one ring entry. Sum and counters live in
        // members, so groups and hops continue across block boundaries whatever n is.
        decimationSum += (left[i] + right[i]) * 0.5f;
        if (++decimationCount >= decimation)
        {
            ring[(size_t) ringWrite] = decimationSum / (float) decimationCount;
            ringWrite = (ringWrite + 1) & 1023;
            decimationSum = 0.0f;
            decimationCount = 0;
            if (++hopCount >= hopLength)
            {
                hopCount = 0;
                analyse (key, scale, amount);
            }
        }

        // The glide runs in semitones and is converted to a ratio afterwards, so its speed is the
        // same up and down in pitch.
        currentCorrection += (targetCorrection - currentCorrection) * c;
        const float ratio = std::exp2 (currentCorrection / 12.0f);
        left[i] = shiftL.process (left[i], ratio);
        right[i] = shiftR.process (right[i], ratio);
    }
    setReadout (currentCorrection);
}

//==============================================================================
void FxVoiceChanger::prepare (double sampleRate, int)
{
    sr = sampleRate;
    const int lineLen = (int) (0.2 * sr);
    shiftL.prepare (lineLen, shifterWindow (sr, 35.0));
    shiftR.prepare (lineLen, shifterWindow (sr, 35.0));
    presence.clearState();
    body.clearState();
    formant.clearState();
    robotPhase = 0.0f;
}

void FxVoiceChanger::reset() noexcept
{
    // The robot oscillator runs on: the input never reaches it.
    shiftL.reset();
    shiftR.reset();
    presence.clearState();
    body.clearState();
    formant.clearState();
}

void FxVoiceChanger::process (float* left, float* right, int n, const float* p, const float*, const float*,
                              const FxContext&)
{
    const float ratio = std::exp2 (p[0] / 12.0f);
    // p[1] tilts the spectrum: +5 gives +4.5 dB above 2200 Hz, -3 dB below 350 Hz and a 1.5 dB
    // peak near 1335 Hz. A negative value reverses the shelves and lowers the peak's centre, but
    // the peak remains a boost because of the abs.
    presence.set (Biquad::HighShelf, sr, 2200.0, 0.9 * p[1], 0.707);
    body.set (Biquad::LowShelf, sr, 350.0, -0.6 * p[1], 0.707);
    formant.set (Biquad::Peak, sr, std::clamp (1000.0 * std::exp2 (p[1] / 12.0), 300.0, 4000.0),
                 std::abs (p[1]) * 0.3, 1.2);
    const float robot = p[2] / 100.0f;
    const float robotInc = 110.0f / (float) sr;
    const float mix = p[3] / 100.0f;

    for (int i = 0; i < n; ++i)
    {
        float l = shiftL.process (left[i], ratio);
        float r = shiftR.process (right[i], ratio);
        l = formant.process (body.process (presence.process (l, 0), 0), 0);
        r = formant.process (body.process (presence.process (r, 1), 1), 1);
        if (robot > 0.0f)
        {
            robotPhase += robotInc;
            robotPhase -= std::floor (robotPhase);
            // Blends a 110 Hz ring modulation with a constant gain. At 50 % the factor swings
            // around 0.5 by about 0.7; at 100 % the constant part is gone. Both channels share the
            // phase, which stands still while the control is at 0.
            const float ring = sinCycleApprox (robotPhase) * robot * 1.4f + (1.0f - robot);
            l *= ring;
            r *= ring;
        }
        left[i] = left[i] * (1.0f - mix) + l * mix;
        right[i] = right[i] * (1.0f - mix) + r * mix;
    }
}

//==============================================================================
void FxTransposer::prepare (double sampleRate, int)
{
    sr = sampleRate;
    const int lineLen = (int) (0.2 * sr);
    shiftL.prepare (lineLen, shifterWindow (sr, 45.0));
    shiftR.prepare (lineLen, shifterWindow (sr, 45.0));
}

void FxTransposer::reset() noexcept
{
    shiftL.reset();
    shiftR.reset();
}

void FxTransposer::process (float* left, float* right, int n, const float* p, const float*, const float*,
                            const FxContext& ctx)
{
    // Semitones, cents and the context's transpose add up before the clamp: 3 + 25 cents - 2 is
    // 1.25, a ratio of about 1.075.
    const float shift = std::clamp (p[0] + p[1] / 100.0f + (float) ctx.transpose, -24.0f, 24.0f);
    if (std::abs (shift) < 0.001f)
    {
        // Neutral: audio untouched, but the lines keep the current input so that a shift that
        // returns plays what is being sung now, not audio from before the pause.
        shiftL.writeBlock (left, n);
        shiftR.writeBlock (right, n);
        return;
    }

    const float ratio = std::exp2 (shift / 12.0f);
    const float mix = p[2] / 100.0f;
    // Fixed stack buffers handle any n without allocating, in pieces (600 becomes 256, 256 and
    // 88). The shifted signal needs its own buffers because l and r still hold the dry input for
    // the mix.
    constexpr int kChunk = 256;
    float shiftedL[kChunk], shiftedR[kChunk];
    for (int start = 0; start < n; start += kChunk)
    {
        const int m = std::min (kChunk, n - start);
        float* l = left + start;
        float* r = right + start;
        if (! shiftPair (shiftL, shiftR, l, r, shiftedL, shiftedR, m, ratio))
            for (int i = 0; i < m; ++i)
            {
                shiftedL[i] = shiftL.process (l[i], ratio);
                shiftedR[i] = shiftR.process (r[i], ratio);
            }
        for (int i = 0; i < m; ++i)
        {
            l[i] = l[i] * (1.0f - mix) + shiftedL[i] * mix;
            r[i] = r[i] * (1.0f - mix) + shiftedR[i] * mix;
        }
    }
    setReadout (shift);
}

//==============================================================================
void FxMegaphone::prepare (double sampleRate, int)
{
    sr = sampleRate;
    reset();
}

void FxMegaphone::reset() noexcept
{
    highPass.clearState();
    lowPass.clearState();
    tone.clearState();
}

void FxMegaphone::process (float* left, float* right, int n, const float* p, const float*, const float*,
                           const FxContext&)
{
    highPass.set (Biquad::HighPass, sr, 600.0, 0.0, 1.0);
    lowPass.set (Biquad::LowPass, sr, 3800.0, 0.0, 1.0);
    tone.set (Biquad::Peak, sr, p[1], 9.0, 2.0);
    // Drive of 0 to 100 % maps to k = 1 to 13, so tanh(k) below is never 0. Dividing by it keeps a
    // full-scale m at about 0.5 whatever the drive; mix is already part of scale, which is why y
    // is added as it is.
    const float k = p[0] / 100.0f * 12.0f + 1.0f;
    const float mix = p[2] / 100.0f;
    const float scale = 0.5f * mix / std::tanh (k);

    for (int i = 0; i < n; ++i)
    {
        const float m = tone.process (lowPass.process (highPass.process ((left[i] + right[i]) * 0.5f, 0), 0), 0);
        const float y = tanhApprox (k * m) * scale;
        left[i] = left[i] * (1.0f - mix) + y;
        right[i] = right[i] * (1.0f - mix) + y;
    }
}

//==============================================================================
void FxBitcrusher::prepare (double, int)
{
    reset();
}

void FxBitcrusher::reset() noexcept
{
    counter = 0;
    heldL = heldR = 0.0f;
}

void FxBitcrusher::process (float* left, float* right, int n, const float* p, const float*, const float*,
                            const FxContext&)
{
    // Steps per unit of amplitude: 8 bits give q = 128, so 0.3 becomes 38 / 128 = 0.297.
    const float q = std::exp2 (p[0] - 1.0f);
    int hold = nearest (p[1]);
    if (hold < 2)
        hold = 1;
    const float mix = p[2] / 100.0f;

    for (int i = 0; i < n; ++i)
    {
        // The >= matters when hold is lowered while the counter is already past it: the next
        // sample is then captured at once. After a reset with hold = 4, three samples use the
        // zeroed held values before the first capture.
        if (++counter >= hold)
        {
            counter = 0;
            heldL = std::round (left[i] * q) / q;
            heldR = std::round (right[i] * q) / q;
        }
        left[i] = left[i] * (1.0f - mix) + heldL * mix;
        right[i] = right[i] * (1.0f - mix) + heldR * mix;
    }
}

//==============================================================================
void FxHarmonizer::prepare (double sampleRate, int)
{
    harmonizer.prepare (sampleRate);
    cacheKey = -1;
}

void FxHarmonizer::reset() noexcept
{
    // The voices' configuration stays, so the cache key stays valid.
    harmonizer.reset();
}

void FxHarmonizer::process (float* left, float* right, int n, const float* p, const float*, const float*,
                            const FxContext&)
{
    const int key = std::clamp (nearest (p[0]), 0, 11);
    const bool minor = nearest (p[1]) == 1;
    const int i1 = std::clamp (nearest (p[2]), 0, kNumIntervals - 1);
    const int i2 = std::clamp (nearest (p[3]), 0, kNumIntervals - 1);
    // The four settings are folded into one code so that the voices are configured again only when
    // one of them changes, not in every block.
    const int code = Harmonizer::settingsKey (key, minor, i1, i2);
    if (code != cacheKey)
    {
        cacheKey = code;
        harmonizer.configure (key, minor, i1, i2);
    }

    const float humanize = p[4] / 100.0f;
    const float mix = p[5] / 100.0f;
    for (int i = 0; i < n; ++i)
    {
        float hl, hr;
        harmonizer.process ((left[i] + right[i]) * 0.5f, hl, hr, humanize);
        // The harmonies are added on top of the dry signal, which keeps its full level at any mix.
        left[i] += hl * mix;
        right[i] += hr * mix;
    }
    const float f = harmonizer.detectedFreq;
    // Reads out the sung note as a fractional MIDI number, 220 Hz being 57, or 0 when no pitch is
    // detected.
    setReadout (f > 0.0f ? 69.0f + 12.0f * std::log2 (f / 440.0f) : 0.0f);
}

} // namespace vx
