// The screenshot run's capture and its views: each view name puts the read-only console into a
// state, or builds a panel that is rendered offscreen without a window. Two views also report on
// standard error whether the master's rack sub-tab buttons work: "clicktest" clicks them and
// "hittest" asks what the mouse would hit at their centres.
#include "app/Screenshots.h"

#include "app/MainComponent.h"
#include "app/RunModes.h"
#include "integration/RemotePanel.h"
#include "integration/SetupWindow.h"
#include "panels/DiagPanel.h"
#include "panels/EffectEditor.h"
#include "panels/FxEditor.h"
#include "panels/PadEditor.h"
#include "panels/PadsPanel.h"
#include "panels/PlayerPanel.h"
#include "panels/PrefsPanel.h"
#include "panels/RoutingView.h"
#include "session/Prefs.h"
#include "session/SecureRandom.h"
#include "ui/Icons.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <memory>
#include <typeinfo>

namespace vx
{

namespace
{
using Made = std::unique_ptr<juce::Component>;

void report (const juce::String& text)
{
    std::fputs (text.toRawUTF8(), stderr);
    std::fflush (stderr);
}

// The master's rack sub-tab buttons in a depth-first walk, children before their parent.
void collectRackTabs (juce::Component& c, juce::Array<juce::TextButton*>& found)
{
    for (auto* child : c.getChildren())
        collectRackTabs (*child, found);
    if (auto* b = dynamic_cast<juce::TextButton*> (&c))
        if ((bool) b->getProperties()["rackTab"])
            found.add (b);
}

juce::Array<juce::TextButton*> rackTabs (juce::Component& root)
{
    juce::Array<juce::TextButton*> found;
    collectRackTabs (root, found);
    return found;
}

juce::String className (const juce::Component& c)
{
    const char* mangled = typeid (c).name();
    int status = 0;
    std::unique_ptr<char, void (*) (void*)> readable (abi::__cxa_demangle (mangled, nullptr, nullptr, &status), std::free);
    return status == 0 && readable != nullptr ? juce::String (readable.get()) : juce::String (mangled);
}

// Clicks "IMAGER", "EQ", "LIMIT", "COMP", "EQ" 300 ms apart and records, 200 ms after each click,
// which rack module the master shows; one "CLICKTEST " line at 1900 ms.
void clickTest (juce::Component::SafePointer<MainComponent> safe)
{
    static const char* const names[] = { "IMAGER", "EQ", "LIMIT", "COMP", "EQ" };
    auto results = std::make_shared<juce::StringArray>();
    for (int i = 0; i < (int) std::size (names); ++i)
    {
        const juce::String name (names[i]);
        juce::Timer::callAfterDelay (300 + 300 * i, [safe, name] {
            if (safe != nullptr)
                for (auto* b : rackTabs (*safe))
                    if (b->getButtonText() == name)
                    {
                        b->triggerClick();
                        break;
                    }
        });
        juce::Timer::callAfterDelay (500 + 300 * i, [safe, name, results] {
            const auto module = safe != nullptr && safe->masterPanel != nullptr ? safe->masterPanel->rackModule : juce::String();
            results->add (name + " -> " + module);
        });
    }
    juce::Timer::callAfterDelay (1900, [results] { report ("CLICKTEST " + results->joinIntoString (", ") + "\n"); });
}

// One line per rack sub-tab button: what the main component finds at the button's centre.
void hitTest (MainComponent& main)
{
    juce::StringArray lines;
    for (auto* b : rackTabs (main))
    {
        const auto centre = main.getLocalPoint (b, juce::Point<int> (b->getWidth() / 2, b->getHeight() / 2));
        auto line = b->getButtonText() + " visible=" + (b->isShowing() ? "1" : "0") + " -> ";
        if (auto* hit = main.getComponentAt (centre))
            line << className (*hit) << " '" << hit->getName() << "'" << (hit == b ? " (OK)" : "");
        else
            line << "null";
        lines.add (line);
    }
    report ("HITTEST\n" + lines.joinIntoString ("\n") + "\n");
}

Made settingsAt (MainComponent& main, int tab)
{
    return std::make_unique<SetupWindow> (main.settingsContext(), tab);
}

void rebuildMasterTab (MainComponent& main, const juce::String& tab)
{
    main.masterPanel->tab = tab;
    main.masterPanel->build();
}

void setStripTabs (MainComponent& main, const char* even, const char* odd)
{
    for (int k = 0; k < main.strips.size(); ++k)
    {
        main.strips[k]->tab = k % 2 == 0 ? even : odd;
        main.strips[k]->buildTab();
    }
}

void sharedLayout()
{
    if (ChannelStrip::onSharedLayout)
        ChannelStrip::onSharedLayout();
}

// The web remote's PIN for the picture: the run's VX_SCREENSHOT_REMOTE_PIN when it is six
// digits, else a fresh one; never one built into the program.
juce::String screenshotRemotePin()
{
    if (const char* v = std::getenv ("VX_SCREENSHOT_REMOTE_PIN"))
    {
        const juce::String pin (v);
        if (pin.length() == 6 && pin.containsOnly ("0123456789"))
            return pin;
    }
    return newRemotePin();
}

// The catalogue type an "effect..." view puts on its slot; any other such name gets the pitch
// corrector.
int effectViewType (const juce::String& name)
{
    static const std::pair<const char*, int> types[] = { { "effect", 30 },  { "effect2", 13 }, { "effect4", 51 },
                                                         { "effect5", 52 }, { "effect6", 53 }, { "effect7", 11 },
                                                         { "effect8", 36 }, { "effect9", 39 } };
    for (const auto& [view, type] : types)
        if (name == view)
            return type;
    return 20;
}

// Four decaying 24000-sample tone bursts under a slow swell, on both channels, put on the pad the
// way a loaded sound is: the buffers are swapped under the engine's lock, the old one freed after.
void putDrumLoop (MixerEngine& engine, int pad)
{
    constexpr int kLength = 96000;
    juce::AudioBuffer<float> sound (2, kLength);
    for (int n = 0; n < kLength; ++n)
    {
        const double x = 0.8 * std::exp (-(double) (n % 24000) / 6000.0) * std::sin (0.02 * n)
                       * (0.6 + 0.4 * std::sin (0.0007 * n));
        sound.setSample (0, n, (float) x);
        sound.setSample (1, n, (float) x);
    }
    auto& p = engine.pads[pad];
    {
        const juce::SpinLock::ScopedLockType sl (engine.lock);
        p.playing = false;
        p.command = MixerEngine::Pad::None;
        std::swap (p.sample, sound);
        p.length = kLength;
        p.position = 0;
    }
    p.name = "DRUM LOOP";
}

struct View
{
    const char* name;
    bool prefix;
    Made (*make) (MainComponent&, const juce::String& name);
};

// In the order the names are tested; a name that none matches shows the settings window.
const View views[] = {
    { "fx", false, [] (MainComponent& m, const juce::String&) -> Made { return std::make_unique<FxEditor> (m.engine); } },
    { "effect", true, [] (MainComponent& m, const juce::String& name) -> Made {
         auto& slot = m.engine.channel (0).inserts[3];
         const int type = effectViewType (name);
         m.engine.setInsertType (slot, type, true);
         if (type == 13)
             slot.sc = 2; // the sidechain compressor listens to channel 3
         return std::make_unique<EffectEditor> (m.engine, slot, "CH 1 " + m.engine.channel (0).name);
     } },
    { "padedit", false, [] (MainComponent& m, const juce::String&) -> Made {
         constexpr int kPad = 2;
         auto& pad = m.engine.pads[kPad];
         if (pad.length.load() <= 0)
             putDrumLoop (m.engine, kPad);
         pad.start = 0.12f;
         pad.end = 0.8f;
         pad.choke = 1;
         pad.note = 36;
         pad.velocity = true;
         pad.mode = 1;
         return std::make_unique<PadEditor> (m.engine, kPad);
     } },
    { "icons", false, [] (MainComponent&, const juce::String&) -> Made {
         auto picker = std::make_unique<IconPicker> ("mic", juce::StringArray { "SOUNDBOARD", "VOKAL" });
         picker->setSize (900, 1500);
         return picker;
     } },
    { "routing", false, [] (MainComponent& m, const juce::String&) -> Made {
         auto panel = std::make_unique<RoutingPanel> (m.engine, m.deviceManager);
         panel->setSize (1300, 1400);
         return panel;
     } },
    { "master_", true, [] (MainComponent& m, const juce::String& name) -> Made {
         m.masterPanel->rackModule = name.substring (7);
         rebuildMasterTab (m, "rack");
         return nullptr;
     } },
    { "clicktest", false, [] (MainComponent& m, const juce::String&) -> Made {
         // The times count from when the picture has been written: writing it holds the message
         // thread long enough for a click and its reading to fall due together.
         juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<MainComponent> (&m)] { clickTest (safe); });
         return nullptr;
     } },
    { "hittest", false, [] (MainComponent& m, const juce::String&) -> Made {
         hitTest (m);
         return nullptr;
     } },
    { "rackall", false, [] (MainComponent&, const juce::String&) -> Made {
         ChannelStrip::rackOpen.fill (true);
         sharedLayout();
         return nullptr;
     } },
    { "rackfold", false, [] (MainComponent& m, const juce::String&) -> Made {
         ChannelStrip::rackOpen = { true, false, false, false };
         m.engine.channel (1).params.setClamped (ch::numInserts, 6.0f);
         m.engine.channel (2).params.setClamped (ch::numSends, 6.0f);
         if (m.strips.size() >= 3)
             for (const auto& [strip, tab] : { std::pair { 1, "ins" }, std::pair { 2, "fx" } })
             {
                 m.strips[strip]->tab = tab;
                 m.strips[strip]->buildTab();
             }
         sharedLayout();
         return nullptr;
     } },
    { "player", false, [] (MainComponent& m, const juce::String&) -> Made { return std::make_unique<PlayerPanel> (m.engine); } },
    { "diag", false, [] (MainComponent& m, const juce::String&) -> Made {
         return std::make_unique<DiagPanel> (m.engine, m.deviceManager);
     } },
    { "remote", false, [] (MainComponent& m, const juce::String&) -> Made {
         // The panel shows the preference's PIN; the run saves no preference.
         auto& prefs = Prefs::get();
         prefs.remotePin = screenshotRemotePin();
         m.webRemote.start (18787, prefs.remotePin, "127.0.0.1");
         return std::make_unique<RemotePanel> (m.webRemote);
     } },
    { "prefs", false, [] (MainComponent& m, const juce::String&) -> Made { return std::make_unique<PrefsPanel> (m.deviceManager); } },
    { "insmenu", false, [] (MainComponent& m, const juce::String&) -> Made {
         auto& inserts = m.engine.channel (0).inserts;
         m.engine.setInsertType (inserts[0], 16, true);
         m.engine.setInsertType (inserts[1], 31, true);
         m.rebuildStrips();
         return nullptr;
     } },
    { "pads", false, [] (MainComponent& m, const juce::String&) -> Made {
         auto panel = std::make_unique<PadsPanel> (m.engine);
         panel->setSize (900, 540);
         return panel;
     } },
    { "padspin", false, [] (MainComponent& m, const juce::String&) -> Made {
         auto& pads = *m.padsPanel;
         pads.compact = true;
         if (pads.pinButton.getButtonText() != "UNPIN")
         {
             pads.pinButton.setButtonText ("UNPIN");
             pads.pinButton.repaint();
         }
         pads.resized();
         m.masterPanel->setPadsView (&pads);
         m.resized();
         return nullptr;
     } },
    { "mini", false, [] (MainComponent& m, const juce::String&) -> Made {
         m.masterPanel->minimised = true;
         m.resized();
         m.masterPanel->resized();
         return nullptr;
     } },
    { "accordion", false, [] (MainComponent& m, const juce::String&) -> Made {
         m.masterPanel->sectionOpen[1] = false;
         m.masterPanel->resized();
         m.masterPanel->repaint();
         return nullptr;
     } },
    { "duck", false, [] (MainComponent& m, const juce::String&) -> Made {
         rebuildMasterTab (m, "duck");
         return nullptr;
     } },
    { "buses", false, [] (MainComponent& m, const juce::String&) -> Made {
         m.btnBus.setToggleState (true, juce::dontSendNotification);
         m.showBus = true;
         rebuildMasterTab (m, "bus");
         setStripTabs (m, "fx", "ins");
         m.resized();
         return nullptr;
     } },
    { "vca", false, [] (MainComponent& m, const juce::String&) -> Made {
         rebuildMasterTab (m, "vca");
         setStripTabs (m, "ins", "ins");
         return nullptr;
     } },
    { "detect", false, [] (MainComponent& m, const juce::String&) -> Made { return settingsAt (m, 1); } },
    { "apps", false, [] (MainComponent& m, const juce::String&) -> Made { return settingsAt (m, 2); } },
    { "plugins", false, [] (MainComponent& m, const juce::String&) -> Made { return settingsAt (m, 3); } },
};

bool matches (const View& view, const juce::String& name)
{
    return view.prefix ? name.startsWith (view.name) : name == view.name;
}
} // namespace

std::unique_ptr<juce::Component> MainComponent::makeDialog (const juce::String& name)
{
    for (const auto& view : views)
        if (matches (view, name))
            return view.make (*this, name);
    return settingsAt (*this, 0);
}

juce::StringArray screenshotViewNames()
{
    juce::StringArray names;
    for (const auto& view : views)
        names.add (juce::String (view.name) + (view.prefix ? "*" : ""));
    return names;
}

int captureScreenshot (MainComponent& main, const juce::String& path, const juce::String& commandLine)
{
    const auto view = screenshotView (commandLine);
    const Made made = view.isNotEmpty() ? main.makeDialog (view) : nullptr;
    juce::Component& target = made != nullptr ? *made : main;
    // A tip opened by wherever the pointer happens to rest is no part of the view.
    main.tooltipWindow.hideTip();
    writeShot (target.createComponentSnapshot (target.getLocalBounds(), true, kShotScale), path);
    return view == "clicktest" ? 2600 : 0;
}

} // namespace vx
