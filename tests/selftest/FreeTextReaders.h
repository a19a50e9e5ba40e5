#pragma once
// Readers of the {*} texts in the reference rows of checks 26 to 42.
#include <string>
#include <vector>

namespace vxtest
{
// Check 26: helper count as the job pool gives it on this machine, the serial and parallel
// outputs equal to seven decimals, two positive render times.
std::string multiCoreLine (const std::vector<std::string>& free);
// Check 30: the left-minus-right difference printed as exactly "0.000".
std::string widthDifference (const std::vector<std::string>& free);
// Check 36: the page has some length.
std::string remotePageLength (const std::vector<std::string>& free);
// Check 38: every master preset, in order, with its integrated loudness at -16 +- 2 LUFS.
std::string masterPresetLoudness (const std::vector<std::string>& free);
} // namespace vxtest
