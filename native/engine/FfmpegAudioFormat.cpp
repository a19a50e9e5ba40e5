#include "engine/FfmpegAudioFormat.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>
#include <limits>

namespace vx
{

namespace
{
constexpr int kIoBufferBytes = 32768;
// Decoding restarts this far before a seek target: MP3's bit reservoir and the codecs' overlap
// need a few frames before the first sample is exact.
constexpr int kSeekPreroll = 8192;
// Forward jumps shorter than this are decoded through instead of seeking.
constexpr int kDecodeThrough = 65536;
constexpr int kMaxChannels = 64;

bool isAcceptedDemuxer (const char* name)
{
    const juce::String n (name);
    return n == "mp3" || n == "aac" || n.startsWith ("mov,");
}

class FfmpegReader final : public juce::AudioFormatReader
{
public:
    explicit FfmpegReader (juce::InputStream* in)
        : juce::AudioFormatReader (in, FfmpegAudioFormat::kFormatName), streamBase (in->getPosition())
    {
    }

    ~FfmpegReader() override
    {
        closeContainer();
        swr_free (&swr);
        av_frame_free (&frame);
        av_packet_free (&packet);
        av_channel_layout_uninit (&outLayout);
    }

    bool open()
    {
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr || ! openContainer())
            return false;

        sampleRate = decoder->sample_rate;
        numChannels = (unsigned int) decoder->ch_layout.nb_channels;
        bitsPerSample = 32;
        usesFloatingPointData = true;
        av_channel_layout_default (&outLayout, (int) numChannels);

        // The container's own duration is an estimate for MP3 without a frame-count header and
        // for ADTS, and never says how much encoder delay and padding the decoder drops. The
        // packets do: their durations and their skip side data give the exact length.
        lengthInSamples = countSamples();
        if (lengthInSamples < 0 || ! restart())
            return false;
        decodeMore(); // the first frame gives the time stamp of sample 0, which seeking needs
        return true;
    }

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override
    {
        clearSamplesBeyondAvailableLength (destChannels, numDestChannels, startOffsetInDestBuffer,
                                           startSampleInFile, numSamples, lengthInSamples);
        if (numSamples <= 0)
            return true;

        if (startSampleInFile < nextPos || startSampleInFile > nextPos + pendingCount + kDecodeThrough)
            seekTo (startSampleInFile);

        int done = 0;
        while (done < numSamples)
        {
            const juce::int64 want = startSampleInFile + done;
            if (pendingCount == 0 && ! decodeMore())
                break;
            if (pendingCount == 0)
                continue;

            if (nextPos < want) // decoded ahead of the target: drop up to it
            {
                consume ((int) std::min<juce::int64> (pendingCount, want - nextPos));
                continue;
            }
            if (nextPos > want) // the decoder resumed past the target: those samples are lost
            {
                const int gap = (int) std::min<juce::int64> (nextPos - want, numSamples - done);
                clear (destChannels, numDestChannels, startOffsetInDestBuffer + done, gap);
                done += gap;
                continue;
            }

            const int n = std::min (pendingCount, numSamples - done);
            for (int ch = 0; ch < numDestChannels; ++ch)
                if (destChannels[ch] != nullptr)
                    juce::FloatVectorOperations::copy (reinterpret_cast<float*> (destChannels[ch]) + startOffsetInDestBuffer + done,
                                                       pending.getReadPointer (ch, pendingStart), n);
            consume (n);
            done += n;
        }

        if (done < numSamples) // the file ended before its counted length
            clear (destChannels, numDestChannels, startOffsetInDestBuffer + done, numSamples - done);
        return true;
    }

private:
    static int readStream (void* opaque, uint8_t* buf, int size)
    {
        auto* in = static_cast<FfmpegReader*> (opaque)->input;
        const int got = in->read (buf, size);
        return got > 0 ? got : AVERROR_EOF;
    }

    static int64_t seekStream (void* opaque, int64_t offset, int whence)
    {
        auto* self = static_cast<FfmpegReader*> (opaque);
        auto* in = self->input;
        const juce::int64 total = in->getTotalLength();
        switch (whence & ~AVSEEK_FORCE)
        {
            case AVSEEK_SIZE: return total >= 0 ? total - self->streamBase : -1;
            case SEEK_SET: break;
            case SEEK_CUR: offset += in->getPosition() - self->streamBase; break;
            case SEEK_END:
                if (total < 0)
                    return -1;
                offset += total - self->streamBase;
                break;
            default: return -1;
        }
        if (offset < 0 || ! in->setPosition (self->streamBase + offset))
            return -1;
        return offset;
    }

    static void clear (int* const* dest, int numDest, int offset, int n)
    {
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr)
                juce::FloatVectorOperations::clear (reinterpret_cast<float*> (dest[ch]) + offset, n);
    }

    // Opens the demuxer and the decoder at the start of the stream.
    bool openContainer()
    {
        if (! input->setPosition (streamBase))
            return false;
        auto* buffer = static_cast<unsigned char*> (av_malloc (kIoBufferBytes));
        if (buffer == nullptr)
            return false;
        io = avio_alloc_context (buffer, kIoBufferBytes, 0, this, &readStream, nullptr, &seekStream);
        if (io == nullptr)
        {
            av_free (buffer);
            return false;
        }

        container = avformat_alloc_context();
        if (container == nullptr)
            return false;
        container->pb = io;
        container->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input (&container, nullptr, nullptr, nullptr) < 0)
            return false; // the context is freed by FFmpeg, the IO context stays ours

        if (! isAcceptedDemuxer (container->iformat->name))
            return false;
        if (avformat_find_stream_info (container, nullptr) < 0)
            return false;

        const AVCodec* codec = nullptr;
        streamIndex = av_find_best_stream (container, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (streamIndex < 0 || codec == nullptr)
            return false;
        for (unsigned i = 0; i < container->nb_streams; ++i)
            if ((int) i != streamIndex)
                container->streams[i]->discard = AVDISCARD_ALL;
        stream = container->streams[streamIndex];

        decoder = avcodec_alloc_context3 (codec);
        if (decoder == nullptr || avcodec_parameters_to_context (decoder, stream->codecpar) < 0)
            return false;
        decoder->pkt_timebase = stream->time_base;
        decoder->thread_count = 1;
        if (avcodec_open2 (decoder, codec, nullptr) < 0)
            return false;
        return decoder->sample_rate > 0 && decoder->ch_layout.nb_channels > 0 && decoder->ch_layout.nb_channels <= kMaxChannels
               && (sampleRate == 0 || (decoder->sample_rate == (int) sampleRate && decoder->ch_layout.nb_channels == (int) numChannels));
    }

    void closeContainer()
    {
        avcodec_free_context (&decoder);
        avformat_close_input (&container);
        if (io != nullptr)
            av_freep (&io->buffer);
        avio_context_free (&io);
        stream = nullptr;
    }

    juce::int64 countSamples()
    {
        juce::int64 durationTicks = 0, dropped = 0;
        bool known = true;
        while (av_read_frame (container, packet) >= 0)
        {
            if (packet->stream_index == streamIndex)
            {
                if (packet->duration > 0)
                    durationTicks += packet->duration;
                else
                    known = false;

                size_t size = 0;
                if (const uint8_t* skip = av_packet_get_side_data (packet, AV_PKT_DATA_SKIP_SAMPLES, &size); skip != nullptr && size >= 8)
                    dropped += (juce::int64) AV_RL32 (skip) + (juce::int64) AV_RL32 (skip + 4);
            }
            av_packet_unref (packet);
        }

        if (! known) // no packet durations: fall back on the container's figure
        {
            if (stream->duration != AV_NOPTS_VALUE)
                return av_rescale_q (stream->duration, stream->time_base, AVRational { 1, (int) sampleRate });
            if (container->duration != AV_NOPTS_VALUE)
                return av_rescale (container->duration, (int64_t) sampleRate, AV_TIME_BASE);
            return -1;
        }
        return std::max<juce::int64> (0, av_rescale_q (durationTicks, stream->time_base, AVRational { 1, (int) sampleRate }) - dropped);
    }

    // Back to sample 0, by opening the stream again: seeking to the very start is not exact in
    // every demuxer (the encoder delay of the first packet must be dropped again). The first frame
    // decoded from the start fixes the time stamp of sample 0.
    bool restart()
    {
        closeContainer();
        resetDecoding();
        nextPos = 0;
        return openContainer();
    }

    void seekTo (juce::int64 target)
    {
        const auto from = target - kSeekPreroll;
        if (from > 0 && originStamp != AV_NOPTS_VALUE && container != nullptr)
        {
            const auto stamp = originStamp + av_rescale_q (from, AVRational { 1, (int) sampleRate }, stream->time_base);
            if (av_seek_frame (container, streamIndex, stamp, AVSEEK_FLAG_BACKWARD) >= 0)
            {
                avcodec_flush_buffers (decoder);
                resetDecoding();
                nextPos = -1; // unknown until the first frame's time stamp
                positionFromStamp = true;
                if (decodeMore() && nextPos >= 0 && nextPos <= target)
                    return;
            }
        }
        // Near the start, without usable time stamps, or when the demuxer landed past the
        // target: decode from the start.
        if (! restart())
        {
            closeContainer(); // reads nothing more: the rest is silence
            drained = true;
            nextPos = lengthInSamples;
        }
    }

    void resetDecoding()
    {
        swr_free (&swr);
        pendingStart = pendingCount = 0;
        drained = sentEnd = false;
    }

    void consume (int n)
    {
        pendingStart += n;
        pendingCount -= n;
        nextPos += n;
        if (pendingCount == 0)
            pendingStart = 0;
    }

    // Decodes until at least one more sample is pending; false at the end of the stream.
    bool decodeMore()
    {
        while (! drained && container != nullptr)
        {
            const int r = avcodec_receive_frame (decoder, frame);
            if (r == 0)
            {
                const bool added = append();
                av_frame_unref (frame);
                if (added)
                    return true;
                continue;
            }
            if (r != AVERROR (EAGAIN))
            {
                drained = true; // the end, or a decoder that cannot go on
                flushResampler();
                break;
            }
            if (sentEnd)
            {
                drained = true;
                break;
            }

            if (av_read_frame (container, packet) < 0)
            {
                avcodec_send_packet (decoder, nullptr);
                sentEnd = true;
                continue;
            }
            if (packet->stream_index == streamIndex)
                avcodec_send_packet (decoder, packet); // a damaged packet is skipped
            av_packet_unref (packet);
        }
        return pendingCount > 0;
    }

    bool configureResampler()
    {
        AVChannelLayout inLayout {};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check (&frame->ch_layout) == 0)
            av_channel_layout_default (&inLayout, frame->ch_layout.nb_channels);
        else if (av_channel_layout_copy (&inLayout, &frame->ch_layout) < 0)
            return false;

        swr_free (&swr);
        const bool ok = swr_alloc_set_opts2 (&swr, &outLayout, AV_SAMPLE_FMT_FLTP, (int) sampleRate, &inLayout,
                                             (AVSampleFormat) frame->format, frame->sample_rate, 0, nullptr) >= 0
                        && swr_init (swr) >= 0;
        av_channel_layout_uninit (&inLayout);
        if (! ok)
        {
            swr_free (&swr);
            return false;
        }
        swrFormat = frame->format;
        swrRate = frame->sample_rate;
        swrChannels = frame->ch_layout.nb_channels;
        return true;
    }

    // Makes room for n more pending samples after the ones there.
    void reserve (int n)
    {
        if (pendingStart > 0 && pendingCount > 0)
            for (int ch = 0; ch < (int) numChannels; ++ch)
                std::memmove (pending.getWritePointer (ch), pending.getReadPointer (ch, pendingStart), sizeof (float) * (size_t) pendingCount);
        pendingStart = 0;
        if (pending.getNumSamples() < pendingCount + n)
            pending.setSize ((int) numChannels, pendingCount + n, true, false, true);
    }

    int convert (const uint8_t** in, int inSamples)
    {
        const int room = swr_get_out_samples (swr, inSamples);
        if (room <= 0)
            return 0;
        reserve (room);
        uint8_t* out[kMaxChannels] {};
        for (int ch = 0; ch < (int) numChannels; ++ch)
            out[ch] = reinterpret_cast<uint8_t*> (pending.getWritePointer (ch, pendingCount));
        const int got = swr_convert (swr, out, room, in, inSamples);
        return std::max (0, got);
    }

    bool append()
    {
        if (frame->nb_samples <= 0)
            return false;
        if (swr == nullptr || frame->format != swrFormat || frame->sample_rate != swrRate
            || frame->ch_layout.nb_channels != swrChannels)
            if (! configureResampler())
                return false;

        const int64_t stamp = frame->pts != AV_NOPTS_VALUE ? frame->pts : frame->best_effort_timestamp;
        if (originStamp == AV_NOPTS_VALUE && nextPos == 0 && stamp != AV_NOPTS_VALUE)
            originStamp = stamp;
        if (positionFromStamp)
        {
            // The first frame after a seek says where decoding resumed.
            if (stamp != AV_NOPTS_VALUE)
                nextPos = av_rescale_q (stamp - originStamp, stream->time_base, AVRational { 1, (int) sampleRate });
            positionFromStamp = false;
        }

        const int got = convert (const_cast<const uint8_t**> (frame->extended_data), frame->nb_samples);
        pendingCount += got;
        return got > 0;
    }

    void flushResampler()
    {
        if (swr != nullptr)
            pendingCount += convert (nullptr, 0);
    }

    const juce::int64 streamBase;
    AVIOContext* io = nullptr;
    AVFormatContext* container = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* decoder = nullptr;
    SwrContext* swr = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    AVChannelLayout outLayout {};
    int streamIndex = -1;
    int swrFormat = -1, swrRate = 0, swrChannels = 0;

    juce::AudioBuffer<float> pending; // decoded samples not handed out yet
    int pendingStart = 0, pendingCount = 0;
    juce::int64 nextPos = 0;          // file position of the first pending sample
    int64_t originStamp = AV_NOPTS_VALUE; // time stamp of sample 0
    bool positionFromStamp = false;
    bool drained = false, sentEnd = false;
};

} // namespace

FfmpegAudioFormat::FfmpegAudioFormat() : juce::AudioFormat (kFormatName, juce::StringArray { ".mp3", ".m4a", ".aac" }) {}

juce::AudioFormatReader* FfmpegAudioFormat::createReaderFor (juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails)
{
    if (sourceStream == nullptr)
        return nullptr;

    auto reader = std::make_unique<FfmpegReader> (sourceStream);
    if (reader->open())
        return reader.release();

    if (! deleteStreamIfOpeningFails)
        reader->input = nullptr; // the caller keeps the stream and tries the next format
    return nullptr;
}

void registerAudioFileFormats (juce::AudioFormatManager& manager)
{
    if (manager.getNumKnownFormats() == 0)
        manager.registerBasicFormats();

    for (int i = 0; i < manager.getNumKnownFormats(); ++i)
        if (manager.getKnownFormat (i)->getFormatName() == FfmpegAudioFormat::kFormatName)
            return;

    // FFmpeg's informational messages ("Estimating duration from bitrate", ...) would only clutter
    // the product's log; its errors still show.
    av_log_set_level (AV_LOG_ERROR);
    manager.registerFormat (new FfmpegAudioFormat(), false);
}

} // namespace vx
