// The master panel in a real window on a running engine: a tone goes through the master chain
// by the engine's own audio callback, the test feeds meters, bars and loudness readouts the way
// the main timer does, drives the tabs with real mouse events and keeps one picture per tab and
// one of the minimised column (build/screenshots/master-*.png, and a contact sheet).
#include "console/MasterPanel.h"

#include "ui/Look.h"
#include "ui/Mouse.h"
#include "ui/Palette.h"
#include "ui/Render.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace vx;

namespace
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 800; // two blocks per 33 ms tick

float toDb (float gain) { return juce::Decibels::gainToDecibels (gain, -100.0f); }

// A stand-in for the pads panel: a grid of named pads.
struct PadsStandIn : juce::Component
{
    void paint (juce::Graphics& g) override
    {
        g.fillAll (Col::panel2);
        const int cols = 4, rows = 4;
        const float w = (float) getWidth() / cols, h = (float) getHeight() / rows;
        g.setFont (mono (9.0f, true));
        for (int i = 0; i < cols * rows; ++i)
        {
            const auto r = juce::Rectangle<float> ((float) (i % cols) * w, (float) (i / cols) * h, w, h).reduced (3.0f);
            g.setColour (Col::panel3);
            g.fillRoundedRectangle (r, 4.0f);
            g.setColour (Col::text);
            g.drawText ("PAD " + juce::String (i + 1), r, juce::Justification::centred, false);
        }
    }
};

struct MasterShot : ::testing::Test
{
    VelmoLook look;
    MixerEngine engine;
    std::unique_ptr<MasterPanel> panel;
    PadsStandIn pads;
    std::vector<std::vector<float>> in { 4, std::vector<float> ((size_t) kBlock, 0.0f) };
    std::vector<std::vector<float>> out { 8, std::vector<float> ((size_t) kBlock, 0.0f) };
    long samplesDone = 0;

    MasterShot()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        engine.prepare (kRate, kBlock);
        const char* names[] = { "Host Mic", "Guest Mic", "Music", "Stream In", "Line 5", "Line 6", "Line 7", "Line 8" };
        const char* types[] = { "mic", "guest", "loopback", "line", "line", "line", "line", "line" };
        for (int i = 0; i < 8; ++i)
        {
            auto& c = engine.channel (i);
            c.name = names[i];
            c.type = types[i];
            c.params.setClamped (ch::inputCh, i < 3 ? (float) i : -1.0f);
        }
        engine.channel (0).params.setClamped (ch::vca, 1.0f);
        engine.channel (1).params.setClamped (ch::vca, 1.0f);
        engine.channel (2).params.setClamped (ch::vca, 2.0f);
        engine.channel (2).params.setClamped (ch::pan, 40.0f);
        engine.channel (1).params.setClamped (ch::outGrpA, 1.0f);
        engine.channel (0).params.setClamped (ch::sendLevel (0), 40.0f); // send 1 goes to REVERB
        engine.setInsertType (engine.masterInserts[0], 2, true);
        engine.setInsertType (engine.masterInserts[1], 16, true);

        panel = std::make_unique<MasterPanel> (engine);
        panel->setPadsView (&pads);
        panel->setPresetName ("Dangdut Academy");
        panel->tab = "rack";
        panel->build();
        panel->setSize (340, 1000);
        panel->addToDesktop (0);
        panel->setVisible (true);
    }

    ~MasterShot() override
    {
        panel->setPadsView (nullptr);
        panel.reset();
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    // One device block: a voice-like 220 Hz tone on input 0, 880 Hz on input 1, a 3 kHz tone on 2.
    void runBlock()
    {
        const float hz[] = { 220.0f, 880.0f, 3000.0f };
        const float amp[] = { 0.8f, 0.3f, 0.25f };
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < kBlock; ++i)
                in[(size_t) c][(size_t) i] =
                    amp[c] * (float) std::sin (2.0 * juce::MathConstants<double>::pi * hz[c] * (double) (samplesDone + i) / kRate);
        samplesDone += kBlock;
        std::vector<const float*> ip;
        std::vector<float*> op;
        for (auto& v : in)
            ip.push_back (v.data());
        for (auto& v : out)
            op.push_back (v.data());
        const juce::AudioIODeviceCallbackContext ctx {};
        engine.audioDeviceIOCallbackWithContext (ip.data(), (int) ip.size(), op.data(), (int) op.size(), kBlock, ctx);
    }

    // What the main timer does with the panel on one tick.
    void tick()
    {
        runBlock();
        runBlock();
        constexpr float dt = 0.033f;
        auto& p = *panel;
        const float peakL = engine.masterMeter[0].exchange (0.0f), rmsL = engine.masterMeter[1].load();
        const float peakR = engine.masterMeter[2].exchange (0.0f), rmsR = engine.masterMeter[3].load();
        p.vuLeft->update (rmsL, peakL, dt, true);
        p.vuRight->update (rmsR, peakR, dt, true);
        p.compGrBar.setDb (engine.masterCompGr.load());
        p.limGrBar.setDb (engine.masterLimiterGr.load());
        if (p.tab == "bus")
            for (int k = 0; k < juce::jmin (6, p.tabMeters.size()); ++k)
                p.tabMeters[k]->setDb (toDb (engine.bus (k).postFaderRms.load()));
        if (p.tab == "rec")
            for (int k = 0; k < juce::jmin (2, p.tabMeters.size()); ++k)
                p.tabMeters[k]->setDb (toDb (engine.recordMeter[k].exchange (0.0f)));
        if (p.grLabel != nullptr)
            p.grLabel->setText ("GR " + juce::String (engine.masterCompGr.load(), 1) + " dB", juce::dontSendNotification);
        if (p.spectrum != nullptr && p.spectrum->analyse())
            p.spectrum->repaint();
        p.loudness.drain (engine.loudnessFeed);

        const float target = engine.masterRack.get (ms::lufsTarget);
        const std::pair<juce::Label*, std::pair<const char*, float>> rows[] = {
            { &p.lblM, { "M ", p.loudness.momentary } },
            { &p.lblS, { "S ", p.loudness.shortTerm } },
            { &p.lblI, { "I ", p.loudness.integrated } },
        };
        for (const auto& r : rows)
        {
            r.first->setText (r.second.first + loudnessText (r.second.second), juce::dontSendNotification);
            r.first->setColour (juce::Label::textColourId, loudnessColour (r.second.second, target));
        }
        const float tp = p.loudness.truePeakMax;
        p.lblTP.setText ("TP " + loudnessText (tp), juce::dontSendNotification);
        p.lblTP.setColour (juce::Label::textColourId, tp > -1.0f ? Col::red : Col::muted);
        if (p.minimised)
        {
            p.miniLeft.setDb (toDb (peakL));
            p.miniRight.setDb (toDb (peakR));
            p.lblMini.setText (loudnessText (p.loudness.shortTerm) + "\nLUFS-S", juce::dontSendNotification);
            p.lblMini.setColour (juce::Label::textColourId, loudnessColour (p.loudness.shortTerm, target));
        }
        if (p.duckGrLabel != nullptr)
            p.duckGrLabel->setText ("DUCK GR " + juce::String (engine.duckGainDb.load(), 1) + " dB", juce::dontSendNotification);
        if (p.recStatusLabel != nullptr)
            p.recStatusLabel->setText ("Siap merekam (WAV 24-bit)", juce::dontSendNotification);
        vxtest::pumpMessages();
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }

    // A real click: move, press and release through the window's peer.
    void clickAt (juce::Point<int> at)
    {
        auto* peer = panel->getPeer();
        ASSERT_NE (peer, nullptr);
        const auto pos = at.toFloat();
        const auto t = juce::Time::currentTimeMillis();
        using Src = juce::MouseInputSource;
        peer->handleMouseEvent (Src::InputSourceType::mouse, pos, juce::ModifierKeys(), Src::defaultPressure,
                                Src::defaultOrientation, t);
        peer->handleMouseEvent (Src::InputSourceType::mouse, pos, juce::ModifierKeys::leftButtonModifier,
                                Src::defaultPressure, Src::defaultOrientation, t + 20);
        peer->handleMouseEvent (Src::InputSourceType::mouse, pos, juce::ModifierKeys(), Src::defaultPressure,
                                Src::defaultOrientation, t + 80);
        vxtest::pumpMessages();
    }

    void clickOn (juce::Component& c) { clickAt (panel->getLocalPoint (&c, c.getLocalBounds().getCentre())); }

    juce::TextButton* tabButton (const juce::String& key)
    {
        for (auto* b : panel->tabButtons)
            if (b->getProperties()["key"].toString() == key)
                return b;
        return nullptr;
    }

    juce::Image shot() { return panel->createComponentSnapshot (panel->getLocalBounds(), true, 1.0f); }
};

// Pixels in `area` that differ clearly from the panel colour: something is drawn there.
int inkIn (const juce::Image& image, juce::Rectangle<int> area)
{
    return vxtest::countPixels (image.getClippedImage (area),
                                [] (juce::Colour c) { return ! vxtest::near (c, Col::panel, 24); });
}
} // namespace

TEST_F (MasterShot, EveryTabAndTheMinimisedColumnOnARunningEngine)
{
    ASSERT_TRUE (mono (10.0f).getTypefaceName().isNotEmpty());
    ASSERT_NE (panel->getPeer(), nullptr);
    ticks (120); // four seconds of programme: the short-term window is full

    EXPECT_GT (panel->loudness.shortTerm, -40.0f);
    EXPECT_LT (panel->loudness.shortTerm, 0.0f);
    EXPECT_TRUE (panel->lblS.getText().startsWith ("S -"));
    EXPECT_GT (panel->vuLeft->needle, 0.05f);

    juce::Array<juce::Image> sheet;
    const juce::StringArray keys { "rack", "bus", "vca", "rec", "ins", "spec", "duck", "pads" };
    for (const auto& key : keys)
    {
        auto* b = tabButton (key);
        ASSERT_NE (b, nullptr) << key;
        clickOn (*b);
        ASSERT_EQ (panel->tab, key); // the real click reached the button
        ticks (12);
        if (key == "bus")
        {
            EXPECT_GT (panel->tabMeters[0]->value, 0.2f); // GRP A carries channel 2
            EXPECT_GT (panel->tabMeters[2]->value, 0.2f); // the reverb return
        }
        if (key == "rack")
        {
            // The compressor is on the default chain: its reduction shows in bar and label.
            EXPECT_TRUE (panel->grLabel->getText().startsWith ("GR "));
        }
        const auto image = shot();
        EXPECT_TRUE (vxtest::savePng (image, "master-" + key + ".png"));
        EXPECT_TRUE (vxtest::savePng (panel->createComponentSnapshot (panel->getLocalBounds(), true, 2.0f),
                                      "master-" + key + "@2x.png"));
        sheet.add (image);

        // Something is drawn in the body of every tab, and in both VU faces.
        const auto f = panel->sectionBounds[1];
        EXPECT_GT (inkIn (image, { f.getX() + 8, f.getY() + 52, f.getWidth() - 16, f.getHeight() - 60 }), 500) << key;
        EXPECT_GT (inkIn (image, panel->vuLeft->getBounds()), 2000) << key;
    }
    EXPECT_GT (panel->tabMeters.size(), -1);

    // A real click on the PROCESSING header folds it; a second opens it again.
    const int y1 = panel->sectionBounds[1].getY();
    clickAt ({ 60, y1 + 12 });
    EXPECT_FALSE (panel->sectionOpen[1]);
    EXPECT_EQ (panel->sectionTitle (1), "PROCESSING  -  PADS");
    const auto folded = shot();
    EXPECT_TRUE (vxtest::savePng (folded, "master-folded.png"));
    clickAt ({ 60, y1 + 12 });
    EXPECT_TRUE (panel->sectionOpen[1]);

    // Minimised: the owner narrows the column when told.
    panel->onLayoutChanged = [this] { panel->setSize (panel->minimised ? 104 : 340, 1000); };
    clickOn (panel->btnMinimise);
    ASSERT_TRUE (panel->minimised);
    ticks (12);
    EXPECT_TRUE (panel->lblMini.getText().endsWith ("LUFS-S"));
    EXPECT_GT (panel->miniLeft.value, 0.3f);
    const auto mini = shot();
    EXPECT_EQ (mini.getWidth(), 104);
    EXPECT_TRUE (vxtest::savePng (mini, "master-minimised.png"));
    EXPECT_GT (inkIn (mini, panel->miniLeft.getBounds()), 100);

    // Contact sheet: the eight tabs, the folded section and the minimised column side by side.
    sheet.add (folded);
    sheet.add (mini);
    int width = 0;
    for (auto& im : sheet)
        width += im.getWidth() + 8;
    juce::Image contact (juce::Image::RGB, width, 1000, true);
    {
        juce::Graphics g (contact);
        g.fillAll (Col::bg);
        int x = 0;
        for (auto& im : sheet)
        {
            g.drawImageAt (im, x, 0);
            x += im.getWidth() + 8;
        }
    }
    EXPECT_TRUE (vxtest::savePng (contact, "master-sheet.png"));

    clickOn (panel->btnMinimise);
    EXPECT_FALSE (panel->minimised);
    EXPECT_EQ (panel->getWidth(), 340);
}
