#include "session/Session.h"

namespace vx
{

const char* const Session::kOrderKeys[12] = { "gate", "eq", "comp", "deess", "slot0", "slot1",
                                              "slot2", "slot3", "slot4", "slot5", "slot6", "slot7" };

} // namespace vx
