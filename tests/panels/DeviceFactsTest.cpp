// The system facts: the kernel's card files read into the report shape and parsed back into
// channel counts and running rates under the names the ALSA device type lists.
#include "integration/DeviceFacts.h"
#include "panels/DetectionFixture.h"

#include <gtest/gtest.h>

using namespace vx;

TEST (DeviceFacts, CardFilesGiveCountsAndTheOpenStreamsRateUnderTheAlsaNames)
{
    vxtest::TempHome home;
    vxtest::AsoundTree tree (home.root.getChildFile ("asound"));
    vxtest::addScarlett (tree);
    // A built-in card with two pcms: the analog one open for capture only, the digital one
    // playback only and closed, with no stream file.
    const auto builtIn = tree.addCard (0, "PCH", "HDA Intel PCH");
    vxtest::AsoundTree::addPcm (builtIn, 0, "p", "ALC892 Analog");
    vxtest::AsoundTree::addPcm (builtIn, 0, "c", "ALC892 Analog", vxtest::AsoundTree::openAt (48000, 2));
    vxtest::AsoundTree::addPcm (builtIn, 3, "p", "HDMI 0");
    // A loopback card of two subdevices: one entry each, the second open for playback.
    const auto loop = tree.addCard (2, "Loopback", "Loopback");
    const auto pcm = loop.getChildFile ("pcm0p");
    for (int sub = 0; sub < 2; ++sub)
    {
        const auto dir = pcm.getChildFile ("sub" + juce::String (sub));
        dir.createDirectory();
        dir.getChildFile ("info").replaceWithText ("name: Loopback PCM\nsubname: subdevice #" + juce::String (sub) + "\n");
        dir.getChildFile ("hw_params").replaceWithText (sub == 1 ? vxtest::AsoundTree::openAt (96000, 8) : juce::String ("closed"));
    }
    pcm.getChildFile ("info").replaceWithText ("name: Loopback PCM\nsubdevices_count: 2\nsubdevices_avail: 1\n");

    const auto facts = parseDeviceFacts (juce::JSON::toString (deviceFactsReport (tree.root)));
    struct Want
    {
        const char* name;
        int inputs, outputs, srate;
    };
    const Want wants[] = { { "Scarlett 2i2 USB, USB Audio", 4, 2, 44100 },
                           { "HDA Intel PCH, ALC892 Analog", 2, 0, 48000 },
                           { "HDA Intel PCH, HDMI 0", 0, 0, 0 },
                           { "Loopback, Loopback PCM {subdevice #0}", 0, 0, 0 },
                           { "Loopback, Loopback PCM {subdevice #1}", 0, 8, 96000 } };
    EXPECT_EQ (facts.size(), std::size (wants));
    for (const auto& w : wants)
    {
        const auto found = facts.find (w.name);
        ASSERT_NE (found, facts.end()) << w.name;
        EXPECT_EQ (found->second.inputs, w.inputs) << w.name;
        EXPECT_EQ (found->second.outputs, w.outputs) << w.name;
        EXPECT_EQ (found->second.srate, w.srate) << w.name;
    }

    // The setting points the reader at the tree.
    setDeviceFactsRoot (tree.root);
    EXPECT_EQ (readDeviceFacts().size(), facts.size());
    setDeviceFactsRoot (home.root.getChildFile ("nothing"));
    EXPECT_TRUE (readDeviceFacts().empty());
    setDeviceFactsRoot (std::nullopt);
}

TEST (DeviceFacts, ReportsOfAnotherShapeContributeNothingAndTheLaterItemWins)
{
    const std::pair<const char*, size_t> cases[] = {
        { "", 0 },
        { "[]", 0 },
        { R"({"SPAudioDataType": {"_items": []}})", 0 },
        { R"({"SPAudioDataType": [{"_items": {"_name": "A"}}, 3, "x"]})", 0 },
        { R"({"SPAudioDataType": [{"_items": [5, {"_name": "A"}]}]})", 1 },
        { R"({"SPAudioDataType": [{"_items": [{"_name": "A", "coreaudio_device_srate": 44100}]},
                                 {"_items": [{"_name": "A", "coreaudio_device_input": 2}, {"_name": "B"}]}]})", 2 },
    };
    for (const auto& [report, size] : cases)
        EXPECT_EQ (parseDeviceFacts (report).size(), size) << report;

    const auto last = parseDeviceFacts (cases[5].first);
    EXPECT_EQ (last.at ("A").inputs, 2);
    EXPECT_EQ (last.at ("A").srate, 0) << "the later item replaces the earlier one";
    EXPECT_EQ (parseDeviceFacts (cases[4].first).at ("A").outputs, 0);
}
