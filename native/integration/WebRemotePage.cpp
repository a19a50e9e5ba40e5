/*
 * Returns the embedded web page, decoded from UTF-8 once and then reused.
 */
#include "integration/WebRemote.h"

#include "BinaryData.h"

namespace vx
{

juce::String WebRemote::page()
{
    static const juce::String text = juce::String::fromUTF8 (BinaryData::webremote_html, BinaryData::webremote_htmlSize);
    return text;
}

} // namespace vx
