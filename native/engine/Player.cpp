// File player: loading and transport on the message thread, one block per callback.
#include "engine/MixerEngine.h"

namespace vx
{

bool MixerEngine::loadPlayerFile (const juce::File& file)
{
    std::unique_ptr<juce::AudioFormatReader> reader (formatManager.createReaderFor (file));
    if (reader == nullptr)
        return false;
    const double fileRate = reader->sampleRate;
    auto source = std::make_unique<juce::AudioFormatReaderSource> (reader.release(), true);
    source->setLooping (false);

    player.stop();
    player.setSource (source.get(), 32768, &playerThread, fileRate, 2);
    {
        // The audio thread reads playerSource: exchange it under the engine lock, free it after.
        const juce::SpinLock::ScopedLockType sl (lock);
        std::swap (playerSource, source);
    }
    playerFile = file;
    source.reset();
    return true;
}

void MixerEngine::playerPlay (bool play)
{
    if (playerSource == nullptr)
        return;
    if (! play)
    {
        player.stop();
        return;
    }
    // Positions as the transport plays them, not the read-ahead's.
    if (! playerSource->isLooping() && player.getNextReadPosition() >= player.getTotalLength())
        player.setPosition (0.0);
    player.start();
}

int MixerEngine::PlayerLooper::useTimeSlice()
{
    if (restart.exchange (false))
    {
        engine.player.setPosition (0.0);
        engine.player.start();
    }
    return 5;
}

void MixerEngine::renderPlayer (int n) noexcept
{
    clearForBlock (playerBuffer, n);
    if (playerSource == nullptr || panic.load())
        return;

    const juce::AudioSourceChannelInfo info (&playerBuffer, 0, n);
    player.getNextAudioBlock (info);

    // The transport's end test reads atomics only; its position getters would lock.
    if (masterRack.on (ms::playerLoop) && ! playerSource->isLooping() && player.hasStreamFinished())
        playerLooper.restart.store (true); // restarts within a few ms, off this thread

    playerBuffer.applyGain (0, n, dbToGain (masterRack.get (ms::playerGain)));
}

} // namespace vx
