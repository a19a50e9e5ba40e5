#pragma once
// Counts heap allocations made by the current thread while a probe is armed, so a test can
// prove that an audio-path call allocates nothing. While any probe is armed, allocations made
// by the worker pool's threads ("VelmoMixer DSP n") are counted as well, apart.
#include <cstddef>

namespace vxtest
{
struct AllocProbe
{
    AllocProbe();
    ~AllocProbe();
    long count() const;       // this thread, since construction
    long workerCount() const; // the pool's worker threads, since construction
    long workerBaseline = 0;
};
} // namespace vxtest
