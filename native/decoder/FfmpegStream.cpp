#include "decoder/FfmpegStream.h"
#include "decoder/HeaderChecks.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/channel_layout.h>
#include <libavutil/intreadwrite.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>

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
// Content probing reads this much at most, doubling from 2 KB, as FFmpeg's own probe does.
constexpr int kProbeStart = 2048, kProbeMax = 1 << 20;
// A run of undecodable packets this long ends the stream.
constexpr int kMaxConsecutiveErrors = 256;
// Where the header does not state the length, the packets are counted through this many bytes
// of the file at most (more than ten minutes of MP3 or AAC at 320 kbit/s); a longer file's
// length is estimated from the bytes per sample of that stretch.
constexpr int64_t kScanBytes = 32 << 20;
// A stated length is believed up to this many frames per byte of the file: real FLAC and AAC
// stay far below it (digital silence in FLAC's usual blocks comes near), and a damaged header that
// claims hours in a small file is counted instead.
constexpr int64_t kMaxFramesPerByte = 256;

bool isAcceptedCodec (AVCodecID id)
{
    if (id >= AV_CODEC_ID_PCM_S16LE && id < AV_CODEC_ID_ADPCM_IMA_QT)
        return true; // every plain PCM layout WAV and AIFF carry
    switch (id)
    {
        case AV_CODEC_ID_FLAC:
        case AV_CODEC_ID_VORBIS:
        case AV_CODEC_ID_OPUS:
        case AV_CODEC_ID_MP3:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_AAC:
        case AV_CODEC_ID_ALAC:
            return true;
        default:
            return false;
    }
}

// The decoders FFmpeg may open while it reads the stream parameters: only those of the accepted
// codecs.
std::string codecWhitelist()
{
    std::string list;
    void* it = nullptr;
    while (const AVCodec* c = av_codec_iterate (&it))
        if (av_codec_is_decoder (c) && isAcceptedCodec (c->id))
            list += (list.empty() ? "" : ",") + std::string (c->name);
    return list;
}

// No URL is opened from inside a file: manifests, playlists and external references are refused.
int refuseNestedOpen (AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR (EPERM);
}

// The length of an ID3v2 tag at the start of `p`, or 0.
int id3v2Length (const uint8_t* p, int size)
{
    if (size < 10 || std::memcmp (p, "ID3", 3) != 0 || p[3] == 0xff || p[4] == 0xff
        || ((p[6] | p[7] | p[8] | p[9]) & 0x80) != 0)
        return 0;
    const int body = (p[6] << 21) | (p[7] << 14) | (p[8] << 7) | p[9];
    return 10 + body + ((p[5] & 0x10) != 0 ? 10 : 0);
}
} // namespace

const std::vector<std::string>& FfmpegStream::allDemuxers()
{
    static const std::vector<std::string> names { "wav", "aiff", "flac", "ogg", "mp3", "aac", "mov" };
    return names;
}

struct FfmpegStream::Impl
{
    Impl (ByteSource& s, Options o) : source (s), options (std::move (o)) {}

    ~Impl()
    {
        closeContainer();
        swr_free (&swr);
        av_frame_free (&frame);
        av_packet_free (&packet);
        av_channel_layout_uninit (&outLayout);
    }

    ByteSource& source;
    Options options;
    std::string error;
    FfmpegStream::Failure failure = FfmpegStream::Failure::none;

    const AVInputFormat* format = nullptr;
    int64_t contentStart = 0; // after a leading ID3v2 tag
    HeaderFacts header;       // what the WAV, AIFF or FLAC header states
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
    int channels = 0, rate = 0;
    int64_t length = 0;

    std::vector<std::vector<float>> pending; // decoded samples not handed out yet, per channel
    int pendingStart = 0, pendingCount = 0;
    int64_t nextPos = 0;                  // file position of the first pending sample
    int64_t realEnd = -1;                 // where decoding found the data to end, once known
    int64_t originStamp = AV_NOPTS_VALUE; // time stamp of sample 0
    bool positionFromStamp = false;
    bool drained = false, sentEnd = false;

    bool fail (const std::string& why, FfmpegStream::Failure kind = FfmpegStream::Failure::unrecognised)
    {
        if (error.empty())
        {
            error = why;
            failure = kind;
        }
        return false;
    }

    //==============================================================================================
    static int readPacketBytes (void* opaque, uint8_t* buf, int size)
    {
        const int got = static_cast<Impl*> (opaque)->source.read (buf, size);
        return got > 0 ? got : AVERROR_EOF;
    }

    static int64_t seekBytes (void* opaque, int64_t offset, int whence)
    {
        auto& src = static_cast<Impl*> (opaque)->source;
        const int64_t total = src.size();
        switch (whence & ~AVSEEK_FORCE)
        {
            case AVSEEK_SIZE: return total;
            case SEEK_SET: break;
            case SEEK_CUR: offset += src.position(); break;
            case SEEK_END:
                if (total < 0)
                    return -1;
                offset += total;
                break;
            default: return -1;
        }
        if (offset < 0 || ! src.seek (offset))
            return -1;
        return offset;
    }

    static int checkInterrupt (void* opaque)
    {
        auto& o = static_cast<Impl*> (opaque)->options;
        return o.interrupted && o.interrupted() ? 1 : 0;
    }

    //==============================================================================================
    // Chooses the demuxer by content among the accepted ones, with their own probe functions (the
    // full probe would try every container FFmpeg knows, manifests and SDP among them).
    bool chooseFormat()
    {
        std::vector<uint8_t> buf;
        const int64_t total = source.size();
        for (int want = kProbeStart;; want *= 2)
        {
            const int size = total >= 0 ? (int) std::min<int64_t> (want, total) : want;
            buf.assign ((size_t) size + AVPROBE_PADDING_SIZE, 0);
            if (! source.seek (0))
                return fail ("cannot read the file");
            int got = 0;
            while (got < size)
            {
                const int n = source.read (buf.data() + got, size - got);
                if (n <= 0)
                    break;
                got += n;
            }
            std::fill (buf.begin() + got, buf.end(), 0);

            const int skip = id3v2Length (buf.data(), got);
            const bool tagFits = got > skip + 16;
            contentStart = tagFits ? skip : 0;
            AVProbeData probe {};
            probe.filename = "";
            probe.buf = buf.data() + contentStart;
            probe.buf_size = got - (int) contentStart;

            int best = 0;
            const AVInputFormat* chosen = nullptr;
            for (auto& name : options.demuxers)
            {
                const AVInputFormat* f = av_find_input_format (name.c_str());
                // FFmpeg 5's probe entry is reachable through the demuxer's description only.
                if (f == nullptr || f->read_probe == nullptr)
                    continue;
                const int score = tagFits || skip == 0 ? f->read_probe (&probe) : 0;
                if (score > best)
                {
                    best = score;
                    chosen = f;
                }
            }
            const bool last = got < size || size >= kProbeMax || (total >= 0 && size >= total);
            if (best > AVPROBE_SCORE_RETRY || (last && best > 0))
            {
                format = chosen;
                return true;
            }
            if (last)
                return fail ("not an accepted audio format");
        }
    }

    bool isFormat (const char* name) const { return av_match_name (name, format->name) != 0; }

    bool checkHeaderBounds()
    {
        if (isFormat ("wav"))
            header = checkWavHeader (source, contentStart);
        else if (isFormat ("aiff"))
            header = checkAiffHeader (source, contentStart);
        else if (isFormat ("flac"))
            header = checkFlacHeader (source, contentStart);
        return header.problem.empty() || fail (header.problem);
    }

    static bool inBounds (int channels, int rate)
    {
        return channels >= kMinChannels && channels <= kMaxChannels && rate >= kMinRate && rate <= kMaxRate;
    }

    // Opens the demuxer and the decoder at the start of the stream.
    bool openContainer()
    {
        if (! source.seek (0))
            return fail ("cannot read the file");
        auto* buffer = static_cast<unsigned char*> (av_malloc (kIoBufferBytes));
        if (buffer == nullptr)
            return fail ("out of memory");
        io = avio_alloc_context (buffer, kIoBufferBytes, 0, this, &readPacketBytes, nullptr, &seekBytes);
        if (io == nullptr)
        {
            av_free (buffer);
            return fail ("out of memory");
        }

        container = avformat_alloc_context();
        if (container == nullptr)
            return fail ("out of memory");
        container->pb = io;
        container->flags |= AVFMT_FLAG_CUSTOM_IO;
        container->io_open = &refuseNestedOpen;
        container->interrupt_callback = { &checkInterrupt, this };

        std::string demuxerList;
        for (auto& n : options.demuxers)
            demuxerList += (demuxerList.empty() ? "" : ",") + n;
        AVDictionary* settings = nullptr;
        av_dict_set (&settings, "protocol_whitelist", "file", 0);
        av_dict_set (&settings, "format_whitelist", demuxerList.c_str(), 0);
        av_dict_set (&settings, "codec_whitelist", codecWhitelist().c_str(), 0);
        const int opened = avformat_open_input (&container, "", format, &settings);
        av_dict_free (&settings);
        if (opened < 0)
            return fail ("the container could not be read"); // the context is freed by FFmpeg, the IO context stays ours

        for (unsigned i = 0; i < container->nb_streams; ++i)
        {
            auto* par = container->streams[i]->codecpar;
            const bool wanted = par->codec_type == AVMEDIA_TYPE_AUDIO && isAcceptedCodec (par->codec_id)
                                && (par->ch_layout.nb_channels == 0 || inBounds (par->ch_layout.nb_channels, std::max (par->sample_rate, kMinRate)))
                                && (par->sample_rate == 0 || inBounds (1, par->sample_rate));
            if (! wanted)
                container->streams[i]->discard = AVDISCARD_ALL;
        }
        if (avformat_find_stream_info (container, nullptr) < 0)
            return fail ("the stream parameters could not be read");

        const AVCodec* codec = nullptr;
        streamIndex = -1;
        for (unsigned i = 0; i < container->nb_streams && streamIndex < 0; ++i)
            if (container->streams[i]->discard != AVDISCARD_ALL)
            {
                auto* par = container->streams[i]->codecpar;
                if (inBounds (par->ch_layout.nb_channels, par->sample_rate))
                    if ((codec = avcodec_find_decoder (par->codec_id)) != nullptr)
                        streamIndex = (int) i;
            }
        if (streamIndex < 0)
            return fail ("no audio stream within 1-64 channels and 8-384 kHz");
        for (unsigned i = 0; i < container->nb_streams; ++i)
            if ((int) i != streamIndex)
                container->streams[i]->discard = AVDISCARD_ALL;
        stream = container->streams[streamIndex];

        decoder = avcodec_alloc_context3 (codec);
        if (decoder == nullptr || avcodec_parameters_to_context (decoder, stream->codecpar) < 0)
            return fail ("out of memory");
        decoder->pkt_timebase = stream->time_base;
        decoder->thread_count = 1;
        if (granuleLength())
            decoder->flags2 |= AV_CODEC_FLAG2_SKIP_MANUAL; // the end is cut by the length, below
        if (avcodec_open2 (decoder, codec, nullptr) < 0)
            return fail ("the decoder could not be opened");
        if (! inBounds (decoder->ch_layout.nb_channels, decoder->sample_rate))
            return fail ("channel count or sample rate out of bounds");
        // A reopen must find the same stream as the first opening.
        return (rate == 0 || (decoder->sample_rate == rate && decoder->ch_layout.nb_channels == channels))
               || fail ("the stream changed between openings");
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

    bool open()
    {
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (packet == nullptr || frame == nullptr)
            return fail ("out of memory");
        if (! chooseFormat() || ! checkHeaderBounds() || ! openContainer())
            return false;

        rate = decoder->sample_rate;
        channels = decoder->ch_layout.nb_channels;
        av_channel_layout_default (&outLayout, channels);
        pending.assign ((size_t) channels, {});

        // The container's own duration is an estimate for MP3 without a frame-count header and
        // for ADTS, and never says how much encoder delay and padding the decoder drops. The
        // packets do: their durations and their skip side data give the exact length.
        length = countSamples();
        if (length < 0)
            return false;
        if (! restart())
            return false;
        decodeMore(); // the first frame gives the time stamp of sample 0, which seeking needs
        return true;
    }

    // Vorbis in Ogg: the last page's granule position is the exact length, and FFmpeg's own end
    // trimming (from time stamps that start one packet late) would cut real samples off the end.
    bool granuleLength() const
    {
        return isFormat ("ogg") && stream->codecpar->codec_id == AV_CODEC_ID_VORBIS;
    }

    int64_t ticksToFrames (int64_t ticks) const { return av_rescale_q (ticks, stream->time_base, AVRational { 1, rate }); }

    // The length, from the container's header where it states one, else by counting packets;
    // files longer than the limit are refused before anything is decoded.
    int64_t countSamples()
    {
        const int64_t limit = options.maxSeconds > 0 ? options.maxSeconds * (int64_t) rate : -1;
        int64_t frames = statedLength();
        if (frames < 0)
        {
            frames = scanLength (limit);
            if (checkInterrupt (this))
                return fail ("the decoder ran out of time"), -1;
        }
        if (frames < 0)
            return fail ("the length of the audio is unknown"), -1;
        if (limit >= 0 && frames > limit)
            return fail ("longer than the limit", FfmpegStream::Failure::tooLong), -1;
        return frames;
    }

    // Plain PCM in frames of a fixed size: its length is the data's size over the frame size.
    bool fixedFramePcm() const
    {
        const auto* par = stream->codecpar;
        const int bits = av_get_bits_per_sample (par->codec_id);
        return par->codec_id >= AV_CODEC_ID_PCM_S16LE && par->codec_id < AV_CODEC_ID_ADPCM_IMA_QT && bits > 0 && bits % 8 == 0
               && par->block_align == par->ch_layout.nb_channels * bits / 8;
    }

    // What the header says: the data size of PCM in WAV, RF64 and AIFF (the frames FFmpeg
    // decodes from it), FLAC's STREAMINFO, the sample tables of MP4 read at opening, Vorbis's last
    // granule position. -1 where the file states none.
    int64_t statedLength()
    {
        int64_t frames = -1;
        if ((isFormat ("wav") || isFormat ("aiff")) && header.dataBytes >= 0 && fixedFramePcm())
            frames = header.dataBytes / stream->codecpar->block_align;
        else if (isFormat ("flac") && header.frames > 0)
            frames = header.frames;
        else if (isFormat ("mov") && stream->nb_frames > 0 && stream->duration > 0)
            frames = ticksToFrames (stream->duration);
        else if (granuleLength() && stream->duration != AV_NOPTS_VALUE)
            frames = ticksToFrames (stream->duration);
        const int64_t bytes = source.size() - contentStart;
        return source.size() < 0 || frames <= bytes * kMaxFramesPerByte ? frames : -1;
    }

    // Counts the packets' durations (encoder delay and padding that the packets' skip data
    // declare left out) through kScanBytes of the file at most.
    int64_t scanLength (int64_t limit)
    {
        int64_t durationTicks = 0, dropped = 0;
        bool known = true, cut = false;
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
                    dropped += (int64_t) AV_RL32 (skip) + (int64_t) AV_RL32 (skip + 4);
            }
            av_packet_unref (packet);
            // Far past the limit (more than the end padding a file could still drop): no need to
            // read on.
            if (limit >= 0 && known && ticksToFrames (durationTicks) - dropped > limit + rate)
                break;
            if (avio_tell (container->pb) - contentStart > kScanBytes)
            {
                cut = true;
                break;
            }
        }
        if (checkInterrupt (this))
            return -1;

        const int64_t counted = std::max<int64_t> (0, ticksToFrames (durationTicks) - dropped);
        const int64_t scanned = avio_tell (container->pb) - contentStart, total = source.size() - contentStart;
        if (cut && known && scanned > 0 && total > scanned)
            return av_rescale (counted, total, scanned); // the rest at the same bytes per sample
        if (known && ! cut)
            return counted;
        if (stream->duration != AV_NOPTS_VALUE) // no packet durations: the container's figure
            return ticksToFrames (stream->duration);
        if (container->duration != AV_NOPTS_VALUE)
            return av_rescale (container->duration, (int64_t) rate, AV_TIME_BASE);
        return -1;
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

    void seekTo (int64_t target)
    {
        const auto from = target - kSeekPreroll;
        if (from > 0 && originStamp != AV_NOPTS_VALUE && container != nullptr)
        {
            const auto stamp = originStamp + av_rescale_q (from, AVRational { 1, rate }, stream->time_base);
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
            nextPos = realEnd = 0;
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
        int errors = 0;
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
            if (r != AVERROR (EAGAIN) && (r == AVERROR_EOF || ++errors > kMaxConsecutiveErrors || checkInterrupt (this)))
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
        if (drained && nextPos >= 0)
            // Decoding cannot go past this point: later reads are silence, and no read past it
            // opens the container again.
            realEnd = std::max (realEnd, nextPos + pendingCount);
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
        const bool ok = swr_alloc_set_opts2 (&swr, &outLayout, AV_SAMPLE_FMT_FLTP, rate, &inLayout,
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
        for (auto& ch : pending)
        {
            if (pendingStart > 0 && pendingCount > 0)
                std::memmove (ch.data(), ch.data() + pendingStart, sizeof (float) * (size_t) pendingCount);
            if ((int) ch.size() < pendingCount + n)
                ch.resize ((size_t) (pendingCount + n));
        }
        pendingStart = 0;
    }

    int convert (const uint8_t** in, int inSamples)
    {
        const int room = swr_get_out_samples (swr, inSamples);
        if (room <= 0)
            return 0;
        reserve (room);
        uint8_t* out[kMaxChannels] {};
        for (int ch = 0; ch < channels; ++ch)
            out[ch] = reinterpret_cast<uint8_t*> (pending[(size_t) ch].data() + pendingCount);
        const int got = swr_convert (swr, out, room, in, inSamples);
        return std::max (0, got);
    }

    bool append()
    {
        // A chained or damaged stream may change its layout; out-of-bounds frames are dropped.
        if (frame->nb_samples <= 0 || ! inBounds (frame->ch_layout.nb_channels, frame->sample_rate))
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
                nextPos = ticksToFrames (stamp - originStamp);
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

    static void clear (float* const* dest, int numDest, int offset, int n)
    {
        for (int ch = 0; ch < numDest; ++ch)
            if (dest[ch] != nullptr)
                std::fill (dest[ch] + offset, dest[ch] + offset + n, 0.0f);
    }

    void read (float* const* dest, int numDest, int64_t start, int n)
    {
        numDest = std::min (numDest, channels);
        // Past the counted length, or past where the data was found to end: silence.
        const int64_t end = realEnd >= 0 ? std::min (length, realEnd) : length;
        const int64_t available = std::clamp<int64_t> (end - start, 0, n);
        clear (dest, numDest, (int) available, n - (int) available);
        n = (int) available;
        if (n <= 0)
            return;

        if (start < nextPos || start > nextPos + pendingCount + kDecodeThrough)
            seekTo (start);

        int done = 0;
        while (done < n)
        {
            const int64_t want = start + done;
            if (pendingCount == 0 && ! decodeMore())
                break;
            if (pendingCount == 0)
                continue;

            if (nextPos < want) // decoded ahead of the target: drop up to it
            {
                consume ((int) std::min<int64_t> (pendingCount, want - nextPos));
                continue;
            }
            if (nextPos > want) // the decoder resumed past the target: those samples are lost
            {
                const int gap = (int) std::min<int64_t> (nextPos - want, n - done);
                clear (dest, numDest, done, gap);
                done += gap;
                continue;
            }

            const int count = std::min (pendingCount, n - done);
            for (int ch = 0; ch < numDest; ++ch)
                if (dest[ch] != nullptr)
                    std::memcpy (dest[ch] + done, pending[(size_t) ch].data() + pendingStart, sizeof (float) * (size_t) count);
            consume (count);
            done += count;
        }

        if (done < n) // the file ended before its counted length
            clear (dest, numDest, done, n - done);
    }
};

FfmpegStream::FfmpegStream (ByteSource& source, Options options) : impl (std::make_unique<Impl> (source, std::move (options))) {}

FfmpegStream::~FfmpegStream() = default;

bool FfmpegStream::open()
{
    const bool ok = impl->open();
    failureKind = impl->failure;
    errorText = impl->error;
    if (! ok)
    {
        if (failureKind == Failure::none)
        {
            failureKind = Failure::unrecognised;
            errorText = "the file could not be read";
        }
        return false;
    }
    numChannels = impl->channels;
    rate = impl->rate;
    lengthInFrames = impl->length;
    return true;
}

const char* FfmpegStream::demuxerName() const
{
    return impl->format != nullptr ? impl->format->name : "";
}

void FfmpegStream::read (float* const* dest, int numDest, int64_t start, int n)
{
    if (n > 0)
        impl->read (dest, numDest, start, n);
}

} // namespace vx
