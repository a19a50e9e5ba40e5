#include "session/JsonInput.h"

#include <filesystem>
#include <system_error>

namespace vx
{

namespace
{

bool isJsonSpace (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r'); // the whitespace JUCE's parser skips
}

// One pass over the text, outside strings, for what JUCE's parser cannot survive: nesting
// deeper than kMaxJsonDepth, and a minus sign that no digit follows (the parser takes whatever
// comes next as the first digit, and at the end of the text reads past the terminating null).
// Strings open with either quote, as in JUCE's parser; a backslash escapes the next character.
juce::String checkStructure (const char* text)
{
    int depth = 0;
    char quote = 0;
    for (const char* p = text; *p != 0; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == '\\' && p[1] != 0)
                ++p;
            else if (c == quote)
                quote = 0;
            continue;
        }
        switch (c)
        {
            case '"':
            case '\'':
                quote = c;
                break;
            case '[':
            case '{':
                if (++depth > kMaxJsonDepth)
                    return "JSON nested deeper than " + juce::String (kMaxJsonDepth) + " levels";
                break;
            case ']':
            case '}':
                depth = depth > 0 ? depth - 1 : 0; // a stray closer is the parser's error to report
                break;
            case '-':
            {
                const char* next = p + 1;
                while (isJsonSpace (*next))
                    ++next;
                if (*next < '0' || *next > '9')
                    return "JSON number with a minus sign and no digits at byte " + juce::String ((int) (p - text));
                break;
            }
            default:
                break;
        }
    }
    return {};
}

juce::String tooLarge (juce::int64 bytes, std::size_t maxBytes)
{
    return "JSON text of " + juce::String (bytes) + " bytes is larger than the limit of "
           + juce::String ((juce::int64) maxBytes) + " bytes";
}

} // namespace

juce::String parseJsonBounded (const juce::String& text, juce::var& result, std::size_t maxBytes)
{
    result = juce::var();
    const std::size_t bytes = text.getNumBytesAsUTF8();
    if (bytes > maxBytes)
        return tooLarge ((juce::int64) bytes, maxBytes);
    if (auto error = checkStructure (text.toRawUTF8()); error.isNotEmpty())
        return error;

    juce::var parsed;
    const auto outcome = juce::JSON::parse (text, parsed);
    if (outcome.failed())
        return "JSON syntax: " + outcome.getErrorMessage();
    if (parsed.isVoid()) // JUCE's parser accepts an empty or all-blank text as nothing
        return "no JSON object or array in the text";
    result = parsed;
    return {};
}

juce::String readJsonFileBounded (const juce::File& file, juce::var& result, std::size_t maxBytes)
{
    result = juce::var();
    const auto path = file.getFullPathName();
    std::error_code ec;
    if (! std::filesystem::is_regular_file (path.toStdString(), ec))
        return "not a file: " + path;
    if (file.getSize() > (juce::int64) maxBytes)
        return tooLarge (file.getSize(), maxBytes) + ": " + path;

    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return "cannot open " + path + ": " + in.getStatus().getErrorMessage();
    juce::MemoryBlock data;
    // One byte over the limit is enough to tell a file that grew since its size was taken.
    const auto got = in.readIntoMemoryBlock (data, (ssize_t) maxBytes + 1);
    if (got > maxBytes)
        return tooLarge ((juce::int64) got, maxBytes) + ": " + path;

    // The same text conversion as juce::File::loadFileAsString (byte-order marks included).
    const auto text = juce::String::createStringFromData (data.getData(), (int) data.getSize());
    if (auto error = parseJsonBounded (text, result, maxBytes); error.isNotEmpty())
        return error + " (" + path + ")";
    return {};
}

} // namespace vx
