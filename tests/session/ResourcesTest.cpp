// The resources built into the program.
#include "BinaryData.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

// The resource is looked up by its name as text and must come back as the very array and size that
// the generated symbols give, so the pointer is compared and not the contents.
TEST (Resources, DefaultSceneIsAnOldLayoutDocument)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("defaultscene_json", size);
    ASSERT_NE (data, nullptr);
    EXPECT_EQ (data, BinaryData::defaultscene_json);
    EXPECT_EQ (size, BinaryData::defaultscene_jsonSize);

    const auto text = juce::String::fromUTF8 (data, size);
    EXPECT_FALSE (text.containsChar ('\r'));
    juce::var document;
    ASSERT_TRUE (juce::JSON::parse (text, document).wasOk());
    ASSERT_NE (document.getDynamicObject(), nullptr);
    // The oldest layout: groups and flat sends, no buses, pads or scenes.
    EXPECT_TRUE (document["groups"].isArray());
    EXPECT_FALSE (document.hasProperty ("buses"));
    EXPECT_FALSE (document.hasProperty ("pads"));
    EXPECT_FALSE (document.hasProperty ("scenes"));
    // Asserted and not just expected, because the two checks below index entry 0 and would say
    // nothing about the layout on an empty list.
    ASSERT_EQ (document["channels"].size(), 8);
    EXPECT_TRUE (document["channels"][0].hasProperty ("reverbSend"));
    EXPECT_FALSE (document["channels"][0].hasProperty ("send0"));
}
