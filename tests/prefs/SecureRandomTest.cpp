#include "session/SecureRandom.h"

#include <gtest/gtest.h>

#include <set>

using namespace vx;

TEST (RemotePin, IsSixDigitsInRangeAndVaries)
{
    std::set<int> seen;
    for (int i = 0; i < 2000; ++i)
    {
        const auto pin = newRemotePin();
        ASSERT_EQ (pin.length(), 6) << pin;
        ASSERT_TRUE (pin.containsOnly ("0123456789")) << pin;
        ASSERT_GE (pin.getIntValue(), 100000);
        ASSERT_LE (pin.getIntValue(), 999998);
        seen.insert (pin.getIntValue());
    }
    EXPECT_GT (seen.size(), 1980u);

    juce::uint32 r = 7;
    EXPECT_FALSE (secureRandomBelow (0, r));
    EXPECT_EQ (r, 7u);
    for (int i = 0; i < 100; ++i)
    {
        ASSERT_TRUE (secureRandomBelow (3, r));
        ASSERT_LT (r, 3u);
    }
}

// JUCE's shared generator is seeded from clocks and is a linear congruential generator: its
// outputs give its state away. A PIN must not come from it (nor use it up).
TEST (RemotePin, DoesNotDrawFromJucesSharedGenerator)
{
    auto& shared = juce::Random::getSystemRandom();
    const auto before = shared.getSeed();
    for (int i = 0; i < 10; ++i)
        newRemotePin();
    EXPECT_EQ (shared.getSeed(), before);
}
