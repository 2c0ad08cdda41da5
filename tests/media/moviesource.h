/*
 * Turns a movie file into the messages its packets become, and separately decodes the same file
 * for the expected result. readMovieMessages() reads packets with libavformat, passes them to
 * CSendMovieData and collects the output through MessageSink; both init calls come first, then the
 * settings block, then the packets. The reference functions open the file again and don't use the
 * sender, so their digests can stand against what a receiver produced. They answer a file that
 * can't be opened with an empty list.
 */
#pragma once

// A movie file as the chairman's player puts it on the wire, without
// playing it: the settings block of message 65 and every packet as message
// 66 or 67 in file order. And the file decoded by bare libavcodec, for
// comparing what a receiver shows and plays.

#include "SendMovieData.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace moviesource {

// A sink that keeps the framed messages (any thread).
class MessageSink : public MovieSink
{
public:
    int sendMessage(const char *data, int size) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages.emplace_back(data, data + size);
        return size;
    }
    Wire::NameField senderName() const override
    {
        Wire::NameField field{};
        // At most kNameSize bytes are copied and the rest stays zero. A name that fills the field
        // therefore has no terminating zero.
        std::memcpy(field.data(), name.constData(), static_cast<std::size_t>(qMin(name.size(), Wire::kNameSize)));
        return field;
    }
    void askRoom() override {}
    void refuseMovie(MovieRefusal) override {}

    QByteArray name = "chair";
    // Public and read without the lock, so take it only once sending is over, as
    // readMovieMessages() does after its loop.
    std::vector<std::vector<char>> messages;

private:
    std::mutex mutex_;
};

struct MovieMessages {
    std::array<char, MovieWire::kSettingsSize> settings{};
    std::vector<std::vector<char>> messages; // whole frames, types 66 and 67
    int videoPackets = 0;
    int audioPackets = 0;
};

// The file's packets through a sender; annexB rewrites the video packets
// (their parameter sets in the stream, the block's extra data empty).
inline bool readMovieMessages(const QString &path, MovieMessages *out, const QByteArray &sender = "chair",
                              bool annexB = false)
{
    // Gives false only when the file can't be opened. The packet counters are added to while
    // settings and messages are replaced, so pass a fresh MovieMessages.
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) != 0)
        return false;
    avformat_find_stream_info(format, nullptr);
    // Negative when the file has no such stream. The matching init is then skipped, and no
    // packet's stream_index equals it in the loop below.
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    MessageSink sink;
    sink.name = sender;
    CSendMovieData data(sink);
    AVBSFContext *filter = nullptr;
    if (video >= 0) {
        const AVCodecParameters *p = format->streams[video]->codecpar;
        if (annexB) {
            // MP4 keeps H.264 units with length prefixes and the parameter sets in extradata. This
            // filter writes start codes instead and puts the parameter sets into the stream, which
            // is why the init below gets no extra data. It fits H.264 video only.
            av_bsf_alloc(av_bsf_get_by_name("h264_mp4toannexb"), &filter);
            avcodec_parameters_copy(filter->par_in, p);
            av_bsf_init(filter);
            data.decode_init_video(p->codec_id, p->width, p->height, nullptr, 0);
        } else {
            data.decode_init_video(p->codec_id, p->width, p->height, p->extradata, p->extradata_size);
        }
    }
    if (audio >= 0) {
        const AVCodecParameters *p = format->streams[audio]->codecpar;
        // The mask member belongs to a union and is a plain speaker mask only in native order; in
        // a custom order the same bytes hold a pointer. Any other order is therefore passed as 0.
        data.decode_init_audio(p->codec_id, p->bit_rate, p->sample_rate, p->ch_layout.nb_channels, p->extradata,
                               p->extradata_size, p->frame_size,
                               p->ch_layout.order == AV_CHANNEL_ORDER_NATIVE ? p->ch_layout.u.mask : 0);
    }
    out->settings = data.settingsBlock();
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video) {
            // On success the filter takes over the packet's reference and leaves the struct blank,
            // so the same struct can receive the output. One packet in may give none or several
            // out, hence the inner loop.
            if (filter && av_bsf_send_packet(filter, packet) == 0) {
                while (av_bsf_receive_packet(filter, packet) == 0) {
                    data.decode_video(packet->data, packet->size, packet->flags & AV_PKT_FLAG_KEY);
                    ++out->videoPackets;
                    av_packet_unref(packet);
                }
            } else {
                data.decode_video(packet->data, packet->size, packet->flags & AV_PKT_FLAG_KEY);
                ++out->videoPackets;
            }
        } else if (packet->stream_index == audio) {
            data.decode_audio(packet->data, packet->size, packet->size, 0);
            ++out->audioPackets;
        }
        // Needed for packets of other streams and for those sent unfiltered. After the filter loop
        // the packet is already blank and this does nothing.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    av_bsf_free(&filter);
    avformat_close_input(&format);
    out->messages = std::move(sink.messages);
    return true;
}

// A digest of a YUV 4:2:0 picture's visible bytes (FNV-1a).
inline std::uint64_t pictureDigest(const AVFrame *frame)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (int plane = 0; plane < 3; ++plane) {
        // Chroma planes are half size, rounded up: a picture 5 wide has chroma rows of 3 bytes.
        // The frame must be 8-bit planar 4:2:0, as its format isn't checked here.
        const int width = plane ? (frame->width + 1) / 2 : frame->width;
        const int height = plane ? (frame->height + 1) / 2 : frame->height;
        for (int y = 0; y < height; ++y) {
            // Rows are found through linesize, which may exceed the width. Hashing only the width
            // keeps padding out, so equal pictures match even when their buffers are laid out
            // differently.
            const std::uint8_t *row = frame->data[plane] + static_cast<std::ptrdiff_t>(y) * frame->linesize[plane];
            for (int x = 0; x < width; ++x)
                hash = (hash ^ row[x]) * 1099511628211ULL;
        }
    }
    return hash;
}

// Mixes in whole 16-bit values, not single bytes. The cast to unsigned keeps a negative sample
// from spreading its sign over the upper hash bits: -1 goes in as 0xFFFF. A count of 0 returns the
// starting value.
inline std::uint64_t samplesDigest(const std::int16_t *samples, int count)
{
    std::uint64_t hash = 1469598103934665603ULL;
    for (int i = 0; i < count; ++i)
        hash = (hash ^ static_cast<std::uint16_t>(samples[i])) * 1099511628211ULL;
    return hash;
}

// The file's pictures decoded by libavcodec alone (YUV 4:2:0 digests, in order).
inline std::vector<std::uint64_t> referencePictures(const QString &path)
{
    std::vector<std::uint64_t> digests;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) != 0)
        return digests;
    avformat_find_stream_info(format, nullptr);
    // The file must have a video stream, since the index is used below without a test.
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *codec = avcodec_find_decoder(format->streams[video]->codecpar->codec_id);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[video]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // Takes all pictures ready now. A packet may give none, because a decoder holds pictures back
    // to put B-frames into display order, so the digests follow display order and not packet
    // order.
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            digests.push_back(pictureDigest(frame));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(context, packet) == 0)
            drain();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input has ended. Without it and the second drain,
    // the pictures still held back would be absent from the end of the list.
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return digests;
}

// The file's sound decoded by libavcodec alone, each packet converted to
// 16-bit stereo at its own rate (each packet's samples, in order; empty for
// a packet that gave none).
inline std::vector<std::vector<std::int16_t>> referenceSoundFrames(const QString &path)
{
    std::vector<std::vector<std::int16_t>> frames;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) != 0)
        return frames;
    avformat_find_stream_info(format, nullptr);
    // Here the file must have an audio stream, for the same reason.
    const int audio = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    const AVCodecParameters *p = format->streams[audio]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(p->codec_id);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, p);
    avcodec_open2(context, codec, nullptr);
    SwrContext *converter = nullptr;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    // Set up after the decoder is opened, since the input layout, format and rate are read from
    // its context. The output rate is the stream's own, so normally only format and channels
    // change.
    swr_alloc_set_opts2(&converter, &stereo, AV_SAMPLE_FMT_S16, p->sample_rate, &context->ch_layout,
                        context->sample_fmt, context->sample_rate, 0, nullptr);
    swr_init(converter);
    // Room for 48000 samples in each of two channels. The limit given to swr_convert() counts
    // samples per channel, so it is 48000 and not 96000.
    std::vector<std::int16_t> samples(48000 * 2);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == audio && avcodec_send_packet(context, packet) == 0) {
            std::vector<std::int16_t> last;
            while (avcodec_receive_frame(context, frame) == 0) {
                std::uint8_t *out[] = {reinterpret_cast<std::uint8_t *>(samples.data())};
                const int converted = swr_convert(converter, out, 48000,
                                                  const_cast<const std::uint8_t **>(frame->extended_data),
                                                  frame->nb_samples);
                // converted counts per channel, so 1024 means 2048 interleaved values. An error is
                // negative and becomes 0, which leaves the list empty.
                last.assign(samples.begin(), samples.begin() + std::max(0, converted) * 2);
                av_frame_unref(frame);
            }
            // Pushed even when empty, so each packet the decoder accepted keeps its place in the
            // result.
            frames.push_back(std::move(last));
        }
        av_packet_unref(packet);
    }
    swr_free(&converter);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    return frames;
}

// The same as digests of each packet's samples.
inline std::vector<std::uint64_t> referenceSound(const QString &path)
{
    std::vector<std::uint64_t> digests;
    // A packet without samples still gets an entry, the digest of nothing, so positions match
    // those of referenceSoundFrames().
    for (const std::vector<std::int16_t> &frame : referenceSoundFrames(path))
        digests.push_back(samplesDigest(frame.data(), static_cast<int>(frame.size())));
    return digests;
}

} // namespace moviesource
