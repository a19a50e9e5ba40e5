// Every built-in effect, through the factory, under hostile but legal conditions: it must never
// allocate in process and never put a NaN or an infinity on the bus, whatever the signal, the
// sample rate, the block length or the position of its controls.
#include "effects/Effect.h"
#include "support/AllocCounter.h"

#include <gtest/gtest.h>

#include <cmath>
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

INSTANTIATE_TEST_SUITE_P (AllBuiltInTypes, EffectRobustness, ::testing::Range (8, vx::kNumFxTypes),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return std::to_string (info.param) + "_" + vx::fxRow (info.param).key; });
} // namespace
