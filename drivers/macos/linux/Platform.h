// What the driver needs of the system besides the host's table: the host clock, one worker
// thread that stands in for the global queue, the system log and a look-up of the driver's own
// bundle. Everything here is the driver's private business; nothing is exported.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vxhal {

// A test host may put a clock of its own in place of the system's: when the process (not the
// driver) defines a variable of this type named kTestClockSymbol, the driver reads the host
// time and time base from it. Looked up once per Initialize, so never on an I/O thread.
struct TestClock
{
    uint64_t (*now) ();   // host ticks
    uint32_t numerator;   // ticks x numerator / denominator = nanoseconds
    uint32_t denominator;
};
constexpr const char* kTestClockSymbol = "VxDriverTestClock";

} // namespace vxhal

namespace vxhal::platform {

void lookUpClock();
uint64_t hostTimeNow();
void hostTimeBase (uint32_t& numerator, uint32_t& denominator);

// Runs `job` on the worker thread after `delaySeconds`. Work still waiting when the library is
// unloaded is dropped, and the worker is joined before the code it runs goes away.
void runLater (double delaySeconds, std::function<void()> job);

void logNotice (const char* text);

// The driver's own bundle, recognised by its identifier: empty when the library does not sit in
// a bundle that carries `identifier`.
std::string ownBundlePath (const char* identifier);
// The text of a <string> that follows <key>key</key> in the bundle's property list; false when
// the file or the key is missing.
bool bundleInfoString (const std::string& bundle, const char* key, std::string& value);
std::string fileUrl (const std::string& path);

} // namespace vxhal::platform
