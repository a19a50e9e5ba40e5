// File player: loading and transport on the message thread, one block per callback.
#include "engine/MixerEngine.h"
#include "ui/Text.h"

namespace vx
{

bool MixerEngine::loadPlayerFile (const juce::File& file)
{
    // The file comes from outside: decoded in a process of its own, which must answer in time.
    juce::String error;
    std::unique_ptr<DecoderStreamReader> reader (openDecoderStream (file, error, nullptr, playerDeadlines));
    if (reader == nullptr)
    {
        playerLoadError = error;
        return false;
    }
    const int number = playerLoadNumber.load() + 1;
    reader->setLostCallback ([this, number] { playerLostNumber.store (number); });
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
    playerLoadNumber.store (number);
    playerFile = file;
    playerLoadError.clear();
    source.reset();
    return true;
}

juce::String MixerEngine::playerError() const
{
    if (playerLoadError.isNotEmpty())
        return T (playerLoadError.toRawUTF8());
    if (playerSource != nullptr && playerLost())
        return T (decoderText::couldNotLoad) + playerFile.getFileName();
    return {};
}

void MixerEngine::playerPlay (bool play)
{
    if (playerSource == nullptr || (play && playerLost()))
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
    // A file whose decoder failed stops where it stands; it would only give silence.
    if (engine.playerLost())
    {
        restart.store (false);
        if (engine.player.isPlaying())
            engine.player.stop();
        return 5;
    }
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
