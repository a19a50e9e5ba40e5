#pragma once
// The self-test report's reference: one row per report line, in report order. A row's text is
// the line itself with each figure replaced by a placeholder that also fixes its form:
// {0} a whole number, {1} and {2} fixed-point with one or two decimals, {g} the general form
// (no trailing zeros), {*} free text that the row's own check reads. Each number placeholder
// takes the next reference value and tolerance, in order.
#include <functional>
#include <string>
#include <vector>

namespace vxtest
{
struct Figure
{
    double reference;
    double tolerance;
};

struct ReportRow
{
    const char* check;  // which check the line belongs to, for the failure messages
    const char* text;
    std::vector<Figure> figures;
    // Reads the {*} texts; returns what is wrong with them, empty when nothing is.
    std::function<std::string (const std::vector<std::string>&)> checkFree {};
};

const std::vector<ReportRow>& reportTable();
} // namespace vxtest
