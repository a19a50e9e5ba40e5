// One insert slot on a stereo block, in place: the six built-in types, a hosted plug-in or an
// effect object with its sidechain key and the block's effect context.

#include "engine/MixerEngine.h"
#include "engine/StripDsp.h"

namespace vx
{

namespace
{
constexpr float kTwoPi = 6.283185307179586f;
constexpr float kTanh18 = 0.946806f; // tanh (1.8): full scale stays full scale

VX_KERNEL void tapeSaturator (float* l, float* r, int n, float a) noexcept
{
    const float gIn = dbToGain (18.0f * a) * 1.8f;
    const float gOut = dbToGain (-0.75f * 18.0f * a) / kTanh18;
    for (int i = 0; i < n; ++i)
    {
        l[i] = tanhRational (gIn * l[i]) * gOut;
        r[i] = tanhRational (gIn * r[i]) * gOut;
    }
}

// The limiter's envelope in dB: each sample moves it toward the level with the fast
// coefficient when the level is above it, else with the slow one. As fast < slow, that move is
// always the larger of the two moves (the fast one is the larger exactly when the level is
// above), and both are monotonic in the envelope, so two samples' moves are the largest of the
// three two-sample moves with the coefficients fast^2, fast * slow and slow^2: the chain from
// sample to sample becomes one multiply, one addition and two maxima per two samples. The
// first sample of each pair is taken from the envelope before it, off that chain. `work`
// holds the levels on entry and the envelope after each sample on return.
float limiterEnvelope (float env, float* work, int m, float fast, float slow) noexcept
{
    const float kf = 1.0f - fast, ks = 1.0f - slow;
    const float ff = fast * fast, fs = fast * slow, ss = slow * slow;
    const float fkf = fast * kf, skf = slow * kf, fks = fast * ks, sks = slow * ks;
    auto step = [&] (float e, float level) {
        return std::max ((e - level) * fast + level, (e - level) * slow + level);
    };
    int i = 0;
    for (; i + 2 <= m; i += 2)
    {
        const float l0 = work[i], l1 = work[i + 1];
        const float first = step (env, l0);
        const float viaFast = ff * env + (fkf * l0 + kf * l1);
        const float mixed = fs * env + std::max (skf * l0 + ks * l1, fks * l0 + kf * l1);
        const float viaSlow = ss * env + (sks * l0 + ks * l1);
        env = std::max (std::max (viaFast, mixed), viaSlow);
        work[i] = first;
        work[i + 1] = env;
    }
    for (; i < m; ++i)
        work[i] = env = step (env, work[i]);
    return env;
}

// Block-wise: the level detector's log and the gain's exp run as vector loops.
VX_KERNEL void peakLimiter (MixerEngine::InsertSlot& s, float* l, float* r, int n, float a) noexcept
{
    const float sr = (float) s.limRate;
    const float fast = std::exp (-1.0f / (sr * 0.001f));
    const float slow = std::exp (-1.0f / (sr * 0.06f));
    const float thresholdOffset = 30.0f * a; // the envelope above -30a dBFS
    const float makeup = dbToGain (12.0f * a);
    auto reduction = [thresholdOffset] (float env) {
        const float h = env + thresholdOffset;
        return h < 0.0f ? 0.0f : -0.95f * h;
    };
    float env = s.limEnvDb;
    forEachLevelChunk (l, r, n, [&] (float* cl, float* cr, float* work, int m) {
        env = limiterEnvelope (env, work, m, fast, slow);
        for (int i = 0; i < m; ++i)
        {
            const float gr = reduction (work[i]);
            const float g = (gr < 0.0f ? dbToGainFast (gr) : 1.0f) * makeup;
            cl[i] *= g;
            cr[i] *= g;
        }
    });
    s.limEnvDb = env;
    if (n > 0)
        s.limGrDb = reduction (env);
}

void exciter (MixerEngine::InsertSlot& s, float* l, float* r, int n, float a) noexcept
{
    s.exciterHp.set (Biquad::HighPass, s.rate, 3500.0, 0.0, 0.707);
    const float k = a * 0.35f;
    for (int i = 0; i < n; ++i)
    {
        l[i] += tanhFast (4.0f * s.exciterHp.process (l[i], 0)) * k;
        r[i] += tanhFast (4.0f * s.exciterHp.process (r[i], 1)) * k;
    }
}

void doubler (MixerEngine::InsertSlot& s, float* l, float* r, int n, float a) noexcept
{
    const float sr = (float) s.rate;
    const float inc = 0.35f / sr;
    const float k = a * 0.8f;
    float phase = s.doublerPhase;
    for (int i = 0; i < n; ++i)
    {
        phase += inc;
        if (phase >= 1.0f)
            phase -= 1.0f;
        const float d = (0.018f + 0.0015f * std::sin (kTwoPi * phase)) * sr;
        s.lineL.push (l[i]);
        s.lineR.push (r[i]);
        l[i] += s.lineL.readBack (d) * k;
        r[i] += s.lineR.readBack (1.07f * d) * k; // the right copy comes 7 % later
    }
    s.doublerPhase = phase;
}

void telephone (MixerEngine::InsertSlot& s, float* l, float* r, int n, float a) noexcept
{
    s.phoneHp.set (Biquad::HighPass, s.rate, 450.0, 0.0, 1.2);
    s.phoneLp.set (Biquad::LowPass, s.rate, 2800.0, 0.0, 1.2);
    for (int i = 0; i < n; ++i)
    {
        const float bl = tanhFast (2.5f * s.phoneLp.process (s.phoneHp.process (l[i], 0), 0)) * 0.9f;
        const float br = tanhFast (2.5f * s.phoneLp.process (s.phoneHp.process (r[i], 1), 1)) * 0.9f;
        l[i] = l[i] * (1.0f - a) + bl * a;
        r[i] = r[i] * (1.0f - a) + br * a;
    }
}

void tremolo (MixerEngine::InsertSlot& s, float* l, float* r, int n, float a) noexcept
{
    const float inc = 5.0f / (float) s.rate;
    float phase = s.tremoloPhase;
    for (int i = 0; i < n; ++i)
    {
        phase += inc;
        if (phase >= 1.0f)
            phase -= 1.0f;
        const float g = std::sin (kTwoPi * phase) * 0.5f * a + (1.0f - 0.5f * a);
        l[i] *= g;
        r[i] *= g;
    }
    s.tremoloPhase = phase;
}

} // namespace

void MixerEngine::runInsert (InsertSlot& slot, float* left, float* right, int n, ThreadCtx& ctx) noexcept
{
    if (! slot.on.load (std::memory_order_relaxed))
        return;
    const int type = slot.type.load (std::memory_order_relaxed);
    if (type == 0 || n < 1)
        return;

    if (type == 7)
    {
        auto* plug = slot.plugin.get();
        if (plug == nullptr || slot.pluginResetPending.load (std::memory_order_acquire) || plug->isSuspended())
            return;
        const int c = std::clamp (std::max (plug->getTotalNumInputChannels(), plug->getTotalNumOutputChannels()),
                                  2, kRouterChannels);
        // Never hand a plug-in more samples than it was prepared for.
        const int prepared = plug->getBlockSize();
        const int chunk = prepared > 0 ? std::min (prepared, n) : n;
        auto& buf = ctx.scratch;
        for (int start = 0; start < n; start += chunk)
        {
            const int m = std::min (chunk, n - start);
            // The scratch buffer is re-laid over its own 32 x 8192 allocation at c channels
            // and m samples: no pointer list is allocated, whatever the channel count.
            buf.setSize (c, m, false, false, true);
            buf.copyFrom (0, 0, left + start, m);
            buf.copyFrom (1, 0, right + start, m);
            for (int ch = 2; ch < c; ++ch)
                juce::FloatVectorOperations::clear (buf.getWritePointer (ch), m);
            ctx.midi.clear();
            plug->processBlock (buf, ctx.midi);
            if (anyNonFinite (buf.getReadPointer (0), m) || anyNonFinite (buf.getReadPointer (1), m))
            {
                // The rest of the block passes dry; the message thread resets the plug-in.
                slot.pluginResetPending.store (true, std::memory_order_release);
                nanResetCount.fetch_add (1);
                return;
            }
            juce::FloatVectorOperations::copy (left + start, buf.getReadPointer (0), m);
            juce::FloatVectorOperations::copy (right + start, buf.getReadPointer (1), m);
        }
        return;
    }

    if (type >= 1 && type <= 6)
    {
        // The amount as its knob allows it; a NaN or an infinity is no setting, and the slot's
        // default of 50 stands.
        const float amount = slot.amount.load (std::memory_order_relaxed);
        const float a = (std::isfinite (amount) ? std::clamp (amount, 0.0f, 100.0f) : 50.0f) / 100.0f;
        switch (type)
        {
            case 1: tapeSaturator (left, right, n, a); break;
            case 2: peakLimiter (slot, left, right, n, a); break;
            case 3: exciter (slot, left, right, n, a); break;
            case 4: doubler (slot, left, right, n, a); break;
            case 5: telephone (slot, left, right, n, a); break;
            default: tremolo (slot, left, right, n, a); break;
        }
        return;
    }

    Effect* fx = slot.effect.get();
    if (fx == nullptr)
        return;

    // The effect reads only values its own catalogue rows allow, whatever the slot holds (a
    // foreign type's values, a NaN): this is the one place where they are clamped.
    float stored[kFxSlotParams], values[kFxSlotParams];
    for (int i = 0; i < kFxSlotParams; ++i)
        stored[i] = slot.params[i].load (std::memory_order_relaxed);
    clampFxParams (fxRow (type), stored, values);

    const float* keyL = left;
    const float* keyR = right;
    const int sc = slot.sc.load (std::memory_order_relaxed);
    const Channel* source = nullptr;
    if (sc >= 0 && sc < numChannels.load (std::memory_order_relaxed) && sc < kMaxChannels)
        source = channels[(size_t) sc].get();
    else if (sc >= 100 && sc < 100 + kNumBuses)
        source = buses[(size_t) (sc - 100)].get();
    if (source != nullptr)
    {
        keyL = source->keyBuffer.getReadPointer (0);
        keyR = source->keyBuffer.getReadPointer (1);
    }

    FxContext context = fxContext;
    if (type == 44)
    {
        // A NaN or an infinity is not handed on to the output router: the block goes on down the
        // chain unchanged, so the guard of the channel or the master clears it and resets the
        // inserts that made it, even when the router mutes its own output.
        if (anyNonFinite (left, n) || anyNonFinite (right, n))
            return;
        if (! ctx.hasOutput)
            clearForBlock (ctx.routerBuffer, n);
        ctx.hasOutput = true;
        context.router = &ctx.routerBuffer;
    }
    fx->process (left, right, n, values, keyL, keyR, context);
}

} // namespace vx
