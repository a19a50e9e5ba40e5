#pragma once
// Counts heap allocations made by the current thread while a probe is armed, so a test can
// prove that an audio-path call allocates nothing.
#include <cstddef>

namespace vxtest
{
struct AllocProbe
{
    AllocProbe();
    ~AllocProbe();
    long count() const;
};
} // namespace vxtest
