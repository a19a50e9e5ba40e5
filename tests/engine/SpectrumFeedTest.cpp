// The spectrum insert's ring as the effect editor reads it: copied on another thread while the
// callback writes it, without a lock. The suite's ThreadSanitizer run reports any race there.
#include "EngineFixtures.h"
#include "effects/FxUtility.h"

#include <atomic>
#include <thread>
#include <vector>

using namespace vx;
using namespace vxtest;

TEST (SpectrumFeed, TheDisplaysCopyOfTheRingRunsBesideTheCallback)
{
    Console con (256);
    auto& slot = con.e.channel (0).inserts[0];
    con.e.setInsertType (slot, 52, true);
    auto* spectrum = dynamic_cast<FxSpectrum*> (slot.effect.get());
    ASSERT_NE (spectrum, nullptr);
    con.fill (0, 0.5f);

    std::atomic<bool> done { false };
    std::atomic<int> copies { 0 };
    std::thread display ([&] {
        std::vector<float> copy (FxSpectrum::kRingSize);
        while (! done.load())
        {
            spectrum->latest (copy.data());
            copies.fetch_add (1);
        }
    });
    // Blocks until the display has copied a good number of times beside them.
    for (int b = 0; b < 2000 && (b < 64 || copies.load() < 20); ++b)
        con.block();
    done = true;
    display.join();
    EXPECT_GE (copies.load(), 20);

    // The feed itself is unchanged: after more than a ring of blocks it holds the input level.
    std::vector<float> copy (FxSpectrum::kRingSize);
    spectrum->latest (copy.data());
    EXPECT_GT (copy.back(), 0.1f);
    for (float v : copy)
        ASSERT_FLOAT_EQ (v, copy.back());
}
