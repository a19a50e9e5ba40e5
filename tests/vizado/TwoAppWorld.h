// The simulated world most capture tests start from: one soundcard, one output and two
// applications that play. Left open so that a test can add hooks before the closing brace.
#pragma once

namespace vxtest
{
inline constexpr const char* kTwoAppWorld = R"({
  "processes": [{"pid": 501, "bundle": "com.a.Alpha", "running": true},
                {"pid": 502, "bundle": "com.b.Beta", "running": true}],
  "apps": [{"bundle": "com.a.Alpha", "pid": 501, "name": "Alpha"}],
  "devices": [{"name": "Card", "uid": "card-1", "inputs": 2}, {"name": "Speakers", "uid": "out-1"}],
  "defaultOutput": "out-1")";
} // namespace vxtest
