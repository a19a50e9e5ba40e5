// Every built-in effect, through the factory, under hostile but legal conditions: it must never
// allocate in process and never put a NaN or an infinity on the bus, whatever the signal, the
// sample rate, the block length or the position of its controls; and once a NaN or an infinity
// has gone through it, reset() must leave no trace of it.
#include "effects/Effect.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace
{
enum class Signal { Silence, Noise, Dc, Impulse };
enum class Setting { Defaults, Minimum, Maximum };

const char* nameOf (Signal s)
{
    switch (s)
    {
        case Signal::Silence: return "silence";
        case Signal::Noise:   return "full-scale noise";
        case Signal::Dc:      return "DC";
        case Signal::Impulse: return "impulse";
    }
    return "?";
}

const char* nameOf (Setting s)
{
    switch (s)
    {
        case Setting::Defaults: return "defaults";
        case Setting::Minimum:  return "all minimum";
        case Setting::Maximum:  return "all maximum";
    }
    return "?";
}

// The slot's eight values as the engine hands them over: row values, 0 past the row's count.
std::vector<float> paramsFor (const vx::FxDef& row, Setting s)
{
    std::vector<float> v (vx::kFxSlotParams, 0.0f);
    for (size_t i = 0; i < row.params.size() && i < v.size(); ++i)
    {
        const auto& p = row.params[i];
        v[i] = s == Setting::Defaults ? p.def : s == Setting::Minimum ? p.min : p.max;
    }
    return v;
}

// Block lengths from a single sample to the largest block the engine passes; about 10k samples
// in all, so slow attacks and rings are crossed several times.
constexpr int kBlocks[] = { 1, 2, 3, 16, 64, 127, 480, 1000, 8192 };
constexpr double kRates[] = { 44100.0, 48000.0, 96000.0 };

class EffectRobustness : public ::testing::TestWithParam<int> {};

TEST_P (EffectRobustness, FiniteAndAllocationFreeEverywhere)
{
    const int id = GetParam();
    const vx::FxDef& row = vx::fxRow (id);

    constexpr int kMax = 8192;
    std::vector<float> left (kMax), right (kMax), keyL (kMax), keyR (kMax);
    juce::AudioBuffer<float> router (16, kMax); // lets the output router take its real path
    juce::Random random (0x5eed + id);
    juce::ScopedNoDenormals noDenormals; // as the engine does for every block

    for (double rate : kRates)
        for (Setting setting : { Setting::Defaults, Setting::Minimum, Setting::Maximum })
            for (Signal signal : { Signal::Silence, Signal::Noise, Signal::Dc, Signal::Impulse })
            {
                const std::string where = std::string (row.key) + ", " + nameOf (signal) + ", "
                                          + nameOf (setting) + ", " + std::to_string ((int) rate) + " Hz";
                auto fx = vx::createEffect (id);
                ASSERT_NE (fx, nullptr) << where;
                fx->prepare (rate, kMax);

                const auto params = paramsFor (row, setting);
                vx::FxContext ctx;
                ctx.sampleRate = rate;
                ctx.router = &router;

                long pos = 0;
                for (int n : kBlocks)
                {
                    for (int i = 0; i < n; ++i, ++pos)
                    {
                        float x = 0.0f;
                        switch (signal)
                        {
                            case Signal::Silence: x = 0.0f; break;
                            case Signal::Noise:   x = random.nextFloat() * 2.0f - 1.0f; break;
                            case Signal::Dc:      x = 1.0f; break;
                            case Signal::Impulse: x = pos == 0 ? 1.0f : 0.0f; break;
                        }
                        left[(size_t) i] = x;
                        right[(size_t) i] = signal == Signal::Noise ? random.nextFloat() * 2.0f - 1.0f : x;
                    }
                    // The key is the slot's own input, as when no sidechain source is chosen.
                    std::copy (left.begin(), left.begin() + n, keyL.begin());
                    std::copy (right.begin(), right.begin() + n, keyR.begin());
                    router.clear();

                    long allocations = 0;
                    {
                        vxtest::AllocProbe probe;
                        fx->process (left.data(), right.data(), n, params.data(), keyL.data(), keyR.data(), ctx);
                        allocations = probe.count();
                    }
                    ASSERT_EQ (allocations, 0) << where << ", block of " << n;

                    for (int i = 0; i < n; ++i)
                        if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                            FAIL() << where << ": non-finite output at sample " << pos - n + i
                                   << " (block of " << n << ")";
                    ASSERT_TRUE (std::isfinite (fx->readout.load())) << where << ": readout";
                }
            }
}

//==============================================================================
// reset() after non-finite samples. The engine calls it on the audio thread when a block with a
// NaN or an infinity went through the channel; afterwards the effect must behave exactly as if
// those samples had been zeros, so a NaN cannot silence an insert until the next restart.

constexpr double kResetRate = 48000.0;
constexpr int kResetBlock = 480;
constexpr int kTestToneId = 42; // replaces its input: never silent

// Slot values for the reset cases. The harmonizer's HUMANIZE draws from a randomly seeded
// generator; at 0 its draws have no effect, so two harmonizers can be compared sample for sample.
std::vector<float> resetParams (int id, Setting s)
{
    auto v = paramsFor (vx::fxRow (id), s);
    if (id == 47)
        v[4] = 0.0f;
    return v;
}

// One effect object with its slot values and context, fed block by block; the key is the
// block itself, as when no sidechain source is chosen, so keyed types see the same values.
struct ResetRig
{
    std::unique_ptr<vx::Effect> fx;
    std::vector<float> params;
    vx::FxContext ctx;
    juce::AudioBuffer<float> router { 16, 8192 };
    std::vector<float> keyL, keyR;

    ResetRig (int id, Setting s) : fx (vx::createEffect (id)), params (resetParams (id, s)), keyL (8192), keyR (8192)
    {
        fx->prepare (kResetRate, 8192);
        ctx.sampleRate = kResetRate;
        ctx.router = &router;
    }

    void process (std::vector<float>& l, std::vector<float>& r)
    {
        const int n = (int) l.size();
        std::copy (l.begin(), l.end(), keyL.begin());
        std::copy (r.begin(), r.end(), keyR.begin());
        router.clear();
        fx->process (l.data(), r.data(), n, params.data(), keyL.data(), keyR.data(), ctx);
    }
};

struct Block
{
    std::vector<float> l, r;
};

Block noiseBlock (juce::Random& random, int n, float amplitude)
{
    Block b { std::vector<float> ((size_t) n), std::vector<float> ((size_t) n) };
    for (int i = 0; i < n; ++i)
    {
        b.l[(size_t) i] = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
        b.r[(size_t) i] = (random.nextFloat() * 2.0f - 1.0f) * amplitude;
    }
    return b;
}

// Runs the same block through both rigs and checks that a's output is finite and equal to b's,
// sample for sample, readout included; a's output goes to outA when given. Returns false (after
// reporting) on the first difference.
bool runBoth (ResetRig& a, ResetRig& b, const Block& in, const std::string& where, long at, Block* outA = nullptr)
{
    Block x = in, y = in;
    a.process (x.l, x.r);
    b.process (y.l, y.r);
    if (outA != nullptr)
        *outA = x;
    for (size_t i = 0; i < x.l.size(); ++i)
    {
        if (! std::isfinite (x.l[i]) || ! std::isfinite (x.r[i]))
        {
            ADD_FAILURE() << where << ": non-finite output at sample " << at + (long) i;
            return false;
        }
        if (x.l[i] != y.l[i] || x.r[i] != y.r[i])
        {
            ADD_FAILURE() << where << ": differs at sample " << at + (long) i << ": (" << x.l[i] << ", "
                          << x.r[i] << ") against (" << y.l[i] << ", " << y.r[i] << ")";
            return false;
        }
    }
    const float ra = a.fx->readout.load(), rb = b.fx->readout.load();
    if (! std::isfinite (ra) || ra != rb)
    {
        ADD_FAILURE() << where << ": readout " << ra << " against " << rb << " after sample " << at;
        return false;
    }
    return true;
}

// Gives two objects the same second of noise, then a block that carries NaN and infinities (key
// included) for `poisoned` and zeros at those samples for `clean`, then resets both; the reset of
// the poisoned one must not allocate.
void poisonAndReset (ResetRig& poisoned, ResetRig& clean, juce::Random& random, const std::string& where)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();

    // Longer than every line the reset must clear but the echo's, so that stale audio would be
    // heard if one were left.
    for (int k = 0; k < 120; ++k)
    {
        const Block b = noiseBlock (random, kResetBlock, 0.5f);
        Block x = b, y = b;
        poisoned.process (x.l, x.r);
        clean.process (y.l, y.r);
    }

    Block bad = noiseBlock (random, 512, 0.5f);
    Block zeroed = bad;
    const struct { int channel, index; float value; } hits[] = {
        { 0, 100, nan }, { 1, 150, nan }, { 0, 200, inf }, { 1, 250, -inf }, { 0, 300, -inf }, { 1, 300, inf },
    };
    for (const auto& h : hits)
    {
        (h.channel == 0 ? bad.l : bad.r)[(size_t) h.index] = h.value;
        (h.channel == 0 ? zeroed.l : zeroed.r)[(size_t) h.index] = 0.0f;
    }
    poisoned.process (bad.l, bad.r);
    clean.process (zeroed.l, zeroed.r);

    long allocations = 0;
    {
        vxtest::AllocProbe probe;
        poisoned.fx->reset();
        allocations = probe.count();
    }
    EXPECT_EQ (allocations, 0) << where << ": reset allocated";
    clean.fx->reset();
}

// Broadband noise, then a loud 25 Hz burst (a plosive, a bass note) over a little noise:
// detectors that a NaN could have left stuck must react to it exactly as in the clean run.
bool signalAfterReset (ResetRig& poisoned, ResetRig& clean, juce::Random& random, const std::string& where, long at)
{
    for (int k = 0; k < 30; ++k, at += kResetBlock)
    {
        Block b = noiseBlock (random, kResetBlock, k < 15 ? 0.5f : 0.01f);
        if (k >= 15)
            for (int i = 0; i < kResetBlock; ++i)
            {
                const float low = 0.8f * (float) std::sin (2.0 * 3.14159265358979 * 25.0 * (double) (at + i) / kResetRate);
                b.l[(size_t) i] += low;
                b.r[(size_t) i] += low;
            }
        if (! runBoth (poisoned, clean, b, where + ", signal", at))
            return false;
    }
    return true;
}

class EffectReset : public ::testing::TestWithParam<int> {};

// After the reset the poisoned object must be indistinguishable from the clean one. Fed silence
// for 2 s plus the latency, it must be exactly silent from its first sample (nothing old may
// sound, whatever buffer it hid in), and answer signal afterwards as the clean one does; fed
// signal at once, it must answer as the clean one does from the first sample.
TEST_P (EffectReset, NonFiniteSamplesLeaveNoTraceAfterReset)
{
    const int id = GetParam();
    juce::ScopedNoDenormals noDenormals;

    for (Setting setting : { Setting::Defaults, Setting::Minimum, Setting::Maximum })
    {
        const std::string where = std::string (vx::fxRow (id).key) + ", " + nameOf (setting);
        {
            ResetRig poisoned (id, setting), clean (id, setting);
            juce::Random random (0xbad + id);
            poisonAndReset (poisoned, clean, random, where);

            const int silentBlocks = (int) ((2.0 * kResetRate + poisoned.fx->latency()) / kResetBlock) + 1;
            const Block silence { std::vector<float> (kResetBlock), std::vector<float> (kResetBlock) };
            long at = 0;
            for (int k = 0; k < silentBlocks; ++k, at += kResetBlock)
            {
                Block out;
                ASSERT_TRUE (runBoth (poisoned, clean, silence, where + ", silence", at, &out));
                if (id == kTestToneId)
                    continue; // it replaces its input
                for (int i = 0; i < kResetBlock; ++i)
                    ASSERT_TRUE (out.l[(size_t) i] == 0.0f && out.r[(size_t) i] == 0.0f)
                        << where << ": sounds " << at + i << " samples after reset: (" << out.l[(size_t) i]
                        << ", " << out.r[(size_t) i] << ")";
            }
            ASSERT_TRUE (signalAfterReset (poisoned, clean, random, where + " after silence", at));
        }
        {
            ResetRig poisoned (id, setting), clean (id, setting);
            juce::Random random (0xbee + id);
            poisonAndReset (poisoned, clean, random, where);
            ASSERT_TRUE (signalAfterReset (poisoned, clean, random, where + " at once", 0));
        }
    }
}

// reset() on an effect that was just prepared changes nothing: its output is the same as that of
// an object that was not reset.
TEST_P (EffectReset, ResetOfFreshlyPreparedEffectChangesNothing)
{
    const int id = GetParam();
    juce::ScopedNoDenormals noDenormals;
    for (Setting setting : { Setting::Defaults, Setting::Minimum, Setting::Maximum })
    {
        const std::string where = std::string (vx::fxRow (id).key) + ", " + nameOf (setting);
        ResetRig wasReset (id, setting), fresh (id, setting);
        wasReset.fx->reset();
        juce::Random random (0x600d + id);
        long at = 0;
        for (int k = 0; k < 50; ++k, at += kResetBlock)
        {
            const Block b = k < 30 ? noiseBlock (random, kResetBlock, 0.5f)
                                   : Block { std::vector<float> (kResetBlock), std::vector<float> (kResetBlock) };
            ASSERT_TRUE (runBoth (wasReset, fresh, b, where, at));
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllBuiltInTypes, EffectRobustness, ::testing::Range (8, vx::kNumFxTypes),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return std::to_string (info.param) + "_" + vx::fxRow (info.param).key; });
INSTANTIATE_TEST_SUITE_P (AllBuiltInTypes, EffectReset, ::testing::Range (8, vx::kNumFxTypes),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return std::to_string (info.param) + "_" + vx::fxRow (info.param).key; });
} // namespace
