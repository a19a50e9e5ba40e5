#pragma once
// The project state beside the engine.

namespace vx
{

class Session
{
public:
    // Names of the twelve processing stages, index = stage number.
    static const char* const kOrderKeys[12];
};

} // namespace vx
