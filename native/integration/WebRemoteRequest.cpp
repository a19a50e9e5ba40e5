/*
 * Turns the raw bytes of a request head into a RemoteRequest and judges its headers.
 * parseRemoteRequest decodes the bytes to text first, then cuts out path, query and headers; the
 * query goes through parseRemoteQuery, which unescapes each key and value on its own. The two
 * checks stand apart: remoteHostAllowed looks at a Host value alone, fromRemotePage at the parsed
 * fields. No state is kept between calls, and malformed input ends in empty fields, skipped lines
 * or false, not in an error.
 */
#include "integration/WebRemoteRequest.h"

#include <arpa/inet.h>

namespace vx
{

namespace
{
// Text from bytes a client sent: valid UTF-8 as it is; each byte that starts no valid sequence
// becomes U+FFFD.
juce::String textFromBytes (const char* p, size_t n)
{
    if (n == 0)
        return {};
    if (juce::CharPointer_UTF8::isValidString (p, (int) n))
        return juce::String::fromUTF8 (p, (int) n);

    std::string clean;
    clean.reserve (n + 16);
    size_t i = 0;
    while (i < n)
    {
        const auto c = (unsigned char) p[i];
        // The sequence length follows from the lead byte; 0 marks bytes that can start none, such
        // as a stray continuation byte.
        size_t len = c < 0x80 ? 1 : (c >= 0xc2 && c <= 0xdf) ? 2 : (c >= 0xe0 && c <= 0xef) ? 3
                   : (c >= 0xf0 && c <= 0xf4) ? 4 : 0;
        bool ok = len > 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k)
            ok = ((unsigned char) p[i + k] & 0xc0) == 0x80;
        if (ok && c == 0)
            ok = false;
        if (ok)
        {
            clean.append (p + i, len);
            i += len;
        }
        else
        {
            clean.append ("\xef\xbf\xbd");
            // Moves on by one byte only, so a good character after a broken sequence survives: E2
            // 82 41 gives two U+FFFD and then "A".
            ++i;
        }
    }
    // The loop tests only lead bytes and continuation bits, so the result is checked as a whole
    // before it is decoded; a failure gives empty text.
    if (! juce::CharPointer_UTF8::isValidString (clean.data(), (int) clean.size()))
        return {};
    return juce::String::fromUTF8 (clean.data(), (int) clean.size());
}

int hexValue (char c) noexcept
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Percent escapes to bytes, read as UTF-8; a "%" without two hex digits stays as it is.
juce::String unescape (const juce::String& s, bool plusIsSpace)
{
    // Works on bytes and decodes at the end, because one character may span several escapes:
    // "%C3%A9" is two bytes but one letter.
    const std::string in = s.toStdString();
    std::string out;
    out.reserve (in.size());
    for (size_t i = 0; i < in.size(); ++i)
    {
        const char c = in[i];
        if (c == '+' && plusIsSpace)
            out.push_back (' ');
        else if (c == '%' && i + 2 < in.size() && hexValue (in[i + 1]) >= 0 && hexValue (in[i + 2]) >= 0)
        {
            out.push_back ((char) (hexValue (in[i + 1]) * 16 + hexValue (in[i + 2])));
            i += 2;
        }
        else
            out.push_back (c);
    }
    return textFromBytes (out.data(), out.size());
}

bool isPort (const juce::String& s)
{
    // Checks the form only: up to five digits, and an empty string passes, so "localhost:" is
    // accepted like "localhost".
    return s.length() <= 5 && s.containsOnly ("0123456789");
}

bool sameName (const juce::String& a, const juce::String& b)
{
    return a.isNotEmpty() && a.equalsIgnoreCase (b);
}
} // namespace

juce::StringPairArray parseRemoteQuery (const juce::String& query)
{
    juce::StringPairArray pairs (true);
    int from = 0;
    while (from <= query.length() && query.isNotEmpty())
    {
        int amp = query.indexOfChar (from, '&');
        if (amp < 0)
            amp = query.length();
        const auto piece = query.substring (from, amp);
        if (piece.isNotEmpty())
        {
            const int eq = piece.indexOfChar ('=');
            // Split before unescaping, so an escaped "&" or "=" stays data: "q=a%26b+c" gives q
            // the value "a&b c". Only the first "=" separates.
            const auto key = unescape (eq < 0 ? piece : piece.substring (0, eq), false);
            const auto value = eq < 0 ? juce::String() : unescape (piece.substring (eq + 1), true);
            pairs.set (key, value);
        }
        from = amp + 1;
    }
    return pairs;
}

RemoteRequest parseRemoteRequest (const std::string& head)
{
    RemoteRequest r;
    const auto text = textFromBytes (head.data(), head.size());
    const auto line = text.upToFirstOccurrenceOf ("\r\n", false, false);
    // The method is not looked at: any method is served like GET.
    juce::String target;
    if (const int s1 = line.indexOfChar (' '); s1 >= 0)
    {
        // Without a second space the target runs to the end of the line. "GET /x?a=1 HTTP/1.1"
        // gives path "/x" and the pair a=1; the path keeps its percent escapes.
        const int s2 = line.indexOfChar (s1 + 1, ' ');
        target = s2 < 0 ? line.substring (s1 + 1) : line.substring (s1 + 1, s2);
    }
    const int q = target.indexOfChar ('?');
    r.path = q < 0 ? target : target.substring (0, q);
    r.pairs = parseRemoteQuery (q < 0 ? juce::String() : target.substring (q + 1));

    auto lines = juce::StringArray::fromTokens (text.fromFirstOccurrenceOf ("\r\n", false, false), "\r\n", "");
    lines.removeEmptyStrings();
    for (const auto& h : lines)
    {
        const int colon = h.indexOfChar (':');
        if (colon <= 0)
            continue;
        const auto name = h.substring (0, colon).trim();
        const auto value = h.substring (colon + 1).trim();
        if (name.equalsIgnoreCase ("Host"))
        {
            // The last Host value wins, but the count lets fromRemotePage refuse an Origin when
            // there are several.
            ++r.hostHeaders;
            r.host = value;
        }
        else if (name.equalsIgnoreCase ("Origin"))
        {
            r.hasOrigin = true;
            r.origin = value;
        }
        else if (name.equalsIgnoreCase ("Sec-Fetch-Site"))
            r.fetchSite = value;
        else if (name.equalsIgnoreCase (remotePageHeader))
            r.pageMark = value == "1";
    }
    return r;
}

bool remoteHostAllowed (const juce::String& host, const juce::String& machineName)
{
    juce::String name;
    if (host.startsWithChar ('['))
    {
        // IPv6 has colons of its own, so the closing bracket, not the last colon, ends the
        // address: "[::1]:8080" leaves ":8080" to check as a port.
        const int close = host.indexOfChar (']');
        if (close < 0)
            return false;
        const auto rest = host.substring (close + 1);
        if (rest.isNotEmpty() && ! (rest.startsWithChar (':') && isPort (rest.substring (1))))
            return false;
        in6_addr v6 {};
        return ::inet_pton (AF_INET6, host.substring (1, close).toRawUTF8(), &v6) == 1;
    }
    const int colon = host.lastIndexOfChar (':');
    name = colon < 0 ? host : host.substring (0, colon);
    if (colon >= 0 && ! isPort (host.substring (colon + 1)))
        return false;
    // Any IPv4 literal passes without comparison with this machine's addresses, since a literal
    // needs no DNS lookup.
    in_addr v4 {};
    if (::inet_pton (AF_INET, name.toRawUTF8(), &v4) == 1)
        return true;
    if (sameName (name, "localhost"))
        return true;
    // Phones often reach a Mac by its Bonjour name, which the system's own name may or may not end in.
    const auto bare = machineName.endsWithIgnoreCase (".local") ? machineName.dropLastCharacters (6) : machineName;
    // With an empty machine name the last comparison would otherwise accept the host ".local".
    if (bare.isEmpty())
        return false;
    return sameName (name, bare) || sameName (name, bare + ".local");
}

bool fromRemotePage (const RemoteRequest& request)
{
    if (! request.pageMark)
        return false;
    if (request.hasOrigin && ! (request.hostHeaders == 1 && request.origin.equalsIgnoreCase ("http://" + request.host)))
        return false;
    return request.fetchSite.isEmpty() || request.fetchSite.equalsIgnoreCase ("same-origin")
        || request.fetchSite.equalsIgnoreCase ("none");
}

} // namespace vx
