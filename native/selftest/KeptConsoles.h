#pragma once
// Consoles that checks 26 to 36 keep beyond their own check: engine C of check 30 and the two
// project consoles E1 and E2 of check 29, all taken down right after check 36.

#include "selftest/SelfTestRun.h"

#include <memory>

namespace vx::selftest
{

struct KeptConsoles
{
    std::unique_ptr<OwnEngine> c, e1, e2;

    // C first, then E2 and E1, each session first, then its host (after it saved its list).
    void tearDown()
    {
        c.reset();
        e2.reset();
        e1.reset();
    }
};

} // namespace vx::selftest
