/*
 * Encodes a computed signal into a compressed file through FFmpeg. encodeFile opens the encoder,
 * the output and the header in that order, then sends the signal frame by frame, and after each
 * frame Encoder::drain hands the finished packets to the muxer. A flush and the trailer complete
 * the file. The FFmpeg objects hang on one Encoder, so an early return frees them too.
 */
#include "EncodedFixtures.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <memory>

namespace vxtest
{
namespace
{
struct Encoder
{
    AVFormatContext* out = nullptr;
    AVCodecContext* codec = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // Belongs to `out` and is freed with it.
    AVStream* stream = nullptr;

    ~Encoder()
    {
        av_packet_free (&packet);
        av_frame_free (&frame);
        avcodec_free_context (&codec);
        if (out != nullptr)
        {
            // Freeing the context does not close its file, so that comes first.
            if (out->pb != nullptr)
                avio_closep (&out->pb);
            avformat_free_context (out);
        }
    }

    // One frame can yield no packet or several. Running out of packets, for now or after the
    // flush, counts as success.
    bool drain()
    {
        for (;;)
        {
            const int r = avcodec_receive_packet (codec, packet);
            if (r == AVERROR (EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            // Writing the header may have changed the stream's time base: with 1/90000, sample
            // 1024 at 48 kHz becomes 1920.
            av_packet_rescale_ts (packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame (out, packet) < 0)
                return false;
        }
    }
};
} // namespace

juce::String encodeFile (const juce::File& file, const EncodeSpec& spec, const std::function<float (int, int)>& signal)
{
    const AVCodec* codec = avcodec_find_encoder_by_name (spec.encoder);
    if (codec == nullptr)
        return juce::String ("encoder missing: ") + spec.encoder;

    Encoder e;
    const auto path = file.getFullPathName().toStdString();
    if (avformat_alloc_output_context2 (&e.out, nullptr, nullptr, path.c_str()) < 0 || e.out == nullptr)
        return "no muxer for " + file.getFileName();

    e.stream = avformat_new_stream (e.out, nullptr);
    e.codec = avcodec_alloc_context3 (codec);
    if (e.stream == nullptr || e.codec == nullptr)
        return "out of memory";

    e.codec->sample_rate = spec.sampleRate;
    av_channel_layout_default (&e.codec->ch_layout, spec.channels);
    e.codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    // One tick per sample, so a frame's pts is simply the index of its first sample.
    e.codec->time_base = AVRational { 1, spec.sampleRate };
    if (spec.vbrQuality >= 0)
    {
        e.codec->flags |= AV_CODEC_FLAG_QSCALE;
        // The quality is given in lambda units, which the encoder wrapper divides back.
        e.codec->global_quality = FF_QP2LAMBDA * spec.vbrQuality;
    }
    else
    {
        e.codec->bit_rate = spec.bitRate;
    }
    // Containers such as M4A keep the codec setup in their header. The flag must be set before the
    // encoder opens.
    if (e.out->oformat->flags & AVFMT_GLOBALHEADER)
        e.codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2 (e.codec, codec, nullptr) < 0)
        return juce::String ("cannot open encoder ") + spec.encoder;
    if (avcodec_parameters_from_context (e.stream->codecpar, e.codec) < 0)
        return "codec parameters";
    e.stream->time_base = e.codec->time_base;

    if (avio_open (&e.out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return "cannot create " + file.getFullPathName();
    AVDictionary* muxOptions = nullptr;
    if (! spec.xingHeader)
        av_dict_set (&muxOptions, "write_xing", "0", 0);
    const int headerResult = avformat_write_header (e.out, &muxOptions);
    // The header call leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free (&muxOptions);
    if (headerResult < 0)
        return "cannot write the header";

    e.frame = av_frame_alloc();
    e.packet = av_packet_alloc();
    if (e.frame == nullptr || e.packet == nullptr)
        return "out of memory";

    // Zero means the encoder takes any size. Only the last frame may be shorter: 44100 samples in
    // frames of 1024 end with one of 68.
    const int frameSize = e.codec->frame_size > 0 ? e.codec->frame_size : 1024;
    for (int start = 0; start < spec.numSamples; start += frameSize)
    {
        const int n = std::min (frameSize, spec.numSamples - start);
        // Drops the previous buffer, which the encoder may still hold, and clears the fields. They
        // must be set again before av_frame_get_buffer, which sizes the new buffer from them.
        av_frame_unref (e.frame);
        e.frame->nb_samples = n;
        e.frame->format = AV_SAMPLE_FMT_FLTP;
        e.frame->sample_rate = spec.sampleRate;
        av_channel_layout_copy (&e.frame->ch_layout, &e.codec->ch_layout);
        if (av_frame_get_buffer (e.frame, 0) < 0)
            return "out of memory";
        for (int ch = 0; ch < spec.channels; ++ch)
        {
            auto* d = reinterpret_cast<float*> (e.frame->extended_data[ch]);
            for (int i = 0; i < n; ++i)
                d[i] = signal (ch, start + i);
        }
        e.frame->pts = start;
        if (avcodec_send_frame (e.codec, e.frame) < 0 || ! e.drain())
            return "encoding failed";
    }
    // The null frame makes the encoder give out the samples it still holds back; without it the
    // end of the signal would be lost.
    if (avcodec_send_frame (e.codec, nullptr) < 0 || ! e.drain())
        return "flushing the encoder failed";
    if (av_write_trailer (e.out) < 0)
        return "cannot write the trailer";
    return {};
}
} // namespace vxtest
