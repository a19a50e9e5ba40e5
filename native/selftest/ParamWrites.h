#pragma once
// Several parameter writes at once, in the order given: {row, value} pairs.

#include "selftest/SelfTestRun.h"

#include <initializer_list>
#include <utility>

namespace vx::selftest
{

using Writes = std::initializer_list<std::pair<int, float>>;

inline void set (MixerEngine::Channel& c, Writes writes) noexcept
{
    for (const auto& [row, value] : writes)
        set (c, row, value);
}

inline void setMaster (MixerEngine& e, Writes writes) noexcept
{
    for (const auto& [row, value] : writes)
        setMaster (e, row, value);
}

// Send levels 1 to `count` at zero.
inline void noSends (MixerEngine::Channel& c, int count) noexcept
{
    for (int k = 0; k < count; ++k)
        set (c, ch::sendLevel (k), 0.0f);
}

} // namespace vx::selftest
