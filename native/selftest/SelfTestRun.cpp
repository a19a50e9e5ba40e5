/*
 * Drives consoles block by block through their audio device callback and turns the results into
 * report text. A check fills the run's input buffers, often with sineBlock, passes them through a
 * prepared engine with feed, and measures the outputs or the engine's meters. The input buffers
 * and the sine phase belong to the run and are shared by all consoles it feeds, so one check's
 * input stays there until something overwrites it. Result lines collect in the run until report
 * joins them.
 */
#include "selftest/SelfTestRun.h"

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace vx::selftest
{

juce::String fixed (double value, int decimals)
{
    std::ostringstream out;
    // A new stream takes the global locale, which could bring a decimal comma or grouped digits;
    // the classic locale has neither.
    out.imbue (std::locale::classic());
    out << std::fixed << std::setprecision (decimals) << value;
    return out.str();
}

juce::String general (double value)
{
    std::ostringstream out;
    out.imbue (std::locale::classic());
    out << value;
    return out.str();
}

juce::String whole (long long value)
{
    return juce::String ((juce::int64) value);
}

double meterDb (double linear)
{
    // 1e-6 is exactly -120 dB, so the floor joins the curve without a jump. Zero never reaches the
    // logarithm, and a NaN fails the comparison and also reads -120.
    return linear > 1e-6 ? 20.0 * std::log10 (linear) : -120.0;
}

double levelOfSquares (double sumOfSquares, int blocks)
{
    // The added 1e-12 puts silence at -120 dB. A sine of amplitude 0.1 has a mean square of 0.005
    // and reads about -23.0 dB. `blocks` must be above zero.
    return 10.0 * std::log10 (sumOfSquares / ((double) blocks * kBlock) + 1e-12);
}

juce::AudioBuffer<float> padTestTone (int frames)
{
    juce::AudioBuffer<float> tone (2, frames);
    for (int n = 0; n < frames; ++n)
    {
        const auto s = (float) (0.3 * std::sin (0.05 * n));
        tone.setSample (0, n, s);
        tone.setSample (1, n, s);
    }
    return tone;
}

void disconnectInputs (MixerEngine& e)
{
    for (int i = 0; i < MixerEngine::kMaxChannels; ++i)
        set (e.channel (i), ch::inputCh, -1.0f);
}

//==============================================================================
OwnEngine::OwnEngine (bool withPluginHost)
    : enginePtr (std::make_unique<MixerEngine>()), engine (*enginePtr)
{
    if (withPluginHost)
        pluginHost = std::make_unique<PluginHost>();
    sessionPtr = std::make_unique<Session> (engine);
    // Set before loadDefaults so that the session already has its host while loading; null for a
    // console without one.
    sessionPtr->host = pluginHost.get();
    sessionPtr->loadDefaults();
}

OwnEngine::~OwnEngine()
{
    // The session refers to both the engine and the host, so it goes before either of them.
    sessionPtr.reset();
    if (pluginHost != nullptr)
    {
        pluginHost->save();
        pluginHost.reset();
    }
    enginePtr.reset();
}

void OwnEngine::startOffline()
{
    engine.prepare (kRate, kBlock);
    setMaster (engine, ms::onAir, 1.0f);
    disconnectInputs (engine);
}

//==============================================================================
Run::Run()
{
    // Unlike startOffline, this leaves the channels' inputs as the default scene set them.
    engine.prepare (kRate, kBlock);
    setMaster (engine, ms::onAir, 1.0f);
}

// Members go in reverse order, auDescriptions before the first engine, so removeHostedPlugins must
// have run by then.
Run::~Run() = default;

void Run::sineBlock (float amplitude) noexcept
{
    for (auto& s : in0)
    {
        s = (float) std::sin (phase) * amplitude;
        // Never reset, so the sine continues without a jump from block to block, even between
        // consoles.
        phase += kSineStep;
    }
}

void Run::feed (MixerEngine& e)
{
    feed (e, outputs, 2);
}

void Run::feed (MixerEngine& e, float* const* outs, int numOuts)
{
    juce::AudioIODeviceCallbackContext context;
    e.audioDeviceIOCallbackWithContext (inputs, 2, outs, numOuts, kBlock, context);
}

double Run::outputLevel (int blocks, float amplitude)
{
    double sum = 0.0;
    bool finite = true;
    for (int b = 0; b < blocks; ++b)
    {
        sineBlock (amplitude);
        feed (engine);
        for (const float s : out0)
        {
            const float square = s * s;
            sum += square;
            // Once false it stays false, so a single NaN or infinity anywhere in the render gives
            // 999.
            finite = finite && std::isfinite (s);
        }
    }
    return finite ? levelOfSquares (sum, blocks) : 999.0;
}

void Run::removeHostedPlugins()
{
    for (int i = 0; i < MixerEngine::kMaxChannels; ++i)
        for (auto& slot : engine.channel (i).inserts)
            if (slot.plugin != nullptr)
                engine.removePlugin (slot);
}

juce::String Run::report() const
{
    return "SELFTEST\n" + lines.joinIntoString ("\n");
}

//==============================================================================
juce::File tempItem (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name);
}

void removeItem (const juce::File& item)
{
    if (item.isDirectory())
        item.deleteRecursively();
    else if (item.existsAsFile())
        item.deleteFile();
}

} // namespace vx::selftest
