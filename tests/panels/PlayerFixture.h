#pragma once
// A prepared engine, the application look, a temporary home whose recordings folder the test
// owns, and a player panel on them; audio files written as the recorder would.
#include "panels/PlayerPanel.h"
#include "prefs/TempHome.h"
#include "session/Prefs.h"
#include "support/MessagePump.h"
#include "ui/HookRecorder.h"
#include "ui/Look.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace vxtest
{
struct PlayerFixture : HookFixture
{
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 256;

    TempHome home;
    vx::VelmoLook look;
    juce::File folder = home.root.getChildFile ("takes");
    juce::String savedFolder = vx::Prefs::get().recFolder;
    std::unique_ptr<vx::MixerEngine> engine = std::make_unique<vx::MixerEngine>();
    std::unique_ptr<vx::PlayerPanel> panel;

    PlayerFixture()
    {
        juce::LookAndFeel::setDefaultLookAndFeel (&look);
        folder.createDirectory();
        vx::Prefs::get().recFolder = folder.getFullPathName();
        engine->prepare (kRate, kBlock);
    }
    ~PlayerFixture() override
    {
        panel.reset();
        engine->player.stop();
        engine.reset();
        vx::Prefs::get().recFolder = savedFolder;
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    }

    vx::PlayerPanel& open()
    {
        panel = std::make_unique<vx::PlayerPanel> (*engine);
        return *panel;
    }

    // A stereo 16-bit WAV of a 440 Hz tone at `peak`, `seconds` long, dated `age` seconds back.
    static juce::File writeTone (const juce::File& file, double seconds, float peak = 0.5f, int ageSeconds = 0)
    {
        file.deleteFile();
        const int n = (int) (seconds * kRate);
        juce::AudioBuffer<float> audio (2, n);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < 2; ++c)
                audio.setSample (c, i, peak * (float) std::sin (juce::MathConstants<double>::twoPi * 440.0 * i / kRate));
        {
            auto stream = std::make_unique<juce::FileOutputStream> (file);
            juce::WavAudioFormat wav;
            std::unique_ptr<juce::AudioFormatWriter> w (wav.createWriterFor (stream.get(), kRate, 2, 16, {}, 0));
            if (w != nullptr)
            {
                stream.release();
                w->writeFromAudioSampleBuffer (audio, 0, n);
            }
        }
        if (ageSeconds != 0)
            file.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::seconds (ageSeconds));
        return file;
    }

    // Plays through the callback until the player has passed `seconds` (its read-ahead thread
    // needs a moment to start); false when it did not get there within the time given.
    bool playUntil (double seconds, int timeoutMs = 5000)
    {
        return pumpUntil ([&] {
            runBlocks (8);
            return engine->player.getCurrentPosition() >= seconds;
        }, timeoutMs);
    }

    // Device blocks through the engine's callback: silence in, the mix out.
    void runBlocks (int blocks)
    {
        std::vector<float> inL (kBlock), inR (kBlock), outL (kBlock), outR (kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            const float* ins[] = { inL.data(), inR.data() };
            float* outs[] = { outL.data(), outR.data() };
            engine->audioDeviceIOCallbackWithContext (ins, 2, outs, 2, kBlock, {});
        }
    }
};
} // namespace vxtest
