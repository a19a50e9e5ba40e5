#pragma once
// Random numbers that others must not be able to guess (the web remote's PIN), drawn from the
// kernel's cryptographic source rather than a seeded generator.

#include <juce_core/juce_core.h>

namespace vx
{

// Fills `dest` with `n` bytes from the kernel's cryptographic source. False when it cannot be
// read; `dest` may then hold part of the bytes.
bool secureRandomBytes (void* dest, size_t n);

// A uniformly distributed value in 0 .. bound - 1 (bound > 0). False when the kernel's source
// cannot be read; `out` is then unchanged.
bool secureRandomBelow (juce::uint32 bound, juce::uint32& out);

// A fresh web-remote PIN: the six-digit decimal text of 100000 + r, 0 <= r < 899999, so at most
// 999998. Empty when no cryptographic randomness is available; the remote refuses a PIN shorter
// than four characters, so an empty PIN never opens it.
juce::String newRemotePin();

} // namespace vx
