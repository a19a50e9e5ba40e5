// File player: loading and transport on the message thread, one block per callback. The audio
// thread reads only the player's ring and atomics (see FilePlayer.h).
#include "engine/MixerEngine.h"

namespace vx
{

std::unique_ptr<juce::AudioFormatReader> MixerEngine::openPlayerReader (const juce::File& file)
{
    return std::unique_ptr<juce::AudioFormatReader> (formatManager.createReaderFor (file));
}

bool MixerEngine::loadPlayerFile (const juce::File& file)
{
    auto reader = openPlayerReader (file);
    if (reader == nullptr)
        return false;
    player.load (std::move (reader)); // stopped at position 0; the old reader is freed here
    playerFile = file;
    return true;
}

void MixerEngine::playerPlay (bool play)
{
    if (! player.isLoaded())
        return;
    if (! play)
    {
        player.stop();
        return;
    }
    if (player.getNextReadPosition() >= player.getTotalLength())
        player.setPosition (0.0); // Play after the end starts over
    player.start();
}

void MixerEngine::renderPlayer (int n) noexcept
{
    clearForBlock (playerBuffer, n);
    if (panic.load() || ! player.isLoaded())
        return; // not pulled: the position stands until PANIC is off
    player.render (playerBuffer, n, masterRack.on (ms::playerLoop));
    playerBuffer.applyGain (0, n, dbToGain (masterRack.get (ms::playerGain)));
}

} // namespace vx
