#include "session/SecureRandom.h"

#include <cerrno>
#include <sys/random.h>

namespace vx
{

namespace
{
bool fillRandom (void* dest, size_t n)
{
    auto* p = static_cast<unsigned char*> (dest);
    while (n > 0)
    {
        const auto got = ::getrandom (p, n, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        p += got;
        n -= (size_t) got;
    }
    return true;
}
} // namespace

bool secureRandomBytes (void* dest, size_t n) { return fillRandom (dest, n); }

bool secureRandomBelow (juce::uint32 bound, juce::uint32& out)
{
    if (bound == 0)
        return false;
    // Rejection keeps the result uniform: values at or above the largest multiple of `bound`
    // that fits in 32 bits would favour the low residues.
    const juce::uint64 range = (juce::uint64) 1 << 32;
    const juce::uint64 limit = range - range % bound;
    for (;;)
    {
        juce::uint32 r = 0;
        if (! fillRandom (&r, sizeof (r)))
            return false;
        if ((juce::uint64) r < limit)
        {
            out = r % bound;
            return true;
        }
    }
}

juce::String newRemotePin()
{
    juce::uint32 r = 0;
    if (! secureRandomBelow (899999, r))
        return {};
    return juce::String (100000 + (int) r);
}

} // namespace vx
