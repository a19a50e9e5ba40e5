// The plug-in host: its formats, the system delay unit, asynchronous loading into a slot and
// the known list on disk.
#include "session/HostFixture.h"
#include "session/AtomicFile.h"
#include "session/Prefs.h"
#include "support/TestPlugin.h"

#include <cmath>
#include <limits>
#include <vector>

using namespace vx;
using vxtest::HostFixture;
using vxtest::pumpFor;
using vxtest::pumpUntil;

namespace
{
// A format named "Test" that claims every description and creates what `make` returns (null:
// a failure without a reason).
struct TestFormat : juce::AudioPluginFormat
{
    // Called once for each creation, so a test can hand out a fresh plug-in each time or null
    // every time.
    std::function<std::unique_ptr<juce::AudioPluginInstance>()> make;

    explicit TestFormat (std::function<std::unique_ptr<juce::AudioPluginInstance>()> m) : make (std::move (m)) {}
    juce::String getName() const override { return "Test"; }
    void findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    // Saying yes to everything leaves the format name in the description as the only thing that
    // picks this format over the others.
    bool fileMightContainThisPluginType (const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier (const juce::String& s) override { return s; }
    bool pluginNeedsRescanning (const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist (const juce::PluginDescription&) override { return false; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins (const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    // Creation answers inside the call and waits for no message, so it may run while the message
    // thread is blocked.
    bool requiresUnblockedMessageThreadDuringCreation (const juce::PluginDescription&) const override { return false; }
    void createPluginInstance (const juce::PluginDescription&, double, int, PluginCreationCallback cb) override
    {
        // The callback runs before this method returns, and its error text is empty even when
        // `make` gave null. FailureWithoutReasonGetsTheProgramsText depends on that pair of null
        // and empty text.
        cb (make(), {});
    }
};

// The format name must equal TestFormat::getName(), because JUCE's format manager matches a
// description to a format by that name. The identifier only has to be there, as TestFormat accepts
// any.
juce::PluginDescription testDescription()
{
    juce::PluginDescription d;
    d.name = "Made";
    d.pluginFormatName = "Test";
    d.fileOrIdentifier = "x";
    return d;
}

// One full-scale sample at index 0 and silence after it, so the index where it comes out is the
// delay and its height the gain. `n` must be at least 1, since x[0] is written unconditionally.
std::vector<float> impulse (int n)
{
    std::vector<float> x ((size_t) n, 0.0f);
    x[0] = 1.0f;
    return x;
}
} // namespace

// The order matters as much as the count: other tests here fetch the system units with getFormat
// (0) and VST3 with getFormat (1).
TEST_F (HostFixture, HasTheSystemUnitsThenVst3AndNothingElse)
{
    ASSERT_EQ (host.formatManager.getNumFormats(), 2);
    EXPECT_EQ (host.formatManager.getFormat (0)->getName(), "AudioUnit");
    EXPECT_EQ (host.formatManager.getFormat (1)->getName(), "VST3");
}

TEST_F (HostFixture, SystemUnitsOfferTheDelayOnAnEmptySearch)
{
    auto* format = host.formatManager.getFormat (0);
    // The search path is empty on purpose: the delay is offered without any folder to look in, and
    // the identifier returned here is what findAllTypesForFile takes below.
    const auto ids = format->searchPathsForPlugins ({}, true, false);
    ASSERT_EQ (ids.size(), 1);
    juce::OwnedArray<juce::PluginDescription> found;
    format->findAllTypesForFile (found, ids[0]);
    ASSERT_EQ (found.size(), 1);
    EXPECT_EQ (found[0]->name, "AUDelay");
    EXPECT_EQ (found[0]->manufacturerName, "Apple");
    EXPECT_TRUE (found[0]->fileOrIdentifier.contains ("aufx,dely"));

    // The return value counts the types added to the known list, so an empty search still gives 1.
    EXPECT_EQ (host.scan ({}), 1);
    EXPECT_EQ (host.knownList.getNumTypes(), 1);
}

// Creates the unit once through the blocking call and once through the asynchronous one, then
// carries the state from the first to the second. The three values are set on the first unit only,
// so the copy can have them only from the state block.
TEST_F (HostFixture, DelayUnitIsCreatedEitherWayAndKeepsItsSettingsInItsState)
{
    juce::String error;
    auto made = host.formatManager.createPluginInstance (vxtest::systemDelay(), 48000.0, 512, error);
    ASSERT_NE (made, nullptr) << error;
    auto* unit = dynamic_cast<SystemDelayUnit*> (made.get());
    ASSERT_NE (unit, nullptr);
    EXPECT_EQ (unit->getLatencySamples(), 0);
    unit->setDelayTime (0.25f);
    unit->setFeedback (-30.0f);
    unit->setWetDryMix (80.0f);
    juce::MemoryBlock state;
    unit->getStateInformation (state);

    std::unique_ptr<juce::AudioPluginInstance> other;
    host.formatManager.createPluginInstanceAsync (vxtest::systemDelay(), 48000.0, 512,
                                                  [&] (std::unique_ptr<juce::AudioPluginInstance> p, const juce::String&)
                                                  { other = std::move (p); });
    // The completion is delivered by the message loop, so `other` stays null until the loop is
    // pumped. The lambda writes to this local by reference, which is why the wait comes before
    // anything else.
    ASSERT_TRUE (pumpUntil ([&] { return other != nullptr; }));
    auto* copy = dynamic_cast<SystemDelayUnit*> (other.get());
    ASSERT_NE (copy, nullptr);
    copy->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_FLOAT_EQ (copy->delayTime(), 0.25f);
    EXPECT_FLOAT_EQ (copy->feedback(), -30.0f);
    EXPECT_FLOAT_EQ (copy->wetDryMix(), 80.0f);

    // Damaged or foreign state changes nothing.
    copy->setStateInformation ("garbage", 7);
    EXPECT_FLOAT_EQ (copy->delayTime(), 0.25f);
}

// Sets each parameter in its normalised 0..1 form and reads it back in natural units: 0.25 of the
// mix is 25, 0.5 of the delay time is 1 second, and 0 of the feedback is its lower end, -99.9.
TEST_F (HostFixture, DelayUnitSettingsAreHostParametersInTheirRanges)
{
    SystemDelayUnit unit;
    const auto& params = unit.getParameters();
    ASSERT_EQ (params.size(), 3);
    struct Case { const char* name; float normalised; float natural; };
    const Case cases[] = { { "Dry/Wet Mix", 0.25f, 25.0f }, { "Delay Time", 0.5f, 1.0f }, { "Feedback", 0.0f, -99.9f } };
    for (int i = 0; i < 3; ++i)
    {
        // The table follows the unit's parameter order, so moving a parameter fails here by name
        // before its value is compared.
        EXPECT_EQ (params[i]->getName (64), cases[i].name);
        params[i]->setValue (cases[i].normalised);
    }
    EXPECT_FLOAT_EQ (unit.wetDryMix(), 25.0f);
    EXPECT_FLOAT_EQ (unit.delayTime(), 1.0f);
    EXPECT_FLOAT_EQ (unit.feedback(), -99.9f);

    params[1]->setValue (std::numeric_limits<float>::quiet_NaN());
    // 7 lies beyond the normalised range and must end at the longest time. The NaN set just before
    // it must not stop this later value from taking effect.
    params[1]->setValue (7.0f);
    EXPECT_FLOAT_EQ (unit.delayTime(), SystemDelayUnit::kMaxTimeSeconds);
    unit.setDelayTime (0.5f);
    // The setter and the host parameter show the same setting: 0.5 s of a range that ends at 2 s
    // reads as 0.25.
    EXPECT_FLOAT_EQ (params[1]->getValue(), 0.25f);
}

TEST_F (HostFixture, PreparesWithTheEngineBlockButNeverBelow32)
{
    struct Case { int engineBlock, prepared; };
    // 16 and 31 are raised to 32, while 33 stays 33: the block size has a lower bound but is not
    // rounded to a power of two. All four passes use the same slot, so from the second on each
    // load replaces a plug-in that is already there.
    for (const Case c : { Case { 16, 32 }, Case { 512, 512 }, Case { 31, 32 }, Case { 33, 33 } })
    {
        engine.prepare (48000.0, c.engineBlock);
        auto& slot = engine.channel (0).inserts[0];
        EXPECT_EQ (load (slot, vxtest::systemDelay()), "");
        ASSERT_NE (slot.plugin, nullptr);
        EXPECT_EQ (slot.plugin->getBlockSize(), c.prepared) << c.engineBlock;
        EXPECT_EQ (slot.plugin->getSampleRate(), 48000.0);
        // Type 7 marks a slot that holds a plug-in; a slot whose load failed stays at 0, as the
        // next test checks.
        EXPECT_EQ (slot.type.load(), 7);
        EXPECT_TRUE (slot.on.load());
        EXPECT_EQ (slot.pluginName, "AUDelay");
    }
}

TEST_F (HostFixture, MissingFormatIsReportedLaterNotInsideTheCall)
{
    auto d = vxtest::systemDelay();
    d.pluginFormatName = "LADSPA";
    bool called = false;
    juce::String error;
    auto& slot = engine.channel (0).inserts[0];
    host.loadInto (engine, slot, d, nullptr, [&] (const juce::String& e) { called = true; error = e; });
    // Nothing has pumped the message loop yet, so a call seen here would mean that loadInto
    // reported the error from inside itself.
    EXPECT_FALSE (called);
    ASSERT_TRUE (pumpUntil ([&] { return called; }));
    EXPECT_EQ (error, "No compatible plug-in format exists for this plug-in");
    EXPECT_EQ (slot.plugin, nullptr);
    EXPECT_EQ (slot.type.load(), 0);
}

TEST_F (HostFixture, FailureWithoutReasonGetsTheProgramsText)
{
    // The format manager takes ownership of the format and deletes it, so the bare `new` needs no
    // matching delete.
    host.formatManager.addFormat (new TestFormat ([] { return nullptr; }));
    EXPECT_EQ (load (engine.channel (0).inserts[0], testDescription()), "Gagal membuat plugin");
}

// The load must accept a plug-in that has no input: the input side stays at 0 channels instead of
// being forced to stereo, while the output side ends at 2.
TEST_F (HostFixture, PluginWithoutInputsKeepsItsInputLayoutAndGetsAStereoOutput)
{
    host.formatManager.addFormat (new TestFormat ([] { return std::make_unique<vxtest::TestPlugin> (0, 1); }));
    auto& slot = engine.channel (0).inserts[0];
    ASSERT_EQ (load (slot, testDescription()), "");
    ASSERT_NE (slot.plugin, nullptr);
    EXPECT_EQ (slot.plugin->getMainBusNumInputChannels(), 0);
    EXPECT_EQ (slot.plugin->getMainBusNumOutputChannels(), 2);
    EXPECT_EQ (slot.pluginName, "Made");
}

TEST_F (HostFixture, OldPluginRunsUntilTheSwapAndDiesAfterOnDone)
{
    auto& slot = engine.channel (0).inserts[2];
    int destroyed = 0;
    auto old = std::make_unique<vxtest::TestPlugin> (2, 2);
    old->destroyed = &destroyed;
    auto* oldPtr = old.get();
    slot.plugin = std::move (old);
    slot.type = 7;

    bool called = false;
    // Starts at -1 so that a completion that never ran cannot pass for one that saw 0
    // destructions.
    int destroyedAtDone = -1;
    host.loadInto (engine, slot, vxtest::systemDelay(), nullptr,
                   [&] (const juce::String& e)
                   {
                       EXPECT_EQ (e, "");
                       called = true;
                       destroyedAtDone = destroyed;
                   });
    // loadInto has returned but the loop has not run, so the old plug-in must still be in the slot
    // and able to process audio.
    EXPECT_EQ (slot.plugin.get(), oldPtr);
    ASSERT_TRUE (pumpUntil ([&] { return called; }));
    // Still 0 inside onDone and 1 once the pump returns: the old plug-in outlives the callback and
    // is then destroyed exactly once.
    EXPECT_EQ (destroyedAtDone, 0);
    EXPECT_EQ (destroyed, 1);
    EXPECT_NE (dynamic_cast<SystemDelayUnit*> (slot.plugin.get()), nullptr);
}

TEST_F (HostFixture, LoadCompletingAfterItsEngineIsGoneTouchesNothing)
{
    auto gone = std::make_unique<MixerEngine>();
    bool called = false;
    host.loadInto (*gone, gone->masterInserts[0], vxtest::systemDelay(), nullptr, [&] (const juce::String&) { called = true; });
    // The engine goes while the load is pending, and the slot reference given to loadInto goes
    // with it. The completion that arrives during the pump must notice this, leave the slot alone
    // and not call onDone.
    gone.reset();
    pumpFor (200);
    EXPECT_FALSE (called);
}

TEST_F (HostFixture, StateIsRestoredOnlyWhenGiven)
{
    SystemDelayUnit source;
    source.setDelayTime (0.125f);
    juce::MemoryBlock state;
    source.getStateInformation (state);

    auto& slot = engine.channel (1).inserts[0];
    EXPECT_EQ (load (slot, vxtest::systemDelay(), &state), "");
    EXPECT_FLOAT_EQ (dynamic_cast<SystemDelayUnit&> (*slot.plugin).delayTime(), 0.125f);

    // An empty block counts as no state. The slot's previous plug-in had 0.125 s, so reading 1 s
    // shows a new unit at its default, with nothing carried over.
    const juce::MemoryBlock empty;
    EXPECT_EQ (load (slot, vxtest::systemDelay(), &empty), "");
    EXPECT_FLOAT_EQ (dynamic_cast<SystemDelayUnit&> (*slot.plugin).delayTime(), 1.0f);
}

TEST_F (HostFixture, DelayUnitInASlotPassesAFiniteDelayedSignalAtLatencyZero)
{
    engine.prepare (48000.0, 256);
    auto& slot = engine.channel (0).inserts[0];
    ASSERT_EQ (load (slot, vxtest::systemDelay()), "");
    auto& unit = dynamic_cast<SystemDelayUnit&> (*slot.plugin);
    // 100 samples at 48 kHz, written as seconds. With the mix fully wet and no feedback, the
    // impulse must leave index 0, appear once at index 100 and not repeat at 200.
    unit.setDelayTime (100.0f / 48000.0f);
    unit.setFeedback (0.0f);
    unit.setWetDryMix (100.0f);
    EXPECT_EQ (unit.getLatencySamples(), 0);
    EXPECT_EQ (slot.plugin->getMainBusNumOutputChannels(), 2);

    auto l = impulse (1024), r = impulse (1024);
    // One call passes 1024 samples although the engine was prepared for 256, so the delay has to
    // carry on correctly across block borders.
    engine.runInsert (slot, l.data(), r.data(), 1024, engine.threads[0]);
    for (int i = 0; i < 1024; ++i)
    {
        ASSERT_TRUE (std::isfinite (l[(size_t) i]) && std::isfinite (r[(size_t) i]));
        EXPECT_FLOAT_EQ (l[(size_t) i], i == 100 ? 1.0f : 0.0f) << i;
    }
}

TEST_F (HostFixture, KnownListIsWrittenAtShutdownAndReadAtStart)
{
    const auto file = PluginHost::knownListFile();
    EXPECT_EQ (host.knownList.getNumTypes(), 0);
    {
        // The inner scope makes `first` shut down here, and that is what writes the file. The
        // fixture's own host started earlier, so it neither sees these entries nor has written
        // anything yet.
        PluginHost first;
        EXPECT_EQ (first.knownList.getNumTypes(), 0);
        first.knownList.addType (vxtest::systemDelay());
        first.knownList.addToBlacklist ("/nowhere/Broken.vst3");
    }
    ASSERT_TRUE (file.existsAsFile());
    const auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("KNOWNPLUGINS"));
    EXPECT_TRUE (file.loadFileAsString().contains ("\r\n"));

    PluginHost second;
    ASSERT_EQ (second.knownList.getNumTypes(), 1);
    EXPECT_EQ (second.knownList.getTypes()[0].name, "AUDelay");
    EXPECT_TRUE (second.knownList.getBlacklistedFiles().contains ("/nowhere/Broken.vst3"));
    EXPECT_EQ (PluginHost::scanSettingsFile(), appDataDir().getChildFile ("plugin-scan.settings"));
    EXPECT_EQ (second.scanSettings->getFile(), PluginHost::scanSettingsFile());
}

TEST_F (HostFixture, FailedKnownListWriteKeepsThePreviousFile)
{
    // The first save stores an empty list. The type added afterwards makes the next content
    // differ, so a write that got through would show in the comparison.
    ASSERT_TRUE (host.save());
    const auto before = PluginHost::knownListFile().loadFileAsString();
    host.knownList.addType (vxtest::systemDelay());
    limitAtomicWritesForTests (10);
    const bool saved = host.save();
    // The limit is lifted before the checks, so neither a failed expectation nor the host's own
    // write at shutdown runs under it.
    limitAtomicWritesForTests (-1);
    EXPECT_FALSE (saved);
    EXPECT_EQ (PluginHost::knownListFile().loadFileAsString(), before);
}

TEST_F (HostFixture, UnreadableKnownListStartsEmpty)
{
    PluginHost::knownListFile().replaceWithText ("<KNOWNPLUGINS><PLUGIN");
    // The list is read when a host is constructed, so the damaged file needs a new host; the
    // fixture's was built before the file existed.
    PluginHost fresh;
    EXPECT_EQ (fresh.knownList.getNumTypes(), 0);
}

//----------------------------------------------------------------------------------------------
// The VST3 test plug-in that the build makes, and a bundle that takes its loader down.

namespace
{
juce::File gainBundle() { return juce::File (VXTEST_GAIN_VST3); }

float gainParameter (juce::AudioPluginInstance& p)
{
    for (auto* param : p.getParameters())
        if (param->getName (32) == "Gain")
            return param->getValue();
    // Parameter values lie in 0..1, so -1 cannot be taken for a real setting and fails the
    // caller's comparison.
    return -1.0f;
}
} // namespace

TEST_F (HostFixture, Vst3TestPluginIsFoundHostedAndProcessesAudio)
{
    ASSERT_TRUE (gainBundle().isDirectory()) << gainBundle().getFullPathName();
    const int added = host.scan (juce::FileSearchPath (gainBundle().getParentDirectory().getFullPathName()));
    ASSERT_EQ (added, 2); // the gain, and the system delay that every scan offers
    // getTypes returns a copy, so it is kept in a local: `it` points into it and is used again for
    // the load.
    const auto types = host.knownList.getTypes();
    const auto it = std::find_if (types.begin(), types.end(), [] (const auto& d) { return d.name == "VxTestGain"; });
    ASSERT_NE (it, types.end());
    EXPECT_EQ (it->pluginFormatName, "VST3");

    engine.prepare (48000.0, 128);
    auto& slot = engine.channel (0).inserts[0];
    ASSERT_EQ (load (slot, *it), "");
    ASSERT_NE (slot.plugin, nullptr);
    EXPECT_EQ (slot.plugin->getLatencySamples(), 64);
    EXPECT_EQ (slot.pluginName, "VxTestGain");

    auto l = impulse (512), r = impulse (512);
    engine.runInsert (slot, l.data(), r.data(), 512, engine.threads[0]);
    // The impulse comes out at index 64, the latency the plug-in reported, at half its height.
    // Index 0 is silent, so no undelayed signal leaks through.
    EXPECT_NEAR (l[64], 0.5f, 1e-6f);
    EXPECT_NEAR (r[64], 0.5f, 1e-6f);
    EXPECT_NEAR (l[0], 0.0f, 1e-6f);
}

TEST_F (HostFixture, Vst3StateTravelsThroughSlotJson)
{
    host.scan (juce::FileSearchPath (gainBundle().getParentDirectory().getFullPathName()));
    const auto types = host.knownList.getTypes();
    const auto it = std::find_if (types.begin(), types.end(), [] (const auto& d) { return d.name == "VxTestGain"; });
    ASSERT_NE (it, types.end());

    auto& slot = engine.channel (0).inserts[0];
    ASSERT_EQ (load (slot, *it), "");
    // Moved away from its starting value, so that finding 0.8 in the other slot proves the state
    // was restored and not just a new plug-in created.
    slot.plugin->getParameters()[0]->setValueNotifyingHost (0.8f); // gain 1.6 of 0..2
    const auto json = PluginHost::slotToVar (slot, true);
    EXPECT_EQ (json["type"].toString(), "plugin");
    EXPECT_EQ (json["pluginName"].toString(), "VxTestGain");

    auto& target = engine.channel (1).inserts[3];
    host.slotFromVar (engine, target, json, true);
    // slotFromVar starts an asynchronous load as well. The target slot was empty, so a plug-in in
    // it marks the completion.
    ASSERT_TRUE (pumpUntil ([&] { return target.plugin != nullptr; }));
    EXPECT_NEAR (gainParameter (*target.plugin), 0.8f, 1e-4f);
    EXPECT_EQ (target.type.load(), 7);
}

TEST_F (HostFixture, BundleThatAbortsWhileScannedIsBlacklistedAndTheProgramCarriesOn)
{
    const juce::File folder (VXTEST_CRASH_FOLDER);
    const auto bundle = folder.getChildFile ("VxTestCrash.vst3");
    ASSERT_TRUE (bundle.isDirectory());
    auto& vst3 = *host.formatManager.getFormat (1);
    // The bundle aborts when it is loaded, yet the call has to return with 0 types found and this
    // process still running; the path then goes on the blacklist.
    EXPECT_EQ (host.scanFile (vst3, bundle.getFullPathName()), 0);
    EXPECT_TRUE (host.knownList.getBlacklistedFiles().contains (bundle.getFullPathName()));
    EXPECT_EQ (host.knownList.getNumTypes(), 0);

    // A folder scan skips it from now on, and the list keeps the blacklisting across a restart.
    EXPECT_EQ (host.scan (juce::FileSearchPath (folder.getFullPathName())), 1); // the system delay
    // `host` is still alive when `next` starts and would otherwise write its list only at
    // shutdown, so the save is explicit.
    EXPECT_TRUE (host.save());
    PluginHost next;
    EXPECT_TRUE (next.knownList.getBlacklistedFiles().contains (bundle.getFullPathName()));
}
