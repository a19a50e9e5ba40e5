#pragma once
// How the web remote reads a request head: the target's path and query pairs, and the few
// headers that decide whether a request may reach the login and the commands at all.

#include <juce_core/juce_core.h>

#include <string>

namespace vx
{

struct RemoteRequest
{
    juce::String path;
    juce::StringPairArray pairs { true };   // keys compare without regard to case

    int hostHeaders = 0;                    // how many "Host" lines the head carries
    juce::String host;
    bool hasOrigin = false;
    juce::String origin;
    juce::String fetchSite;                 // "Sec-Fetch-Site"; empty when absent
    bool pageMark = false;                  // the page's own header (see `remotePageHeader`)
};

// The header that the built-in page puts on every request. A page of another origin cannot send
// it without a preflight, which the server never grants.
constexpr const char* remotePageHeader = "X-Velmo-Remote";

// Splits a request head (the request line and the header lines, without the blank line) as the
// routes see it. Whatever is missing stays empty: a cut head is read as far as it goes.
RemoteRequest parseRemoteRequest (const std::string& head);

// Query pairs: keys compare without regard to case, a repeated key keeps its last value, "+" is a
// space in values only, percent escapes decode as UTF-8 (bytes that are not become U+FFFD).
juce::StringPairArray parseRemoteQuery (const juce::String& query);

// A "Host" value that names this machine: an IPv4 literal, a bracketed IPv6 literal, "localhost"
// or `machineName` (also with or without ".local"), each with or without a port. Anything else
// is a name that someone else's DNS may point here.
bool remoteHostAllowed (const juce::String& host, const juce::String& machineName);

// True when the request comes from the page this server served: it carries the page's header,
// any "Origin" is this server's own, and the browser did not mark it as sent from another site.
bool fromRemotePage (const RemoteRequest& request);

} // namespace vx
