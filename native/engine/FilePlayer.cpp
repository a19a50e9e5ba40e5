#include "engine/FilePlayer.h"

#include <algorithm>
#include <cmath>

namespace vx
{

namespace
{
constexpr std::uint32_t kNoEpoch = 0xffffffffu;
constexpr std::uint64_t kPlayedFrameMask = (1ull << 40) - 1;
} // namespace

FilePlayer::FilePlayer (juce::TimeSliceThread& playerThread) : thread (playerThread)
{
    source.setSize (2, kChunkFrames + 8);
    thread.addTimeSliceClient (this);
}

FilePlayer::~FilePlayer()
{
    thread.removeTimeSliceClient (this); // waits for a slice in progress
}

//==============================================================================
// Message thread.

void FilePlayer::configure (double deviceRate)
{
    outRate.store (deviceRate);
    ratio = fileRate / deviceRate;
    totalOut = ratio == 1.0 ? fileLength : (juce::int64) ((double) fileLength / ratio);
    source.setSize (2, (int) std::ceil (kChunkFrames * ratio) + 8, false, false, true);
}

void FilePlayer::prepare (double deviceRate)
{
    if (! (deviceRate > 0.0))
        return;
    {
        const juce::ScopedLock sl (sourceLock);
        const double seconds = getCurrentPosition();
        configure (deviceRate);
        if (reader != nullptr)
            restartEpoch ((juce::int64) (seconds * deviceRate), true);
    }
    thread.moveToFrontOfQueue (this);
}

void FilePlayer::load (std::unique_ptr<juce::AudioFormatReader> next)
{
    {
        const juce::ScopedLock sl (sourceLock);
        std::swap (reader, next);
        loaded.store (reader != nullptr);
        const double rate = outRate.load();
        fileRate = reader != nullptr && reader->sampleRate > 0.0 ? reader->sampleRate : rate;
        fileLength = reader != nullptr ? std::max<juce::int64> (0, reader->lengthInSamples) : 0;
        configure (rate);
        restartEpoch (0, false);
    }
    next.reset(); // the old reader, outside the lock
    thread.moveToFrontOfQueue (this);
}

void FilePlayer::start() noexcept
{
    if (loaded.load())
        transport.fetch_or (1u);
}

void FilePlayer::stop() noexcept { transport.fetch_and (~(std::uint64_t) 1u); }

void FilePlayer::setPosition (double seconds)
{
    setNextReadPosition ((juce::int64) (seconds * outRate.load()));
}

void FilePlayer::setNextReadPosition (juce::int64 deviceFrames)
{
    {
        const juce::ScopedLock sl (sourceLock);
        if (reader == nullptr)
            return;
        restartEpoch (deviceFrames, true);
    }
    thread.moveToFrontOfQueue (this);
}

bool FilePlayer::hasStreamFinished() const noexcept
{
    return finishedEpoch.load() == epochOf (transport.load());
}

juce::int64 FilePlayer::getNextReadPosition() const noexcept
{
    const auto epoch = epochOf (transport.load());
    const auto p = played.load();
    if ((p >> 40) == (epoch & 0xffffffu))
        return (juce::int64) (p & kPlayedFrameMask);
    return seekPosition.load(); // nothing of this epoch played yet
}

double FilePlayer::getCurrentPosition() const noexcept
{
    return (double) getNextReadPosition() / outRate.load();
}

double FilePlayer::getLengthInSeconds() const noexcept
{
    return (double) getTotalLength() / outRate.load();
}

//==============================================================================
// Player side, under sourceLock.

void FilePlayer::restartEpoch (juce::int64 deviceFrame, bool keepPlaying)
{
    rewindSource (deviceFrame);
    lengthFrames.store (totalOut);
    seekPosition.store (outPos); // before the epoch, so a readout of the new epoch finds it
    auto t = transport.load();
    std::uint64_t next;
    do
        next = word (epochOf (t) + 1, keepPlaying && (t & 1u) != 0);
    while (! transport.compare_exchange_weak (t, next));
    producerEpoch = epochOf (next);
}

void FilePlayer::rewindSource (juce::int64 deviceFrame)
{
    outPos = std::clamp<juce::int64> (deviceFrame, 0, totalOut);
    sourcePos = ratio == 1.0 ? outPos : (juce::int64) ((double) outPos * ratio);
    sourceCount = 0;
    for (auto& r : resampler)
        r.reset();
    atEnd = false;
    brokenStream = false;
}

bool FilePlayer::readSource (int wanted)
{
    const int n = (int) std::min<juce::int64> (wanted, std::max<juce::int64> (0, fileLength - sourcePos));
    if (n <= 0)
        return true;
    if (source.getNumSamples() < sourceCount + n)
        source.setSize (2, sourceCount + n, true, false, true);
    if (! reader->read (&source, sourceCount, n, sourcePos, true, true))
        return false;
    sourceCount += n;
    sourcePos += n;
    return true;
}

void FilePlayer::fillChunk (Chunk& c)
{
    c.epoch = producerEpoch;
    c.start = outPos;
    c.last = c.failed = false;
    const int k = (int) std::clamp<juce::int64> (totalOut - outPos, 0, kChunkFrames);
    bool ok = true;
    if (k > 0 && ratio == 1.0)
    {
        ok = readSource (k);
        const int got = std::min (k, sourceCount);
        std::copy (source.getReadPointer (0), source.getReadPointer (0) + got, c.left);
        std::copy (source.getReadPointer (1), source.getReadPointer (1) + got, c.right);
        std::fill (c.left + got, c.left + k, 0.0f);
        std::fill (c.right + got, c.right + k, 0.0f);
        sourceCount = 0;
    }
    else if (k > 0)
    {
        const int needed = (int) std::ceil (k * ratio) + 2;
        if (sourceCount < needed)
            ok = readSource (needed - sourceCount);
        if (sourceCount == 0) // the resampler reads one frame even when none is left
            source.clear (0, 1);
        const int used = resampler[0].process (ratio, source.getReadPointer (0), c.left, k, sourceCount, 0);
        resampler[1].process (ratio, source.getReadPointer (1), c.right, k, sourceCount, 0);
        const int consumed = std::min (used, sourceCount);
        for (int ch = 0; ch < 2; ++ch)
        {
            auto* d = source.getWritePointer (ch);
            std::copy (d + consumed, d + sourceCount, d);
        }
        sourceCount -= consumed;
    }

    if (! ok)
    {
        // A reader that fails ends the stream where it stands; the player stops there and does
        // not loop, so a broken file is not read again until someone seeks or plays it anew.
        c.frames = 0;
        c.last = c.failed = true;
        atEnd = brokenStream = true;
        lengthFrames.store (outPos);
        failedEpoch.store (producerEpoch);
        return;
    }
    c.frames = k;
    outPos += k;
    if (outPos >= totalOut)
        c.last = atEnd = true;
}

int FilePlayer::useTimeSlice()
{
    // One chunk per lock, so that a load or seek waits for one chunk's read at most.
    for (int made = 0; made < 16; ++made)
    {
        const juce::ScopedLock sl (sourceLock);
        if (reader == nullptr)
            return 50;
        if (atEnd)
        {
            if (brokenStream || totalOut <= 0 || ! loopWanted.load())
                return 10;
            rewindSource (0); // looping: the stream goes on from its start, same epoch
        }
        if (ring.freeSpace() == 0)
            return 5;
        ring.write (1, [this] (Chunk* dest, int, int) { fillChunk (*dest); });
    }
    return 1;
}

//==============================================================================
// Audio thread.

bool FilePlayer::nextChunk (std::uint32_t epoch) noexcept
{
    // Chunks of an older epoch (made before a seek or load) are dropped unplayed.
    bool found = false;
    while (! found && ring.read (1, [&] (const Chunk* c, int) {
        if (c->epoch == epoch)
        {
            current = *c;
            found = true;
        }
    }) == 1)
    {
    }
    currentValid = found;
    currentOffset = 0;
    return found;
}

void FilePlayer::endOfStream (std::uint64_t seen) noexcept
{
    wasPlaying = false;
    const auto epoch = epochOf (seen);
    auto expected = seen | 1u;
    if (! transport.compare_exchange_strong (expected, word (epoch, false)) && epochOf (expected) != epoch)
        return; // a seek or load came first: it stands
    finishedEpoch.store (epoch);
}

void FilePlayer::render (juce::AudioBuffer<float>& out, int n, bool loop) noexcept
{
    loopWanted.store (loop, std::memory_order_relaxed);
    auto t = transport.load();
    const auto epoch = epochOf (t);
    if (currentValid && current.epoch != epoch)
        currentValid = false;
    if (! currentValid)
        nextChunk (epoch); // also while stopped, so stale chunks never hold up the read-ahead

    bool playing = (t & 1u) != 0;
    if (finishedEpoch.load() == epoch)
    {
        const bool restartable = loop && failedEpoch.load() != epoch && lengthFrames.load() > 0;
        if (playing && ! restartable)
        {
            endOfStream (t); // started again without a rewind: nothing is left to play
            return;
        }
        if (! playing && restartable && transport.compare_exchange_strong (t, t | 1u))
        {
            // Loop switched on after the stream had finished: it starts over from its start,
            // which the player thread queues next.
            finishedEpoch.store (kNoEpoch);
            t |= 1u;
            playing = true;
        }
    }

    // After a stop mid-stream the next block fades out over its first frames.
    const int wanted = playing ? n : (wasPlaying ? std::min (n, kStopFadeFrames) : 0);
    int done = 0;
    while (done < wanted)
    {
        if (! currentValid && ! nextChunk (epoch))
        {
            starved.fetch_add (1, std::memory_order_relaxed);
            break;
        }
        const int m = std::min (wanted - done, current.frames - currentOffset);
        juce::FloatVectorOperations::copy (out.getWritePointer (0, done), current.left + currentOffset, m);
        juce::FloatVectorOperations::copy (out.getWritePointer (1, done), current.right + currentOffset, m);
        currentOffset += m;
        done += m;
        played.store (packPlayed (epoch, current.start + currentOffset), std::memory_order_relaxed);
        if (currentOffset < current.frames)
            continue;
        currentValid = false;
        if (current.last && playing && (current.failed || ! loop))
        {
            endOfStream (t);
            return;
        }
        if (current.last && ! playing)
            break;
    }

    if (! playing && wasPlaying)
    {
        for (int ch = 0; ch < 2; ++ch)
            out.applyGainRamp (ch, 0, done, 1.0f, 0.0f);
        wasPlaying = false;
        return;
    }
    wasPlaying = playing;
}

} // namespace vx
