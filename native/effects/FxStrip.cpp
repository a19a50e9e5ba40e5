#include "effects/FxStrip.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

namespace vx
{

namespace
{
constexpr double kTwoPi = 6.283185307179586476925;

inline float coefFor (float seconds, double sampleRate) noexcept
{
    return smoothCoef (seconds, (float) sampleRate);
}

inline float peakOf (float a, float b) noexcept { return std::max (std::abs (a), std::abs (b)); }
} // namespace

//==============================================================================
void FxChannelStrip::prepare (double sampleRate, int)
{
    sr = compRate = essRate = sampleRate;
    gate.sampleRate = sampleRate;
    gate.clearState(); // open state and hold survive a prepare
    clearStages();
}

void FxChannelStrip::reset() noexcept
{
    gate.reset(); // after bad audio the gate comes fully to rest
    clearStages();
}

void FxChannelStrip::clearStages() noexcept
{
    compEnvDb = -120.0f;
    compGainDb = 0.0f;
    essLowL = essLowR = 0.0f;
    essEnvelope = 0.0f;
    highPass.clearState();
    body.clearState();
    presence.clearState();
}

void FxChannelStrip::process (float* left, float* right, int n, const float* p,
                              const float*, const float*, const FxContext&)
{
    highPass.set (Biquad::HighPass, sr, p[0], 0.0, 0.707);
    body.set (Biquad::LowShelf, sr, 150.0, p[4], 0.7);
    presence.set (Biquad::Peak, sr, 4000.0, p[5], 0.8);
    const float output = dbToGain (p[7]);
    compBlockMinDb = 0.0f;

    // -90 (the control's bottom) switches the gate off, 0 (the top) the de-esser.
    const bool gateOn = p[1] > -89.0f;
    const bool essOn = p[6] < 0.0f;

    const float compUp = coefFor (0.008f, compRate), compDown = coefFor (0.120f, compRate);
    const float essC = (float) std::exp (-kTwoPi * 6500.0 / essRate);
    const float essUp = coefFor (0.0005f, essRate), essDown = coefFor (0.060f, essRate);

    for (int i = 0; i < n; ++i)
    {
        float l = highPass.process (left[i], 0);
        float r = highPass.process (right[i], 1);

        if (gateOn)
            gate.process (&l, &r, p[1], 30.0f, 2.0f, 80.0f, 150.0f);

        const float level = toDb (peakOf (l, r));
        compEnvDb = smoothToward (compEnvDb, level, level > compEnvDb ? compUp : compDown);
        compGainDb = softKneeGain (compEnvDb, p[2], 6.0f, p[3]);
        compBlockMinDb = std::min (compBlockMinDb, compGainDb);
        const float g = dbToGain (compGainDb); // no makeup: OUTPUT serves
        l *= g;
        r *= g;

        l = presence.process (body.process (l, 0), 0);
        r = presence.process (body.process (r, 1), 1);

        if (essOn)
        {
            essLowL = l * (1.0f - essC) + essLowL * essC;
            essLowR = r * (1.0f - essC) + essLowR * essC;
            const float highL = l - essLowL, highR = r - essLowR;
            const float detector = peakOf (highL, highR);
            essEnvelope = smoothToward (essEnvelope, detector, detector > essEnvelope ? essUp : essDown);
            const float red = std::max (0.0f, std::min ((toDb (essEnvelope) - p[6]) * 0.75f, 10.0f));
            if (red > 0.0f)
            {
                const float eg = redToGain (red);
                l = highL * eg + essLowL;
                r = highR * eg + essLowR;
            }
        }

        left[i] = l * output;
        right[i] = r * output;
    }
    setReadout (compBlockMinDb);
}

//==============================================================================
FxMasterBus::FxMasterBus()
{
    // Usable before the first prepare, at the 48 kHz look-ahead.
    buildForRate();
}

void FxMasterBus::buildForRate()
{
    delayL.assign ((size_t) lookahead, 0.0f);
    delayR.assign ((size_t) lookahead, 0.0f);
    wantedGain.prepare (lookahead);
    ringPos = 0;
    limGain = 1.0f;
    limFallCoef = std::exp (-1.0f / ((float) lookahead * 0.3f));
    compUp = coefFor (0.030f, compRate);
    compDown = coefFor (0.200f, compRate);
    limRiseCoef = coefFor (0.08f, sr);
}

void FxMasterBus::prepare (double sampleRate, int)
{
    sr = compRate = sampleRate;
    compEnvDb = -120.0f;
    compGainDb = 0.0f;

    // 1.5 ms of look-ahead, but never fewer than 8 samples.
    const auto wanted = (int) std::lround (sampleRate * 0.0015);
    lookahead = wanted < 9 ? 8 : wanted;
    buildForRate();

    lowShelf.clearState();
    highShelf.clearState();
    sideHighPass.clearState();
}

// The master bus block-wise in chunks of kBusChunk samples, in one kernel. The level detector's
// log, the gain computer with the gain's exp, the width and the output stage run as vector
// passes; what is left are three recursions one after the other (compressor envelope, side
// high-pass, limiter gain), each waiting on its own previous sample. They run as a pipeline,
// each a chunk behind the one before it, in one loop: the processor then works on all three at
// once. What costs nothing is skipped: shelves at 0 dB, the gain's exp below the knee, and the
// limiter's recursion while its gain rests.
namespace
{
constexpr int kBusChunk = 32;

// Inlined into the kernel that calls it, so that it is compiled for that kernel's clone (a
// function or lambda left out of line runs the baseline code).
#define VX_INLINE [[gnu::always_inline]] inline
#define VX_LAMBDA_INLINE __attribute__ ((always_inline))

VX_INLINE void peakLevelsDb (const float* l, const float* r, float* out, int m) noexcept
{
    for (int i = 0; i < m; ++i)
        out[i] = toDbFast (peakOf (l[i], r[i]));
}

// The glue compressor's gain change from the envelope (in place), applied with the makeup;
// `side` gets the half difference of the result. Returns the lowest gain change.
VX_INLINE float applyGlueGain (float* l, float* r, float* side, float* envToGain, int m, float threshold,
                               float ratio, float makeup) noexcept
{
    // Below the knee the gain change is 0 and its gain exactly 1, which leaves the makeup; a NaN
    // envelope takes the full form.
    int below = 1;
    for (int i = 0; i < m; ++i)
        below &= 2.0f * (envToGain[i] - threshold) < -6.0f ? 1 : 0;
    if (below != 0)
    {
        for (int i = 0; i < m; ++i)
        {
            l[i] *= makeup;
            r[i] *= makeup;
            side[i] = (l[i] - r[i]) * 0.5f;
        }
        return 0.0f;
    }
    for (int i = 0; i < m; ++i)
    {
        envToGain[i] = softKneeGainFast (envToGain[i], threshold, 6.0f, ratio);
        const float g = dbToGainFast (envToGain[i]) * makeup;
        l[i] *= g;
        r[i] *= g;
        side[i] = (l[i] - r[i]) * 0.5f;
    }
    // Eight partial minima, so the loop runs as one vector (a minimum rounds nothing).
    float lanes[8] = {};
    int i = 0;
    for (; i + 8 <= m; i += 8)
        for (int k = 0; k < 8; ++k)
            lanes[k] = std::min (lanes[k], envToGain[i + k]);
    float lowest = *std::min_element (lanes, lanes + 8);
    for (; i < m; ++i)
        lowest = std::min (lowest, envToGain[i]);
    return lowest;
}

// Mid plus and minus the scaled side, and the gain each sample wants to stay under the ceiling.
// Returns whether any sample wants less than 1.
VX_INLINE bool widenAndDemand (float* l, float* r, const float* side, float* wanted, int m, float width,
                               float ceiling) noexcept
{
    int over = 0;
    for (int i = 0; i < m; ++i)
    {
        const float mid = (l[i] + r[i]) * 0.5f;
        l[i] = mid + width * side[i];
        r[i] = mid - width * side[i];
        const float peak = peakOf (l[i], r[i]);
        const float demand = ceiling / peak;
        wanted[i] = peak > ceiling ? demand : 1.0f;
        over |= wanted[i] != 1.0f ? 1 : 0;
    }
    return over != 0;
}

// Each of the n samples of l and r in turn swapped with its ring's entry at `pos`, which then
// advances, and the sample that comes out `length` samples late takes the limiter's gain and
// the ceiling's clamp.
VX_INLINE void delayAndLimit (float* VX_RESTRICT ringL, float* VX_RESTRICT ringR, int length, int& pos,
                              float* VX_RESTRICT l, float* VX_RESTRICT r, const float* VX_RESTRICT gain, int n,
                              float ceiling) noexcept
{
    while (n > 0)
    {
        const int piece = std::min (n, length - pos);
        float* atL = ringL + pos;
        float* atR = ringR + pos;
        for (int i = 0; i < piece; ++i)
        {
            const float olderL = atL[i], olderR = atR[i];
            atL[i] = l[i];
            atR[i] = r[i];
            l[i] = std::clamp (olderL * gain[i], -ceiling, ceiling);
            r[i] = std::clamp (olderR * gain[i], -ceiling, ceiling);
        }
        l += piece;
        r += piece;
        gain += piece;
        n -= piece;
        pos = pos + piece < length ? pos + piece : 0;
    }
}

// The three recursions with their state in locals, and the chunks each works on in a round.
struct BusRecursions
{
    float env, up, down;          // compressor envelope (dB) and its coefficients
    double b0, b1, b2, a1, a2, z1, z2; // side high-pass, with Biquad's coefficients and state
    float gain, fall, rise;       // limiter
    SlidingMinimum* lowest;

    float* envelopeIn; // levels in, envelope out
    float* sideIn;     // side in, high-passed side out
    float* wantedIn;   // gain wanted in, limiter gain out

    VX_INLINE void envelopeStep (int i) noexcept
    {
        const float level = envelopeIn[i];
        env = smoothToward (env, level, level > env ? up : down);
        envelopeIn[i] = env;
    }
    VX_INLINE void highPassStep (int i) noexcept
    {
        const double x = sideIn[i];
        const double y = b0 * x + z1;
        // b1 x + z2 does not wait on y: the recursion's chain is one multiply and two adds.
        z1 = (b1 * x + z2) - a1 * y;
        z2 = b2 * x - a2 * y;
        sideIn[i] = (float) y;
    }
    VX_INLINE void limiterStep (int i) noexcept
    {
        const float target = lowest->push (wantedIn[i]);
        gain = (gain - target) * (target < gain ? fall : rise) + target;
        wantedIn[i] = gain;
    }
    // The limiter while no sample in its window wants less than 1: the target is 1, which lies
    // at or above the gain, so the gain rises.
    VX_INLINE void quietLimiterStep (int i) noexcept
    {
        gain = (gain - 1.0f) * rise + 1.0f;
        wantedIn[i] = gain;
    }

    enum Limiter { kNoLimiter, kLimiter, kQuietLimiter };

    template <bool E, bool H, Limiter L>
    VX_INLINE void run (int from, int to) noexcept
    {
        // On a copy, whose state stays in registers: the stores through the chunk pointers
        // could otherwise overwrite this object's fields, as far as the compiler can tell.
        BusRecursions r = *this;
        for (int i = from; i < to; ++i)
        {
            if constexpr (E) r.envelopeStep (i);
            if constexpr (H) r.highPassStep (i);
            if constexpr (L == kLimiter) r.limiterStep (i);
            if constexpr (L == kQuietLimiter) r.quietLimiterStep (i);
        }
        *this = r;
    }
    template <bool E, bool H>
    VX_INLINE void run (Limiter l, int from, int to) noexcept
    {
        if (l == kLimiter)
            run<E, H, kLimiter> (from, to);
        else if (l == kQuietLimiter)
            run<E, H, kQuietLimiter> (from, to);
        else
            run<E, H, kNoLimiter> (from, to);
    }
    VX_INLINE void run (bool e, bool h, Limiter l, int from, int to) noexcept
    {
        // Behind an envelope stage runs a high-pass stage, except in the first round.
        if (e && h)
            run<true, true> (l, from, to);
        else if (e)
            run<true, false, kNoLimiter> (from, to);
        else if (h)
            run<false, true> (l, from, to);
        else
            run<false, false> (l, from, to);
    }
};

// A round's recursions: the stages' chunks have lengths me <= mh <= ml.
VX_INLINE void runRecursions (BusRecursions& s, bool e, bool h, BusRecursions::Limiter l, int me, int mh,
                              int ml) noexcept
{
    s.run (e, h, l, 0, me);
    s.run (false, h, l, me, mh);
    s.run (false, false, l, mh, ml);
}
// The side high-pass four samples a step, for the round in which it runs alone: its outputs and
// its state after the four as sums of the four inputs and the state before, each times a column
// of responses, in double precision as the per-sample form runs. The state keeps the per-sample
// form's meaning, so that a tail shorter than four runs sample by sample.
VX_INLINE void highPassFourAStep (const SideHighPass4& f, double& z1, double& z2, float* x, int m) noexcept
{
    typedef double Lanes __attribute__ ((vector_size (32)));
    typedef float Narrow __attribute__ ((vector_size (16)));
    Lanes out[6], state[6];
    std::memcpy (out, f.out, sizeof (out));
    std::memcpy (state, f.state, sizeof (state));
    double s1 = z1, s2 = z2;
    int i = 0;
    for (; i + 4 <= m; i += 4)
    {
        const double x0 = x[i], x1 = x[i + 1], x2 = x[i + 2], x3 = x[i + 3];
        // The inputs' part first: only the last two products wait on the state.
        const Lanes fromX = (x0 * out[0] + x1 * out[1]) + (x2 * out[2] + x3 * out[3]);
        const Lanes stateX = (x0 * state[0] + x1 * state[1]) + (x2 * state[2] + x3 * state[3]);
        const Lanes y = fromX + (s1 * out[4] + s2 * out[5]);
        const Lanes next = stateX + (s1 * state[4] + s2 * state[5]);
        const Narrow narrow = __builtin_convertvector (y, Narrow);
        std::memcpy (x + i, &narrow, sizeof (narrow));
        s1 = next[0];
        s2 = next[1];
    }
    for (; i < m; ++i)
    {
        const double in = x[i];
        const double y = f.b0 * in + s1;
        s1 = f.b1 * in - f.a1 * y + s2;
        s2 = f.b2 * in - f.a2 * y;
        x[i] = (float) y;
    }
    z1 = s1;
    z2 = s2;
}

// What the rounds of one block work on.
struct BusBlock
{
    float* left;
    float* right;
    int n;
    Biquad* lowShelf;
    Biquad* highShelf;
    bool lowFlat, highFlat;
    float threshold, ratio, makeup, width, ceiling;
    const SideHighPass4* sideSteps;
    float* delayL;
    float* delayR;
    int lookahead, ringPos;
    SlidingMinimum* wantedGain;
    float lowestGainDb; // the glue compressor's lowest gain change
};

// The block's rounds in one kernel with every pass inlined: no calls between the passes, and the
// processor overlaps one round's vector passes with the next round's recursions.
VX_KERNEL void runBus (BusRecursions& state, BusBlock& block) noexcept
{
    // Locals, which the compiler keeps in registers: the stores into the chunks could otherwise
    // overwrite the fields behind the references, as far as it can tell.
    BusRecursions s = state;
    BusBlock b = block;
    const int n = b.n;
    float* const left = b.left;
    float* const right = b.right;
    // Chunk c's envelope, side and gain in slot c % 3: the pipeline holds three chunks.
    float envelope[3][kBusChunk], side[3][kBusChunk], wanted[3][kBusChunk];
    bool wantsLess[3] = {};
    const int chunks = (n + kBusChunk - 1) / kBusChunk;
    auto length = [n] (int c) VX_LAMBDA_INLINE { return std::min (kBusChunk, n - c * kBusChunk); };
    // Calls body with a full chunk's length as a constant, so that the inlined passes run a fixed
    // count without a remainder loop; the short last chunk takes the general form.
    auto withLength = [&length] (int c, auto&& body) VX_LAMBDA_INLINE {
        if (length (c) == kBusChunk)
            body (std::integral_constant<int, kBusChunk> {});
        else
            body (length (c));
    };
    for (int round = 0; round < chunks + 2; ++round)
    {
        const int ce = round, ch = round - 1, cl = round - 2; // chunks of the three stages
        const bool e = ce < chunks, h = ch >= 0 && ch < chunks, l = cl >= 0;
        if (e)
        {
            float* chunkL = left + ce * kBusChunk;
            float* chunkR = right + ce * kBusChunk;
            if (! b.lowFlat)
                b.lowShelf->processBlock (chunkL, chunkR, length (ce));
            if (! b.highFlat)
                b.highShelf->processBlock (chunkL, chunkR, length (ce));
            withLength (ce, [&] (auto m) VX_LAMBDA_INLINE { peakLevelsDb (chunkL, chunkR, envelope[ce % 3], m); });
            s.envelopeIn = envelope[ce % 3];
        }
        if (h)
            s.sideIn = side[ch % 3];
        if (l)
            s.wantedIn = wanted[cl % 3];
        // Only the last chunk is short, so the stages' lengths never grow from first to last.
        const int me = e ? length (ce) : 0;
        const int mh = h ? length (ch) : me;
        const int ml = l ? length (cl) : mh;
        auto limiter = BusRecursions::kNoLimiter;
        bool steady = false;
        if (l)
        {
            const bool quiet = b.wantedGain->allOnes() && ! wantsLess[cl % 3];
            // The quiet gain settles on a float just below 1 that the rise no longer moves: from
            // there it holds still, and the recursion is a fill.
            steady = quiet && (s.gain - 1.0f) * s.rise + 1.0f == s.gain;
            limiter = ! quiet ? BusRecursions::kLimiter : steady ? BusRecursions::kNoLimiter : BusRecursions::kQuietLimiter;
            if (quiet)
                b.wantedGain->pushOnes (length (cl));
            if (steady)
                std::fill_n (wanted[cl % 3], length (cl), s.gain);
        }
        // After the last envelope chunk the high-pass may run alone: then four samples a step.
        if (! e && h && limiter == BusRecursions::kNoLimiter)
            highPassFourAStep (*b.sideSteps, s.z1, s.z2, side[ch % 3], length (ch));
        else
            runRecursions (s, e, h, limiter, me, mh, steady ? mh : ml);

        if (e)
            withLength (ce, [&] (auto m) VX_LAMBDA_INLINE {
                b.lowestGainDb = std::min (b.lowestGainDb, applyGlueGain (left + ce * kBusChunk, right + ce * kBusChunk,
                                                                          side[ce % 3], envelope[ce % 3], m,
                                                                          b.threshold, b.ratio, b.makeup));
            });
        // The side below 150 Hz goes at every width: a mono bass.
        if (h)
            withLength (ch, [&] (auto m) VX_LAMBDA_INLINE {
                wantsLess[ch % 3] = widenAndDemand (left + ch * kBusChunk, right + ch * kBusChunk, side[ch % 3],
                                                    wanted[ch % 3], m, b.width, b.ceiling);
            });
        // The limiter's signal comes out `lookahead` samples late.
        if (l)
        {
            delayAndLimit (b.delayL, b.delayR, b.lookahead, b.ringPos, left + cl * kBusChunk, right + cl * kBusChunk,
                           wanted[cl % 3], length (cl), b.ceiling);
        }
    }
    state = s;
    block = b;
}
} // namespace

void SideHighPass4::update (const Biquad& q) noexcept
{
    if (q.b0 == b0 && q.b1 == b1 && q.b2 == b2 && q.a1 == a1 && q.a2 == a2)
        return;
    b0 = q.b0, b1 = q.b1, b2 = q.b2, a1 = q.a1, a2 = q.a2;
    // The response to each input and each state entry alone, four samples long.
    for (int k = 0; k < 6; ++k)
    {
        double z1 = k == 4 ? 1.0 : 0.0, z2 = k == 5 ? 1.0 : 0.0;
        for (int j = 0; j < 4; ++j)
        {
            const double x = k == j ? 1.0 : 0.0;
            const double y = b0 * x + z1;
            z1 = b1 * x - a1 * y + z2;
            z2 = b2 * x - a2 * y;
            out[k][j] = y;
        }
        state[k][0] = z1;
        state[k][1] = z2;
    }
}

void FxMasterBus::process (float* left, float* right, int n, const float* p,
                           const float*, const float*, const FxContext&)
{
    lowShelf.set (Biquad::LowShelf, sr, 100.0, p[0], 0.7);
    highShelf.set (Biquad::HighShelf, sr, 9000.0, p[1], 0.7);
    sideHighPass.set (Biquad::HighPass, sr, 150.0, 0.0, 0.707);
    sideSteps.update (sideHighPass);
    const float width = p[4] / 100.0f;
    if (p[5] != ceilingDb)
        ceilingGain = dbToGain (ceilingDb = p[5]);
    if (p[6] != makeupDb)
        makeupGain = dbToGain (makeupDb = p[6]);
    const float ceiling = ceilingGain, makeup = makeupGain;
    const bool lowFlat = lowShelf.flatAtRest(), highFlat = highShelf.flatAtRest();
    compBlockMinDb = 0.0f;

    const Biquad& hp = sideHighPass;
    BusRecursions s { compEnvDb, compUp, compDown,
                      hp.b0, hp.b1, hp.b2, hp.a1, hp.a2, hp.z1[0], hp.z2[0],
                      limGain, limFallCoef, limRiseCoef, &wantedGain, nullptr, nullptr, nullptr };

    BusBlock b { left, right, n, &lowShelf, &highShelf, lowFlat, highFlat, p[2], p[3], makeup, width, ceiling,
                 &sideSteps, delayL.data(), delayR.data(), lookahead, ringPos, &wantedGain, 0.0f };
    runBus (s, b);
    ringPos = b.ringPos;
    compBlockMinDb = b.lowestGainDb;
    compEnvDb = s.env;
    compGainDb = softKneeGainFast (s.env, p[2], 6.0f, p[3]);
    sideHighPass.z1[0] = s.z1;
    sideHighPass.z2[0] = s.z2;
    limGain = s.gain;
    setReadout (compBlockMinDb);
}

void FxMasterBus::reset() noexcept
{
    compEnvDb = -120.0f;
    compGainDb = 0.0f;
    std::fill (delayL.begin(), delayL.end(), 0.0f);
    std::fill (delayR.begin(), delayR.end(), 0.0f);
    wantedGain.clear();
    ringPos = 0;
    limGain = 1.0f;
    lowShelf.clearState();
    highShelf.clearState();
    sideHighPass.clearState();
}

int FxMasterBus::latency() const { return lookahead; }

} // namespace vx
