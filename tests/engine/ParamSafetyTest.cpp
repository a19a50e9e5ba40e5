// No parameter value makes the engine produce NaN: a NaN is never stored, and every insert
// effect reads only values that its own catalogue rows allow, whatever the slot holds.
#include "EngineFixtures.h"

#include <limits>
#include <string>

using namespace vx;
using namespace vxtest;

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
} // namespace

TEST (ParamSafety, NonFiniteWritesKeepTheStoredValue)
{
    // A NaN or an infinity is no value, for program code as for the project reader.
    ParamBlock<kNumChannelParams> p (chDefs);
    p.setClamped (ch::fader, -6.0f);
    for (float bad : { kNaN, kInf, -kInf })
    {
        p.setClamped (ch::fader, bad);
        EXPECT_EQ (p.get (ch::fader), -6.0f) << bad;
    }
    p.setClamped (ch::fader, 1.0e30f);
    EXPECT_EQ (p.get (ch::fader), 10.0f); // finite values are clamped

    auto* object = new juce::DynamicObject();
    object->setProperty ("pan", (double) kNaN);
    const juce::var json (object);
    p.setClamped (ch::pan, 25.0f);
    p.fromVar (json);
    EXPECT_EQ (p.get (ch::pan), 25.0f);

    // Where nothing is stored yet, the row's default stands.
    EXPECT_EQ (clampToDef (chDefs[ch::hpfFreq], kNaN), 80.0f);
    EXPECT_EQ (clampToDef (chDefs[ch::hpfFreq], -kInf), 80.0f);
}

TEST (ParamSafety, SlotValuesAreStoredWithinTheirTypesRows)
{
    MixerEngine e;
    auto& slot = e.channel (0).inserts[0];
    e.setInsertType (slot, 27, true); // auto wah: SENS, LOW, HIGH, Q, MIX
    slot.setParam (3, 0.0f);
    EXPECT_EQ (slot.params[3].load(), 1.0f); // Q starts at 1
    slot.setParam (3, kNaN);
    EXPECT_EQ (slot.params[3].load(), 1.0f);
    slot.setParam (1, 1.0e30f);
    EXPECT_EQ (slot.params[1].load(), 1000.0f);
    slot.setParam (1, kInf);
    EXPECT_EQ (slot.params[1].load(), 1000.0f);
    slot.setParam (6, 3.0f);                 // past the row: not the type's, stored as given
    EXPECT_EQ (slot.params[6].load(), 3.0f);
    slot.setParam (6, -kInf);
    EXPECT_EQ (slot.params[6].load(), 3.0f);
    slot.setParam (8, 1.0f);                 // no such value: nothing happens
}

namespace
{
// What a slot may hold, whoever wrote it: far outside the rows, 0, NaN, infinities.
std::vector<float> hostileValues (const FxParam& p)
{
    return { p.min - 1.0e6f, p.max + 1.0e6f, 0.0f, kNaN, kInf, -kInf };
}

// Every type's defaults, minima and maxima as the eight values of a slot: what a type change
// or a foreign preset leaves in a slot.
std::vector<std::vector<float>> foreignValueSets()
{
    std::vector<std::vector<float>> sets;
    for (const auto& row : fxCatalog())
        for (int which = 0; which < 3; ++which)
        {
            std::vector<float> v (kFxSlotParams, 0.0f);
            for (size_t i = 0; i < row.params.size() && i < v.size(); ++i)
                v[i] = which == 0 ? row.params[i].def : which == 1 ? row.params[i].min : row.params[i].max;
            sets.push_back (v);
        }
    return sets;
}

class SlotValues : public ::testing::TestWithParam<int>
{
protected:
    static constexpr int kBlock = 128;
    static constexpr int kBlocks = 3;

    SlotValues() { e.prepare (48000.0, kBlock); }

    // Stores the values raw (as any writer could), then runs the slot for a few blocks of noise;
    // false after reporting the first non-finite sample or readout.
    bool runsFinite (MixerEngine::InsertSlot& slot, const std::vector<float>& values, const std::string& where)
    {
        for (int i = 0; i < kFxSlotParams; ++i)
            slot.params[i].store (values[(size_t) i]);
        for (int b = 0; b < kBlocks; ++b)
        {
            for (int i = 0; i < kBlock; ++i)
            {
                left[(size_t) i] = random.nextFloat() - 0.5f;
                right[(size_t) i] = random.nextFloat() - 0.5f;
            }
            clearForBlock (e.threads[0].routerBuffer, kBlock);
            e.threads[0].hasOutput = false;
            e.runInsert (slot, left.data(), right.data(), kBlock, e.threads[0]);
            for (int i = 0; i < kBlock; ++i)
                if (! std::isfinite (left[(size_t) i]) || ! std::isfinite (right[(size_t) i]))
                {
                    ADD_FAILURE() << where << ": non-finite output at sample " << i << " of block " << b;
                    return false;
                }
            if (slot.effect != nullptr && ! std::isfinite (slot.effect->readout.load()))
            {
                ADD_FAILURE() << where << ": non-finite readout";
                return false;
            }
            if (! allRouterFinite())
            {
                ADD_FAILURE() << where << ": non-finite router output";
                return false;
            }
        }
        return true;
    }

    bool allRouterFinite()
    {
        const auto& r = e.threads[0].routerBuffer;
        if (r.hasBeenCleared())
            return true;
        for (int c = 0; c < r.getNumChannels(); ++c)
            for (int i = 0; i < kBlock; ++i)
                if (! std::isfinite (r.getSample (c, i)))
                    return false;
        return true;
    }

    MixerEngine e;
    juce::Random random { 0x51075 };
    std::vector<float> left = std::vector<float> (kBlock), right = std::vector<float> (kBlock);
};
} // namespace

// One object per type keeps its state across all the sets, as a slot does on air.
TEST_P (SlotValues, AnyValueSetGivesFiniteOutput)
{
    const int id = GetParam();
    const FxDef& row = fxRow (id);
    auto& slot = e.channel (0).inserts[0];
    e.setInsertType (slot, id, true);
    ASSERT_NE (slot.effect, nullptr);

    std::vector<float> defaults (kFxSlotParams, 0.0f);
    for (size_t i = 0; i < row.params.size(); ++i)
        defaults[i] = row.params[i].def;

    for (int i = 0; i < kFxSlotParams; ++i)
    {
        const FxParam probe = i < (int) row.params.size() ? row.params[(size_t) i] : FxParam { "", 0, 1, 0, 0, nullptr, false };
        for (float v : hostileValues (probe))
        {
            auto values = defaults;
            values[(size_t) i] = v;
            ASSERT_TRUE (runsFinite (slot, values, std::string (row.key) + ": value " + std::to_string (i) + " = "
                                                       + std::to_string (v)));
        }
    }
    for (float v : { -1.0e30f, 1.0e30f, 0.0f, kNaN, kInf, -kInf })
        ASSERT_TRUE (runsFinite (slot, std::vector<float> (kFxSlotParams, v), std::string (row.key) + ": all eight = " + std::to_string (v)));
    const auto foreign = foreignValueSets();
    for (size_t k = 0; k < foreign.size(); ++k)
        ASSERT_TRUE (runsFinite (slot, foreign[k], std::string (row.key) + ": the values of " + fxRow ((int) k / 3).key
                                                       + (k % 3 == 0 ? " (defaults)" : k % 3 == 1 ? " (minima)" : " (maxima)")));
}

INSTANTIATE_TEST_SUITE_P (AllBuiltInTypes, SlotValues, ::testing::Range (8, kNumFxTypes),
                          [] (const ::testing::TestParamInfo<int>& info)
                          { return std::to_string (info.param) + "_" + fxRow (info.param).key; });

TEST (ParamSafety, BuiltInTypesTakeAnyAmount)
{
    MixerEngine e;
    e.prepare (48000.0, 128);
    auto& slot = e.channel (0).inserts[0];
    for (int type = 1; type <= 6; ++type)
        for (float amount : { -1.0e6f, 1.0e6f, kNaN, kInf, -kInf })
        {
            e.setInsertType (slot, type, true);
            slot.amount = amount;
            std::vector<float> l (128, 0.5f), r (128, -0.5f);
            for (int b = 0; b < 3; ++b)
                e.runInsert (slot, l.data(), r.data(), 128, e.threads[0]);
            for (int i = 0; i < 128; ++i)
                ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]))
                    << "type " << type << ", amount " << amount;
        }
}
