#include "session/JsonInput.h"

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string_view>
#include <system_error>
#include <unordered_set>

namespace vx
{

namespace
{

bool isJsonSpace (char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r'); // the whitespace JUCE's parser skips
}

// A number as JUCE's parser reads it, from its first digit: the integer digits are summed in a
// signed 64-bit value before any point or exponent is seen, and the exponent's digits in an int,
// both without an overflow check. Returns the refusal, or empty text and `end` past the number.
juce::String checkNumber (const char* text, const char* start, const char*& end)
{
    const auto at = [&] { return " at byte " + juce::String ((juce::int64) (start - text)); };
    constexpr std::uint64_t kLargest = (std::uint64_t) std::numeric_limits<juce::int64>::max();
    const char* p = start;
    std::uint64_t whole = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
    {
        const auto digit = (std::uint64_t) (*p - '0');
        if (whole > (kLargest - digit) / 10)
            return "JSON number beyond the 64-bit integer range" + at();
        whole = whole * 10 + digit;
    }
    if (*p == '.')
        for (++p; *p >= '0' && *p <= '9'; ++p) {}
    if (*p == 'e' || *p == 'E')
    {
        if (p[1] == '+' || p[1] == '-')
            ++p;
        const char* digits = p + 1;
        for (++p; *p >= '0' && *p <= '9'; ++p) {}
        if (p - digits > kMaxJsonExponentDigits)
            return "JSON number exponent longer than " + juce::String (kMaxJsonExponentDigits) + " digits" + at();
    }
    if (p - start > kMaxJsonNumberLength)
        return "JSON number longer than " + juce::String (kMaxJsonNumberLength) + " characters" + at();
    end = p;
    return {};
}

// One pass over the text, outside strings, for what JUCE's parser cannot survive or would take
// unbounded time or memory for: nesting deeper than kMaxJsonDepth, a minus sign that no digit
// follows (the parser takes whatever comes next as the first digit, and at the end of the text
// reads past the terminating null), numbers it would overflow on, objects with more members or
// texts with more values or distinct keys than the limits (each member is added by a linear
// search of the object's members, each new key by an insertion into JUCE's sorted string pool,
// and each value costs far more memory than its text). Strings open with either quote, as in
// JUCE's parser; a backslash escapes the next character.
juce::String checkStructure (const char* text)
{
    struct Level
    {
        bool object = false;
        bool expectsKey = false; // an object's next string is a member's name
        int members = 0;         // an object's members begun so far
    };
    Level levels[kMaxJsonDepth + 1];
    int depth = 0; // levels[0] holds the top value
    std::size_t values = 0;
    std::unordered_set<std::string_view> keys;

    // A value begins (a member's value, an element, the top value).
    const auto beginValue = [&values]() -> juce::String
    {
        if (++values > kMaxJsonValues)
            return "JSON text with more than " + juce::String ((juce::int64) kMaxJsonValues) + " values";
        return {};
    };

    char quote = 0;
    const char* stringStart = nullptr;
    bool stringIsKey = false;
    for (const char* p = text; *p != 0; ++p)
    {
        const char c = *p;
        if (quote != 0)
        {
            if (c == '\\' && p[1] != 0)
                ++p;
            else if (c == quote)
            {
                quote = 0;
                if (stringIsKey)
                {
                    keys.emplace (stringStart, (std::size_t) (p - stringStart));
                    if (keys.size() > kMaxJsonKeys)
                        return "JSON text with more than " + juce::String ((juce::int64) kMaxJsonKeys) + " distinct keys";
                }
            }
            continue;
        }
        juce::String error;
        auto& level = levels[depth];
        switch (c)
        {
            case '"':
            case '\'':
                quote = c;
                stringStart = p + 1;
                stringIsKey = level.object && level.expectsKey;
                if (stringIsKey)
                {
                    level.expectsKey = false;
                    if (++level.members > kMaxJsonMembers)
                        return "JSON object with more than " + juce::String ((juce::int64) kMaxJsonMembers) + " members";
                }
                else
                    error = beginValue();
                break;
            case '[':
            case '{':
                error = beginValue();
                if (++depth > kMaxJsonDepth)
                    return "JSON nested deeper than " + juce::String (kMaxJsonDepth) + " levels";
                levels[depth] = { c == '{', c == '{', 0 };
                break;
            case ']':
            case '}':
                depth = depth > 0 ? depth - 1 : 0; // a stray closer is the parser's error to report
                break;
            case ',':
                level.expectsKey = level.object;
                break;
            case '-':
            {
                const char* next = p + 1;
                while (isJsonSpace (*next))
                    ++next;
                if (*next < '0' || *next > '9')
                    return "JSON number with a minus sign and no digits at byte " + juce::String ((int) (p - text));
                p = next - 1; // the digits follow
                break;
            }
            default:
                if (c >= '0' && c <= '9')
                {
                    const char* end = p;
                    error = checkNumber (text, p, end);
                    if (error.isEmpty())
                        error = beginValue();
                    p = end - 1;
                }
                else if (c >= 'a' && c <= 'z')
                {
                    error = beginValue(); // true, false, null, or the parser's error
                    while (p[1] >= 'a' && p[1] <= 'z')
                        ++p;
                }
                break;
        }
        if (error.isNotEmpty())
            return error;
    }
    return {};
}

juce::String tooLarge (juce::int64 bytes, std::size_t maxBytes)
{
    return "JSON text of " + juce::String (bytes) + " bytes is larger than the limit of "
           + juce::String ((juce::int64) maxBytes) + " bytes";
}

} // namespace

juce::String checkJsonBounded (const juce::String& text, std::size_t maxBytes)
{
    const std::size_t bytes = text.getNumBytesAsUTF8();
    if (bytes > maxBytes)
        return tooLarge ((juce::int64) bytes, maxBytes);
    return checkStructure (text.toRawUTF8());
}

juce::String parseJsonBounded (const juce::String& text, juce::var& result, std::size_t maxBytes)
{
    result = juce::var();
    if (auto error = checkJsonBounded (text, maxBytes); error.isNotEmpty())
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

    // The same text conversion as juce::File::loadFileAsString (byte-order marks included). JUCE
    // reads one byte past a text that is only a byte-order mark: a zero after the data, outside
    // the size handed over, keeps that read inside the block.
    const auto size = (int) data.getSize();
    data.append ("", 1);
    const auto text = juce::String::createStringFromData (data.getData(), size);
    if (auto error = parseJsonBounded (text, result, maxBytes); error.isNotEmpty())
        return error + " (" + path + ")";
    return {};
}

} // namespace vx
