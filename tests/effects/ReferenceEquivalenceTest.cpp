// The block-wise, vectorised effects against their plain per-sample renderings (ReferenceEffects.h):
// the same signal in irregular blocks, settings changed on the way and a reset, at three rates.
// Each case holds the largest difference it allows; 0 where the fast form rounds alike.
#include "ReferenceEffects.h"
#include "FxTestSignals.h"

#include "effects/Effect.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>

using namespace fxtest;

namespace
{
using Changes = std::vector<std::pair<int, float>>;

// The second and third lists are each laid over the first, not over one another. In the "chorus"
// row parameter 3 is 0 in the middle third and back at its default in the last.
struct Case
{
    const char* name;
    int id;
    double rate;
    // The settings for the first, second and last third of the signal (defaults plus changes).
    Changes first, second, third;
    float tolerance; // largest |difference| allowed, full scale 1
    // Comes last and has a default, so a row can leave it out; only transposer_key_96 sets it.
    int transpose = 0;
};

// An id without a reference gives null, which the test reports before it processes anything, so a
// row for a further effect also needs a case here.
std::unique_ptr<fxref::Reference> referenceFor (int id)
{
    switch (id)
    {
        case 22: return std::make_unique<fxref::Transposer>();
        case 30: return std::make_unique<fxref::Plate>();
        case 31: return std::make_unique<fxref::Hall>();
        case 34: return std::make_unique<fxref::Echo>();
        case 45: return std::make_unique<fxref::Chorus>();
        case 54: return std::make_unique<fxref::MasterBus>();
        default: return nullptr;
    }
}

// Speech-like noise with pauses, a burst far above full scale (the limiter's work), an impulse
// and a silent tail where reverbs and echoes ring out.
Stereo testSignal (double rate)
{
    const size_t n = (size_t) (2.4 * rate);
    Stereo s (n);
    // The fixed seed and the fixed order of four draws per sample make the signal repeatable; an
    // added or moved draw changes all the noise after it.
    std::mt19937 gen (5);
    std::uniform_real_distribution<float> u (-1.0f, 1.0f);
    float lowL = 0.0f, lowR = 0.0f;
    for (size_t i = 0; i < n; ++i)
    {
        const double t = (double) i / rate;
        const double syllable = std::sin (2.0 * kPi * 4.0 * t);
        // Squaring turns the 4 Hz sine into eight swells a second, and fmod mutes them in the last
        // fifth of each second, down to the faint noise added below.
        const float env = std::fmod (t, 1.0) > 0.8 ? 0.0f : (float) (syllable * syllable);
        lowL += 0.2f * (u (gen) - lowL);
        lowR += 0.2f * (u (gen) - lowR);
        s.l[i] = 0.7f * env * lowL + 0.001f * u (gen);
        s.r[i] = 0.7f * env * lowR + 0.001f * u (gen);
        if (t > 0.9 && t < 1.2)
        {
            // Peaks at about 1.6 on the left and, inverted, 0.8 on the right, so the two channels
            // differ in level and polarity.
            const float tone = 1.6f * (float) std::sin (2.0 * kPi * 220.0 * t);
            s.l[i] += tone;
            s.r[i] -= 0.5f * tone;
        }
        if (t >= 1.9)
            s.l[i] = s.r[i] = 0.0f;
    }
    // Set after the loop, so it replaces the sample there instead of adding to it: index 72000 at
    // 48 kHz.
    s.l[(size_t) (1.5 * rate)] = 0.9f;
    return s;
}

// The row's defaults with `base` and then `more` applied.
Params settingsOf (int id, const Changes& base, const Changes& more)
{
    Params p = defaults (id);
    // `more` comes last and wins where both name a parameter: in the middle third of echo_tape
    // parameter 0 goes from 20 to 700 while parameter 4 keeps its 1.
    for (const auto* changes : { &base, &more })
        for (auto [i, v] : *changes)
            p[(size_t) i] = v;
    return p;
}

class ReferenceEquivalence : public ::testing::TestWithParam<Case>
{
};

TEST_P (ReferenceEquivalence, OutputMatchesThePerSampleRendering)
{
    const Case& c = GetParam();
    auto fx = vx::createEffect (c.id);
    auto ref = referenceFor (c.id);
    ASSERT_NE (fx, nullptr);
    ASSERT_NE (ref, nullptr);
    // 8192 is also the largest entry of kBlocks, so a longer block there needs a larger value
    // here.
    fx->prepare (c.rate, 8192);
    ref->prepare (c.rate);

    // Both renderings work in place on their own copy of one input, so afterwards these hold the
    // two outputs.
    Stereo fast = testSignal (c.rate), plain = fast;
    const Params settings[3] = { settingsOf (c.id, c.first, {}), settingsOf (c.id, c.first, c.second),
                                 settingsOf (c.id, c.first, c.third) };
    vx::FxContext ctx;
    ctx.sampleRate = c.rate;
    ctx.transpose = c.transpose;
    // Block sizes of every kind: single samples, odd lengths, more than a delay's shortest time.
    static constexpr int kBlocks[] = { 128, 1, 37, 500, 64, 2048, 3, 256, 8192, 129 };
    const size_t total = fast.size();
    bool didReset = false;
    size_t at = 0;
    for (int b = 0; at < total; ++b)
    {
        const int n = (int) std::min ((size_t) kBlocks[(size_t) b % std::size (kBlocks)], total - at);
        // Settings are picked by where a block starts, so a block that crosses a third keeps the
        // earlier ones to its end. At 48 kHz the thirds begin at samples 38400 and 76800.
        const Params& p = settings[std::min<size_t> (2, 3 * at / total)];
        // Both sides reset once, before the same block, in the silent tail. At 48 kHz the limit is
        // 96000: the block at 93901 still runs without it, and the reset comes at 102093.
        if (! didReset && at > total * 5 / 6)
        {
            fx->reset();
            ref->reset();
            didReset = true;
        }
        fx->process (fast.l.data() + at, fast.r.data() + at, n, p.data(), fast.l.data() + at, fast.r.data() + at, ctx);
        ref->process (plain.l.data() + at, plain.r.data() + at, n, p.data(), ctx);
        at += (size_t) n;
    }

    float worst = 0.0f;
    size_t worstAt = 0;
    for (size_t i = 0; i < total; ++i)
        for (float d : { std::abs (fast.l[i] - plain.l[i]), std::abs (fast.r[i] - plain.r[i]) })
            if (! (d <= worst))
            {
                worst = d;
                worstAt = i;
            }
    // With a tolerance of 0 even a difference in the last bit fails; 1.0e-5 lies 100 dB below full
    // scale.
    EXPECT_LE (worst, c.tolerance) << "at sample " << worstAt;
    // Two silent outputs would agree perfectly and prove nothing.
    EXPECT_GT (peakOf (plain.l, total / 2), 1.0e-3f) << "the case should leave signal to compare";
}

// An empty first list means plain defaults; an empty second or third one means the settings of the
// first third again.
const Case kCases[] = {
    { "chorus", 45, 48000.0, {}, { { 2, 2.0f }, { 3, 0.0f } }, { { 2, 0.0f }, { 1, 100.0f } }, 0.0f },
    { "chorus_fast_441", 45, 44100.0, { { 0, 5.0f }, { 1, 100.0f } }, { { 4, 100.0f } }, { { 2, 2.0f } }, 0.0f },
    { "chorus_96", 45, 96000.0, { { 2, 2.0f } }, {}, { { 0, 0.05f } }, 0.0f },
    { "transposer_up", 22, 48000.0, { { 0, 7.0f } }, { { 1, -37.0f } }, { { 2, 40.0f } }, 3.0e-6f },
    { "transposer_neutral_between", 22, 44100.0, { { 0, -12.0f } }, { { 0, 0.0f } }, { { 0, 12.0f } }, 3.0e-6f },
    { "transposer_key_96", 22, 96000.0, { { 0, 12.0f }, { 1, 100.0f } }, {}, {}, 3.0e-6f, 5 },
    { "echo", 34, 48000.0, {}, { { 2, 95.0f }, { 3, 1000.0f } }, { { 0, 20.0f } }, 0.0f },
    { "echo_tape", 34, 44100.0, { { 4, 1.0f }, { 0, 20.0f } }, { { 0, 700.0f }, { 2, 90.0f } }, { { 1, 4.0f } }, 0.0f },
    { "echo_pingpong_96", 34, 96000.0, { { 4, 2.0f }, { 1, 4.0f } }, { { 4, 0.0f } }, { { 4, 2.0f }, { 0, 2000.0f } }, 0.0f },
    { "plate", 30, 48000.0, {}, { { 3, 40.0f }, { 0, 10.0f } }, { { 4, 1.0f } }, 0.0f },
    { "plate_441", 30, 44100.0, { { 1, 0.0f }, { 2, 0.0f } }, { { 3, 100.0f } }, { { 1, 200.0f } }, 0.0f },
    { "plate_96", 30, 96000.0, { { 5, 100.0f } }, { { 2, 100.0f } }, {}, 0.0f },
    { "hall", 31, 48000.0, {}, { { 0, 1.0f } }, { { 0, 3.0f } }, 0.0f },
    { "hall_441", 31, 44100.0, { { 0, 2.0f } }, { { 4, 0.0f } }, { { 0, 3.0f }, { 2, 0.0f } }, 0.0f },
    { "masterbus", 54, 48000.0, {}, { { 0, 3.0f }, { 1, -2.0f } }, {}, 1.0e-5f },
    { "masterbus_441", 54, 44100.0, { { 4, 0.0f }, { 5, -6.0f } }, { { 4, 200.0f }, { 6, 12.0f } }, { { 0, -6.0f } }, 1.0e-5f },
    { "masterbus_96", 54, 96000.0, { { 1, 6.0f }, { 3, 8.0f } }, { { 1, 0.0f } }, { { 2, 0.0f } }, 1.0e-5f },
};

// The row name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (FastForms, ReferenceEquivalence, ::testing::ValuesIn (kCases),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
