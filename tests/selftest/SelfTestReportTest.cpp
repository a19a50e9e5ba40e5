// Runs the built program with "--selftest" in a fresh folder of its own (HOME, TMPDIR and the
// XDG folders inside it, no display) and reads its report on standard error line by line
// against the reference table, naming every line that drifts or is missing.
#include "app/ProcessLife.h"
#include "selftest/ReportTable.h"
#include "selftest/RunFolder.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdlib>
#include <regex>

#ifndef VXTEST_APP
#error "VXTEST_APP must name the built program"
#endif

namespace
{
struct ProgramRun
{
    bool finished = false;
    juce::uint32 exitCode = 1;
    std::string standardError;
};

ProgramRun runProgram (const juce::StringArray& arguments)
{
    ProgramRun result;
    juce::ChildProcess child;
    juce::StringArray command { VXTEST_APP };
    command.addArray (arguments);
    if (! child.start (command, juce::ChildProcess::wantStdErr))
        return result;
    result.standardError = child.readAllProcessOutput().toStdString();
    result.finished = child.waitForProcessToFinish (120000);
    if (result.finished)
        result.exitCode = child.getExitCode();
    else
        child.kill();
    return result;
}

// The lines of the text; the report's last line ends with the one line break after it.
std::vector<std::string> splitLines (const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        const auto end = text.find ('\n', start);
        if (end == std::string::npos)
        {
            lines.push_back (text.substr (start));
            break;
        }
        lines.push_back (text.substr (start, end - start));
        start = end + 1;
    }
    return lines;
}

// A row's text as a regular expression with one group per placeholder; `kinds` gets each
// placeholder's letter ('0', '1', '2', 'g', '*').
std::regex rowPattern (const std::string& text, std::string& kinds)
{
    std::string re = "^";
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] == '{' && i + 2 < text.size() && text[i + 2] == '}')
        {
            const char kind = text[i + 1];
            kinds += kind;
            switch (kind)
            {
                case '0': re += "(-?[0-9]+)"; break;
                case '1': re += "(-?[0-9]+\\.[0-9])"; break;
                case '2': re += "(-?[0-9]+\\.[0-9]{2})"; break;
                case 'g': re += "(-?[0-9]+(?:\\.[0-9]*[1-9])?)"; break;
                default: re += "(.*)"; break;
            }
            i += 2;
            continue;
        }
        if (std::string ("\\^$.|?*+()[]{}").find (text[i]) != std::string::npos)
            re += '\\';
        re += text[i];
    }
    return std::regex (re + "$");
}

// What is wrong with one report line, empty when it matches its row.
std::string lineFault (const vxtest::ReportRow& row, const std::string& line)
{
    std::string kinds;
    const auto pattern = rowPattern (row.text, kinds);
    std::smatch m;
    if (! std::regex_match (line, m, pattern))
        return "reads \"" + line + "\", expected the form \"" + row.text + "\"";

    std::string fault;
    std::vector<std::string> free;
    size_t figure = 0;
    for (size_t k = 0; k < kinds.size(); ++k)
    {
        const auto text = m[(int) k + 1].str();
        if (kinds[k] == '*')
        {
            free.push_back (text);
            continue;
        }
        if (figure >= row.figures.size())
            return "the table row has fewer figures than placeholders";
        const auto& f = row.figures[figure++];
        const double value = std::strtod (text.c_str(), nullptr);
        if (std::abs (value - f.reference) > f.tolerance + 1e-9)
            fault += "figure " + std::to_string (figure) + " is " + text + ", reference "
                     + juce::String (f.reference).toStdString() + " +- " + juce::String (f.tolerance).toStdString() + "; ";
    }
    if (row.checkFree)
        fault += row.checkFree (free);
    if (! fault.empty())
        fault = "reads \"" + line + "\": " + fault;
    return fault;
}
} // namespace

TEST (SelfTestReport, EveryLineMatchesTheReferenceTableAndNoTemporaryFileStays)
{
    vxtest::RunFolder folder;
    folder.plantLeftovers();

    const auto run = runProgram ({ "--selftest" });
    ASSERT_TRUE (run.finished) << "the self test did not end within two minutes";
    EXPECT_EQ (run.exitCode, 0u);

    const auto lines = splitLines (run.standardError);
    ASSERT_FALSE (lines.empty()) << "nothing on standard error";
    EXPECT_EQ (lines.front(), "SELFTEST") << "standard error:\n" << run.standardError;

    const auto& table = vxtest::reportTable();
    for (size_t i = 0; i < table.size(); ++i)
    {
        const auto& row = table[i];
        if (i + 1 >= lines.size())
        {
            ADD_FAILURE() << row.check << ": line missing (expected \"" << row.text << "\")";
            continue;
        }
        const auto fault = lineFault (row, lines[i + 1]);
        if (! fault.empty())
            ADD_FAILURE() << row.check << " (report line " << i + 2 << ") " << fault;
    }
    for (size_t i = table.size() + 1; i < lines.size(); ++i)
        ADD_FAILURE() << "line " << i + 1 << " is not in the table: \"" << lines[i] << "\"";

    EXPECT_TRUE (folder.leftovers().isEmpty()) << "left in the temporary folder: "
                                               << folder.leftovers().joinIntoString (", ");
    // The known-plugin list lands in the data folder that XDG_DATA_HOME names.
    EXPECT_TRUE (folder.data.getChildFile ("Velmo Digital Vorid").getChildFile ("plugins.xml").existsAsFile());
}

// The user's single-instance lock, as an open console of the run folder's user holds it.
struct RunningInstance
{
    vx::InstanceLock lock { vx::instanceLockFile() };
};

TEST (SelfTestReport, RunsBesideAnOpenInstanceWhileAPlainStartEndsQuietly)
{
    vxtest::RunFolder folder;
    RunningInstance instance;
    ASSERT_TRUE (instance.lock.held());

    const auto selfTest = runProgram ({ "--selftest" });
    ASSERT_TRUE (selfTest.finished);
    EXPECT_EQ (selfTest.exitCode, 0u);
    const auto lines = splitLines (selfTest.standardError);
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.front(), "SELFTEST");
    EXPECT_EQ (lines.size(), vxtest::reportTable().size() + 1) << selfTest.standardError;

    // A second ordinary start hands its command line over and ends before its own start-up.
    const auto plain = runProgram ({});
    ASSERT_TRUE (plain.finished);
    EXPECT_EQ (plain.exitCode, 0u);
    EXPECT_EQ (plain.standardError, "");
}
