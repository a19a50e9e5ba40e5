/*
 * Judges the free texts of report rows, the parts that differ between machines or need more than a
 * number with a tolerance. A reader gets the texts of one row in the order of their {*} marks and
 * returns an empty string when they are right, or else what is wrong. ReportTable.cpp puts the
 * readers into its rows.
 */
#include "selftest/FreeTextReaders.h"

#include "engine/JobPool.h"
#include "engine/Presets.h"

#include <cmath>
#include <regex>

namespace vxtest
{
namespace
{
bool positiveNumber (const std::string& text)
{
    // The pattern has to match the whole text, so signs, spaces and words such as "nan" fail.
    // "0.35" and "1.2e-05" pass; "0" matches but is not above zero.
    static const std::regex number ("[0-9]+(\\.[0-9]+)?(e[-+][0-9]+)?");
    return std::regex_match (text, number) && std::strtod (text.c_str(), nullptr) > 0.0;
}
} // namespace

std::string multiCoreLine (const std::vector<std::string>& free)
{
    std::string wrong;
    const auto helpers = std::to_string (vx::JobPool::workersForCpus (juce::SystemStats::getNumCpus()));
    if (free.at (0) != helpers)
        wrong += free.at (0) + " helpers where this machine gives " + helpers + "; ";
    // Compared as text, so the seven decimals are part of what is checked.
    if (free.at (1) != "0.0000000")
        wrong += "serial and parallel differ by " + free.at (1) + "; ";
    for (size_t i : { (size_t) 2, (size_t) 3 })
        if (! positiveNumber (free.at (i)))
            wrong += "render time \"" + free.at (i) + "\" is not a positive number; ";
    return wrong;
}

std::string widthDifference (const std::vector<std::string>& free)
{
    return free.at (0) == "0.000" ? std::string() : "difference " + free.at (0) + "% where 0.000 was expected; ";
}

std::string remotePageLength (const std::vector<std::string>& free)
{
    // The first digit may not be 0, which rules out an empty page.
    static const std::regex count ("[1-9][0-9]*");
    return std::regex_match (free.at (0), count) ? std::string() : "page length \"" + free.at (0) + "\"; ";
}

std::string masterPresetLoudness (const std::vector<std::string>& free)
{
    std::string expected, wrong;
    const auto& text = free.at (0);
    // Start of the part not yet read. It moves over a name, its value and two spaces per preset,
    // and stays within the text, so compare() cannot throw.
    size_t at = 0;
    for (const auto& preset : vx::masterPresets())
    {
        const std::string head = std::string (preset.name) + " ";
        // A wrong name or a missing separator ends the reading, since the place of the next entry
        // is then unknown. A wrong loudness is only noted.
        if (text.compare (at, head.size(), head) != 0)
            return "preset \"" + std::string (preset.name) + "\" missing or out of order in \"" + text + "\"; ";
        at += head.size();
        const auto end = text.find ("  ", at);
        if (end == std::string::npos)
            return "no two spaces after preset \"" + std::string (preset.name) + "\"; ";
        const auto value = text.substr (at, end - at);
        static const std::regex oneDecimal ("-?[0-9]+\\.[0-9]");
        // Adding 16 gives the distance from the target: -17.4 is 1.4 away and passes, -18.1 is 2.1
        // away and fails.
        if (! std::regex_match (value, oneDecimal) || std::abs (std::strtod (value.c_str(), nullptr) + 16.0) > 2.0)
            wrong += preset.name + std::string (" reads ") + value + " LUFS, not -16 +- 2; ";
        at = end + 2;
    }
    // The last preset also ends with two spaces, so a complete text is used up exactly.
    if (at != text.size())
        wrong += "more after the last preset: \"" + text.substr (at) + "\"; ";
    return wrong;
}
} // namespace vxtest
