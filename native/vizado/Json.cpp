/*
 * Turns JSON text into a tree of values, and a tree back into compact text. parse() runs a
 * recursive-descent Reader over the text with a single moving position; a failure at whatever
 * depth makes the whole parse return nullopt, so a caller gets a complete tree or nothing. Numbers
 * carry both a double for calculation and their text, and the writer uses the text. Reading and
 * writing share one UTF-8 check: the reader rejects a malformed sequence, while the writer puts a
 * replacement character in its place and carries on.
 */
#include "vizado/Json.h"

#include <charconv>
#include <cmath>

namespace vizado::json
{
Value Value::boolean (bool b)
{
    Value v;
    v.kind = Type::Bool;
    v.flag = b;
    return v;
}

// Keeps the exact decimal digits in text beside the double. Above 2^53 the double may round, for
// example 9007199254740993 becomes 9007199254740992, but write() sends the text and so the exact
// number.
Value Value::integer (int64_t n)
{
    Value v;
    v.kind = Type::Number;
    v.number = static_cast<double> (n);
    v.text = std::to_string (n);
    return v;
}

Value Value::string (std::string s)
{
    Value v;
    v.kind = Type::String;
    v.text = std::move (s);
    return v;
}

Value Value::array()
{
    Value v;
    v.kind = Type::Array;
    return v;
}

Value Value::object()
{
    Value v;
    v.kind = Type::Object;
    return v;
}

// Searches from the back, so after parsing {"a":1,"a":2}, find("a") gives 2. The pointer leads
// into fields and holds until a member is appended or the value goes away.
const Value* Value::find (std::string_view key) const
{
    if (kind != Type::Object)
        return nullptr;
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (it->first == key)
            return &it->second;
    return nullptr;
}

// Does not look at kind, so call it on a value made by object(): on another type the member is
// stored, but find() and writeValue() pass over it. The returned reference holds until the next
// append to fields, which may move the members.
Value& Value::set (std::string_view key, Value v)
{
    for (auto& f : fields)
        if (f.first == key)
            return f.second = std::move (v);
    fields.emplace_back (std::string (key), std::move (v));
    return fields.back().second;
}

// The returned reference lets a caller fill the new element in place, but the next push() may move
// the elements and leave it dangling. As with set(), kind is not checked; the value should come
// from array().
Value& Value::push (Value v)
{
    elements.push_back (std::move (v));
    return elements.back();
}

// find() returns nullptr on a value that is not an object, so the fallback applies there too. The
// result is a copy and can outlive the value.
std::string Value::stringOr (std::string_view key, std::string_view fallback) const
{
    const Value* v = find (key);
    return v != nullptr && v->isString() ? v->asString() : std::string (fallback);
}

std::optional<int64_t> Value::integerOf (std::string_view key) const
{
    const Value* v = find (key);
    // Goes by numeric value, not by spelling: 2, 2.0 and 2e0 give 2, while 2.5 gives nullopt. The
    // limit of 9.0e15 lies below 2^53, about 9.007e15, so the double holds the integer exactly and
    // the cast below cannot overflow. The finite test catches numbers that saturated to infinity
    // in the reader.
    if (v == nullptr || ! v->isNumber() || ! std::isfinite (v->number) || std::floor (v->number) != v->number
        || std::fabs (v->number) > 9.0e15)
        return std::nullopt;
    return static_cast<int64_t> (v->number);
}

//------------------------------------------------------------------------------------------
namespace
{
// Spreads the code point over one to four bytes, with six bits in each continuation byte: 0x20AC
// takes the three-byte branch and gives E2 82 AC. Nothing is checked here, so the caller must keep
// out surrogates and values above 0x10FFFF, as stringValue() does.
void appendUtf8 (std::string& out, uint32_t cp)
{
    if (cp < 0x80)
        out += static_cast<char> (cp);
    else if (cp < 0x800)
    {
        out += static_cast<char> (0xC0 | (cp >> 6));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
    else if (cp < 0x10000)
    {
        out += static_cast<char> (0xE0 | (cp >> 12));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
    else
    {
        out += static_cast<char> (0xF0 | (cp >> 18));
        out += static_cast<char> (0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char> (0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char> (0x80 | (cp & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at s[i] (overlong forms, surrogates and code points
// above U+10FFFF are not well formed), or 0.
size_t utf8SequenceLength (std::string_view s, size_t i)
{
    const auto b = [&] (size_t k) { return static_cast<unsigned char> (s[k]); };
    const unsigned char c = b (i);
    if (c < 0x80)
        return 1;
    size_t n;
    uint32_t cp;
    // The lead byte fixes the length and supplies the top bits. C0 and C1 could start only
    // overlong forms, and F5 upward lies beyond U+10FFFF, so the ranges leave them out, along with
    // stray continuation bytes 80 to BF.
    if (c >= 0xC2 && c <= 0xDF) { n = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { n = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { n = 4; cp = c & 0x07; }
    else return 0;
    // A sequence cut off by the end of the text counts as malformed. This test also keeps the loop
    // below from reading past the end.
    if (i + n > s.size())
        return 0;
    for (size_t k = 1; k < n; ++k)
    {
        if ((b (i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (b (i + k) & 0x3F);
    }
    // The lead byte alone does not rule out the remaining bad forms. E0 80 80 passes the loop but
    // decodes to 0, which needs no three bytes, and ED A0 80 decodes to the surrogate 0xD800.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}
} // namespace

// Must stay outside the unnamed namespaces: Value befriends vizado::json::Reader, and this class
// fills Value's private members directly. It holds a view, so the text must outlive it.
class Reader
{
public:
    explicit Reader (std::string_view t) : s (t) {}

    // After the value and its trailing space the position must stand at the end, so {} {} fails.
    // pos is not rewound, so a Reader serves one call.
    std::optional<Value> document()
    {
        Value v;
        skipSpace();
        if (! value (v, 0))
            return std::nullopt;
        skipSpace();
        if (pos != s.size())
            return std::nullopt;
        return v;
    }

private:
    static constexpr int kMaxDepth = 200;
    std::string_view s;
    // Index of the next unread byte. It stays at or below s.size(), which the substr() calls rely
    // on, as they throw for a larger start.
    size_t pos = 0;

    void skipSpace()
    {
        while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t' || s[pos] == '\n' || s[pos] == '\r'))
            ++pos;
    }

    // substr() shortens near the end of the text, so a cut-off word such as tru compares unequal.
    // What follows the word is left to the caller: in truex, the x fails as an unexpected
    // character.
    bool literal (std::string_view word)
    {
        if (s.substr (pos, word.size()) != word)
            return false;
        pos += word.size();
        return true;
    }

    // Picks the parser from the first character; the caller has already skipped leading space. v
    // may be half filled when this returns false, but the failure travels up to document(), which
    // drops the tree.
    bool value (Value& v, int depth)
    {
        // The outermost value has depth 0 and each container adds one. The limit bounds the
        // recursion, so that a long run of opening brackets cannot exhaust the stack.
        if (pos >= s.size() || depth > kMaxDepth)
            return false;
        switch (s[pos])
        {
            case '{': return objectValue (v, depth);
            case '[': return arrayValue (v, depth);
            case '"': v.kind = Value::Type::String; return stringValue (v.text);
            case 't': v = Value::boolean (true); return literal ("true");
            case 'f': v = Value::boolean (false); return literal ("false");
            case 'n': v = Value(); return literal ("null");
            default: return numberValue (v);
        }
    }

    // The elements of an object or array between its brackets, separated by commas.
    template <typename Element>
    bool sequence (char close, Element&& element)
    {
        // Steps over the opening bracket, which the caller has already seen. The empty container
        // needs its own exit because the loop below demands an element first; for the same reason
        // [1,] fails, since ] does not start a value.
        ++pos;
        skipSpace();
        if (pos < s.size() && s[pos] == close)
        {
            ++pos;
            return true;
        }
        for (;;)
        {
            skipSpace();
            if (! element())
                return false;
            skipSpace();
            if (pos >= s.size())
                return false;
            if (s[pos] == close)
            {
                ++pos;
                return true;
            }
            if (s[pos++] != ',')
                return false;
        }
    }

    bool objectValue (Value& v, int depth)
    {
        v = Value::object();
        return sequence ('}', [&] {
            std::string key;
            if (pos >= s.size() || s[pos] != '"' || ! stringValue (key))
                return false;
            skipSpace();
            if (pos >= s.size() || s[pos] != ':')
                return false;
            ++pos;
            skipSpace();
            Value member;
            if (! value (member, depth + 1))
                return false;
            // Appends without looking for the key, so duplicates stay in their order and write()
            // sends them out again as they came.
            v.fields.emplace_back (std::move (key), std::move (member));
            return true;
        });
    }

    bool arrayValue (Value& v, int depth)
    {
        v = Value::array();
        return sequence (']', [&] {
            Value element;
            if (! value (element, depth + 1))
                return false;
            v.elements.push_back (std::move (element));
            return true;
        });
    }

    // Takes digits of either case, four bits at a time: 20aC gives 0x20AC. pos is not restored on
    // failure, which ends the parse anyway.
    bool hex4 (uint32_t& out)
    {
        if (pos + 4 > s.size())
            return false;
        out = 0;
        for (int k = 0; k < 4; ++k)
        {
            const char c = s[pos++];
            out <<= 4;
            if (c >= '0' && c <= '9') out |= static_cast<uint32_t> (c - '0');
            else if (c >= 'a' && c <= 'f') out |= static_cast<uint32_t> (c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') out |= static_cast<uint32_t> (c - 'A' + 10);
            else return false;
        }
        return true;
    }

    bool stringValue (std::string& out)
    {
        ++pos; // opening quote
        out.clear();
        while (pos < s.size())
        {
            const unsigned char c = static_cast<unsigned char> (s[pos]);
            if (c == '"')
            {
                ++pos;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c != '\\')
            {
                const size_t n = utf8SequenceLength (s, pos);
                if (n == 0)
                    return false;
                out.append (s.substr (pos, n));
                pos += n;
                continue;
            }
            if (++pos >= s.size())
                return false;
            const char e = s[pos++];
            switch (e)
            {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u':
                {
                    uint32_t cp;
                    if (! hex4 (cp))
                        return false;
                    if (cp >= 0xD800 && cp <= 0xDBFF && s.substr (pos, 2) == "\\u")
                    {
                        const size_t mark = pos;
                        pos += 2;
                        uint32_t low;
                        if (! hex4 (low))
                            return false;
                        if (low >= 0xDC00 && low <= 0xDFFF)
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        else
                            pos = mark; // the next escape stands on its own
                    }
                    // A lone surrogate has no UTF-8 form.
                    appendUtf8 (out, cp >= 0xD800 && cp <= 0xDFFF ? 0xFFFD : cp);
                    break;
                }
                default: return false;
            }
        }
        return false;
    }

    // Walks the JSON grammar before from_chars sees the text, because from_chars also accepts
    // forms that JSON does not, such as .5 or inf.
    bool numberValue (Value& v)
    {
        const size_t start = pos;
        const auto digits = [&] {
            const size_t from = pos;
            while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9')
                ++pos;
            return pos > from;
        };
        if (pos < s.size() && s[pos] == '-')
            ++pos;
        // A leading zero stands alone: in 012 the number ends after the 0, and the caller then
        // fails on the 1.
        if (pos < s.size() && s[pos] == '0')
            ++pos;
        else if (! digits())
            return false;
        if (pos < s.size() && s[pos] == '.')
        {
            ++pos;
            if (! digits())
                return false;
        }
        if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E'))
        {
            ++pos;
            if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
                ++pos;
            if (! digits())
                return false;
        }
        v = Value();
        v.kind = Value::Type::Number;
        v.text = std::string (s.substr (start, pos - start));
        double d = 0.0;
        const auto r = std::from_chars (v.text.data(), v.text.data() + v.text.size(), d);
        // Out of range: keep the text for echoing, the value saturates.
        v.number = r.ec == std::errc() ? d : (v.text[0] == '-' ? -HUGE_VAL : HUGE_VAL);
        return true;
    }
};

// The returned tree owns copies of its strings, so text may go away afterwards.
std::optional<Value> parse (std::string_view text)
{
    return Reader (text).document();
}

//------------------------------------------------------------------------------------------
namespace
{
void writeString (std::string& out, std::string_view s)
{
    static const char* hex = "0123456789abcdef";
    out += '"';
    for (size_t i = 0; i < s.size();)
    {
        const unsigned char c = static_cast<unsigned char> (s[i]);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char> (c);
            ++i;
        }
        else if (c < 0x20)
        {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0xF];
            ++i;
        }
        else if (const size_t n = utf8SequenceLength (s, i); n > 0)
        {
            out.append (s.substr (i, n));
            i += n;
        }
        else
        {
            // Stepping on by one byte keeps the valid text behind a bad byte: C3 28 comes out as
            // U+FFFD followed by an opening parenthesis.
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    out += '"';
}

void writeValue (std::string& out, const Value& v)
{
    switch (v.type())
    {
        case Value::Type::Null: out += "null"; break;
        case Value::Type::Bool: out += v.asBool() ? "true" : "false"; break;
        // A number goes out with the spelling it was read in, so 1.50 stays 1.50 and a value too
        // large for a double keeps its digits.
        case Value::Type::Number: out += v.numberText().empty() ? "0" : v.numberText(); break;
        case Value::Type::String: writeString (out, v.asString()); break;
        case Value::Type::Array:
        {
            out += '[';
            bool first = true;
            for (const auto& e : v.items())
            {
                if (! first)
                    out += ',';
                first = false;
                writeValue (out, e);
            }
            out += ']';
            break;
        }
        case Value::Type::Object:
        {
            out += '{';
            bool first = true;
            for (const auto& [key, member] : v.members())
            {
                if (! first)
                    out += ',';
                first = false;
                writeString (out, key);
                out += ':';
                writeValue (out, member);
            }
            out += '}';
            break;
        }
    }
}
} // namespace

std::string write (const Value& v)
{
    std::string out;
    writeValue (out, v);
    return out;
}
} // namespace vizado::json
