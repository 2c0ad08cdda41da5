/*
 * Turns the movie player's compressed packets into framed messages and keeps the stream parameters
 * that describe them. The decode_init calls fill settings_, which settingsBlock lays out as bytes
 * and MovieSettings::parse reads back at the receiver. Each packet then gets a CMovieHead with a
 * sequence number or a delay, is framed by buildPacketMessage and leaves through the sink. Video
 * passes through an FFmpeg bitstream filter first when its extra data is too long for the settings
 * block. mutex_ guards settings_ and tickSource_, but is not held while the sink is called.
 */
#include "SendMovieData.h"

#include "mediahead.h"
#include "wire.h"

#include <QDebug>

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
}

namespace {

// Appends values at a running offset, low byte first whatever the host's byte order: 640 becomes
// 80 02 00 00 in hex. It does not check bounds. serialize writes 253 of the 256 bytes, so new
// fields have three bytes left, which stay zero from the constructor's fill.
class BlockWriter
{
public:
    explicit BlockWriter(std::array<char, MovieWire::kSettingsSize> &block)
        : block_(block)
    {
        block_.fill(0);
    }
    void int32(std::uint32_t value)
    {
        for (int shift = 0; shift < 32; shift += 8)
            block_[static_cast<std::size_t>(offset_++)] = static_cast<char>((value >> shift) & 0xFF);
    }
    void bytes(const std::uint8_t *data, int size)
    {
        std::memcpy(block_.data() + offset_, data, static_cast<std::size_t>(size));
        offset_ += size;
    }
    void byte(std::uint8_t value) { block_[static_cast<std::size_t>(offset_++)] = static_cast<char>(value); }

private:
    std::array<char, MovieWire::kSettingsSize> &block_;
    int offset_ = 0;
};

// Reads values back in the order BlockWriter wrote them. Past length_ it yields zeros while the
// offset still advances, so a short or null block gives zero fields and no read goes outside the
// buffer.
class BlockReader
{
public:
    BlockReader(const char *block, int length)
        : block_(block)
        , length_(std::max(0, std::min(length, MovieWire::kSettingsReadSize)))
    {
    }
    std::uint32_t uint32()
    {
        std::uint32_t value = 0;
        for (int shift = 0; shift < 32; shift += 8)
            value |= static_cast<std::uint32_t>(at(offset_++)) << shift;
        return value;
    }
    std::int32_t int32() { return static_cast<std::int32_t>(uint32()); }
    void bytes(std::uint8_t *out, int size)
    {
        for (int i = 0; i < size; ++i)
            out[i] = at(offset_++);
    }

private:
    std::uint8_t at(int offset) const
    {
        return offset < length_ && block_ ? static_cast<std::uint8_t>(block_[offset]) : 0;
    }
    const char *block_;
    int length_;
    int offset_ = 0;
};

// Copies what fits of the extra data into its field, zero-filled; the size copied.
int copyExtra(std::array<std::uint8_t, MovieWire::kExtraSize> &field, const std::uint8_t *extra, int size)
{
    // The whole field is cleared first, so no bytes of a longer, earlier stream remain behind the
    // new data. size must already be at most kExtraSize; both callers cut it beforehand.
    field.fill(0);
    if (extra && size > 0)
        std::memcpy(field.data(), extra, static_cast<std::size_t>(size));
    return extra && size > 0 ? size : 0;
}

bool looksLikeLengthPrefixed(const std::uint8_t *extra, int size)
{
    // avcC and hvcC records begin with their version 1; Annex-B with a start code.
    return extra && size > 0 && extra[0] == 1;
}

// A null result also tells decode_init_video that the codec has no Annex-B form here, and that its
// extra data can only be cut.
const char *annexBFilterFor(int codecId)
{
    switch (codecId) {
    case AV_CODEC_ID_H264:
        return "h264_mp4toannexb";
    case AV_CODEC_ID_HEVC:
        return "hevc_mp4toannexb";
    default:
        return nullptr;
    }
}

// Returns a filter the caller must free with av_bsf_free, or null. The input parameters have to be
// complete before av_bsf_init, because the filter reads the parameter sets out of the extra data
// there.
AVBSFContext *openAnnexB(int codecId, int width, int height, const std::uint8_t *extra, int extraSize)
{
    const AVBitStreamFilter *filter = av_bsf_get_by_name(annexBFilterFor(codecId));
    AVBSFContext *context = nullptr;
    if (!filter || av_bsf_alloc(filter, &context) < 0)
        return nullptr;
    AVCodecParameters *parameters = context->par_in;
    parameters->codec_type = AVMEDIA_TYPE_VIDEO;
    parameters->codec_id = static_cast<AVCodecID>(codecId);
    parameters->width = width;
    parameters->height = height;
    // FFmpeg frees this buffer together with the context, so it must come from FFmpeg's allocator.
    // The zeroed padding is required because its bitstream readers may read past the end of the
    // data.
    parameters->extradata = static_cast<std::uint8_t *>(av_mallocz(static_cast<std::size_t>(extraSize)
                                                                   + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!parameters->extradata) {
        av_bsf_free(&context);
        return nullptr;
    }
    std::memcpy(parameters->extradata, extra, static_cast<std::size_t>(extraSize));
    parameters->extradata_size = extraSize;
    if (av_bsf_init(context) < 0) {
        av_bsf_free(&context);
        return nullptr;
    }
    return context;
}

} // namespace

// ---------------------------------------------------------------------------
// The settings block

std::array<char, MovieWire::kSettingsSize> MovieSettings::serialize() const
{
    std::array<char, MovieWire::kSettingsSize> block;
    BlockWriter out(block);
    // The order of these calls is the wire format, and parse must follow it. Seven integers fill
    // bytes 0 to 27, the video extra data 28 to 127 and its size 128 to 131. The audio extra data
    // and its size reach 235, frame size and channel layout 243, and the live counters start at
    // 244.
    out.int32(static_cast<std::uint32_t>(videoCodecId));
    out.int32(static_cast<std::uint32_t>(audioBitRate));
    out.int32(static_cast<std::uint32_t>(audioSampleRate));
    out.int32(static_cast<std::uint32_t>(audioChannels));
    out.int32(static_cast<std::uint32_t>(audioCodecId));
    out.int32(static_cast<std::uint32_t>(videoWidth));
    out.int32(static_cast<std::uint32_t>(videoHeight));
    out.bytes(videoExtra.data(), MovieWire::kExtraSize);
    out.int32(static_cast<std::uint32_t>(videoExtraSize));
    out.bytes(audioExtra.data(), MovieWire::kExtraSize);
    out.int32(static_cast<std::uint32_t>(audioExtraSize));
    out.int32(static_cast<std::uint32_t>(audioFrameSize));
    out.int32(audioChannelLayout);
    out.int32(static_cast<std::uint32_t>(videoSequence));
    out.int32(static_cast<std::uint32_t>(lastAudioTickMs));
    out.byte(firstAudio);
    return block;
}

MovieSettings MovieSettings::parse(const char *block, int length)
{
    MovieSettings settings;
    BlockReader in(block, length);
    settings.videoCodecId = in.int32();
    settings.audioBitRate = in.int32();
    settings.audioSampleRate = in.int32();
    settings.audioChannels = in.int32();
    settings.audioCodecId = in.int32();
    settings.videoWidth = in.int32();
    settings.videoHeight = in.int32();
    in.bytes(settings.videoExtra.data(), MovieWire::kExtraSize);
    // A received size of 5000 becomes 100 and -1 becomes 0, so the size can be used to read
    // videoExtra without leaving the array.
    settings.videoExtraSize = std::clamp(in.int32(), 0, MovieWire::kExtraSize);
    in.bytes(settings.audioExtra.data(), MovieWire::kExtraSize);
    settings.audioExtraSize = std::clamp(in.int32(), 0, MovieWire::kExtraSize);
    settings.audioFrameSize = in.int32();
    settings.audioChannelLayout = in.uint32();
    // The sender's live counters (244 on) are not read.
    settings.firstAudio = 0;
    return settings;
}

// The extra data arrays are compared whole, including the bytes behind the stated size. Equal
// streams match because copyExtra zeroes that tail.
bool MovieSettings::sameStreams(const MovieSettings &other) const
{
    return videoCodecId == other.videoCodecId && audioBitRate == other.audioBitRate
           && audioSampleRate == other.audioSampleRate && audioChannels == other.audioChannels
           && audioCodecId == other.audioCodecId && videoWidth == other.videoWidth
           && videoHeight == other.videoHeight && videoExtra == other.videoExtra
           && videoExtraSize == other.videoExtraSize && audioExtra == other.audioExtra
           && audioExtraSize == other.audioExtraSize && audioFrameSize == other.audioFrameSize
           && audioChannelLayout == other.audioChannelLayout;
}

// ---------------------------------------------------------------------------
// Messages 66 and 67

std::vector<char> MovieWire::buildPacketMessage(std::uint8_t type, const CMovieHead &head, const std::uint8_t *packet,
                                                int size)
{
    // The length in the frame head counts the frame head itself: a 1000-byte packet gives a
    // payload of 1040 and a message of Wire::kHeadSize + 1040. A negative size counts as an empty
    // packet.
    const int payloadSize = kHeadSize + std::max(0, size);
    std::vector<char> message(static_cast<std::size_t>(Wire::kHeadSize + payloadSize), 0);
    const CMsgHead frameHead{Wire::kMarker, Wire::kHeadSize + payloadSize, type};
    std::memcpy(message.data(), &frameHead, Wire::kHeadSize);
    std::memcpy(message.data() + Wire::kHeadSize, &head, kHeadSize);
    if (packet && size > 0)
        std::memcpy(message.data() + Wire::kHeadSize + kHeadSize, packet, static_cast<std::size_t>(size));
    return message;
}

// out->packet points into payload and nothing is copied, so the payload must outlive its use. A
// payload of exactly 40 bytes is accepted with a packet size of 0.
bool MovieWire::readPacketPayload(const char *payload, int length, PacketPayload *out)
{
    if (!payload || length < kHeadSize)
        return false;
    std::memcpy(&out->head, payload, kHeadSize);
    out->packet = payload + kHeadSize;
    out->packetSize = length - kHeadSize;
    return true;
}

// ---------------------------------------------------------------------------
// CSendMovieData

CSendMovieData::CSendMovieData(MovieSink &sink)
    : sink_(sink)
    , tickSource_(&CSendMovieData::XTickCount)
{
}

// An empty function brings back XTickCount, so decode_audio can call tickSource_ without testing
// it.
void CSendMovieData::setTickSource(std::function<int()> tickSource)
{
    std::lock_guard<std::mutex> lock(mutex_);
    tickSource_ = tickSource ? std::move(tickSource) : std::function<int()>(&CSendMovieData::XTickCount);
}

CSendMovieData::~CSendMovieData()
{
    closeAnnexB();
}

// av_bsf_free also sets annexB_ to null and accepts a null one, so this may be called repeatedly,
// and decode_video then sends packets unfiltered.
void CSendMovieData::closeAnnexB()
{
    av_bsf_free(&annexB_);
}

// Extra data of up to 100 bytes is stored as it is. An H.264 avcC record of 140 bytes opens the
// filter and is stored with size 0; if the filter cannot be opened, or the codec is another one,
// the first 100 bytes are stored. annexB_ is not covered by mutex_, so no decode_video may be
// running during this call.
void CSendMovieData::decode_init_video(int codecId, int width, int height, const std::uint8_t *extra, int extraSize)
{
    closeAnnexB();
    extraSize = extra ? std::max(0, extraSize) : 0;
    int copied = std::min(extraSize, MovieWire::kExtraSize);
    if (extraSize > MovieWire::kExtraSize && annexBFilterFor(codecId) && looksLikeLengthPrefixed(extra, extraSize)) {
        annexB_ = openAnnexB(codecId, width, height, extra, extraSize);
        if (annexB_)
            copied = 0;
    }
    if (extraSize > copied && copied > 0)
        qDebug() << "movie video extra data of" << extraSize << "bytes cut to" << copied;
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.videoCodecId = codecId;
    settings_.videoWidth = width;
    settings_.videoHeight = height;
    settings_.videoExtraSize = copyExtra(settings_.videoExtra, extra, copied);
}

void CSendMovieData::decode_init_audio(int codecId, std::int64_t bitRate, int sampleRate, int channels,
                                       const std::uint8_t *extra, int extraSize, int frameSize,
                                       std::uint64_t channelLayout)
{
    extraSize = extra ? std::max(0, extraSize) : 0;
    const int copied = std::min(extraSize, MovieWire::kExtraSize);
    if (extraSize > copied)
        qDebug() << "movie audio extra data of" << extraSize << "bytes cut to" << copied;
    std::lock_guard<std::mutex> lock(mutex_);
    settings_.audioCodecId = codecId;
    // Only the low 32 bits travel: 5,000,000,000 would be stored as 705,032,704.
    settings_.audioBitRate = static_cast<std::int32_t>(bitRate & 0xFFFFFFFF);
    settings_.audioSampleRate = sampleRate;
    settings_.audioChannels = channels;
    settings_.audioExtraSize = copyExtra(settings_.audioExtra, extra, copied);
    settings_.audioFrameSize = frameSize;
    settings_.audioChannelLayout = static_cast<std::uint32_t>(channelLayout & 0xFFFFFFFF);
}

void CSendMovieData::clearStreamSettings()
{
    closeAnnexB();
    std::lock_guard<std::mutex> lock(mutex_);
    // The default settings have firstAudio at 1, so the counters are carried over by hand.
    // Otherwise the sequence would restart and the next audio packet would count as the first.
    MovieSettings cleared;
    cleared.videoSequence = settings_.videoSequence;
    cleared.lastAudioTickMs = settings_.lastAudioTickMs;
    cleared.firstAudio = settings_.firstAudio;
    settings_ = cleared;
}

MovieSettings CSendMovieData::settings() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

std::array<char, MovieWire::kSettingsSize> CSendMovieData::settingsBlock() const
{
    return settings().serialize();
}

// The value wraps about every 49.7 days and can be negative, so only differences taken in unsigned
// arithmetic mean anything.
int CSendMovieData::XTickCount()
{
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    return static_cast<int>(static_cast<std::uint32_t>(milliseconds & 0xFFFFFFFF));
}

void CSendMovieData::send(std::uint8_t type, const CMovieHead &head, const std::uint8_t *packet, int size)
{
    const std::vector<char> message = MovieWire::buildPacketMessage(type, head, packet, size);
    sink_.sendMessage(message.data(), static_cast<int>(message.size()));
}

CMovieHead CSendMovieData::makeHead(std::uint8_t marker) const
{
    // Zeroed first, so the reserved bytes and the fields that a packet type does not use go out as
    // 0.
    CMovieHead head{};
    head.marker = marker;
    head.kind = MovieWire::kKind;
    const Wire::NameField name = sink_.senderName();
    std::memcpy(head.senderName, name.data(), Wire::kNameSize);
    return head;
}

void CSendMovieData::sendVideoPacket(const std::uint8_t *packet, int size, bool key)
{
    CMovieHead head = makeHead(MovieWire::kVideoMarker);
    head.key = key ? 1 : 0;
    {
        // The number is advanced and copied under one lock, which ends before the send, so a slow
        // sink does not hold up readers of the settings.
        std::lock_guard<std::mutex> lock(mutex_);
        settings_.videoSequence = MediaHead::nextSequence(settings_.videoSequence);
        head.sequenceOrSize = settings_.videoSequence;
    }
    send(Wire::MovieVideo, head, packet, size);
}

// Returns 1 in every case, so the result does not tell whether the packet was sent. With a filter
// open, the packet is copied into one FFmpeg owns, because the filter takes over its input.
int CSendMovieData::decode_video(const std::uint8_t *packet, int size, int key)
{
    if (!packet || size < 0)
        return 1;
    if (!annexB_) {
        sendVideoPacket(packet, size, key != 0);
        return 1;
    }
    AVPacket *input = av_packet_alloc();
    if (!input || av_new_packet(input, size) < 0) {
        av_packet_free(&input);
        return 1;
    }
    std::memcpy(input->data, packet, static_cast<std::size_t>(size));
    if (key)
        input->flags |= AV_PKT_FLAG_KEY;
    // On success the filter has taken the data and left input blank, so the same packet can
    // receive the output. Each output packet is sent as its own message with its own sequence
    // number.
    if (av_bsf_send_packet(annexB_, input) == 0) {
        while (av_bsf_receive_packet(annexB_, input) == 0) {
            sendVideoPacket(input->data, input->size, (input->flags & AV_PKT_FLAG_KEY) != 0);
            av_packet_unref(input);
        }
    }
    av_packet_free(&input);
    return 1;
}

int CSendMovieData::decode_audio(const std::uint8_t *packet, int size, int lengthField, int)
{
    if (!packet || size < 0)
        return 1;
    CMovieHead head = makeHead(MovieWire::kAudioMarker);
    head.sequenceOrSize = lengthField;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // The clock runs under mutex_, so a tick source must not call back into methods that lock
        // it.
        const int now = tickSource_();
        if (settings_.firstAudio) {
            settings_.firstAudio = 0;
            head.delay = 0;
        } else {
            // Unsigned subtraction stays right across the wrap: from -6 to 14 gives 20. Only the
            // low byte is sent, so a gap of 300 ms travels as 44.
            const std::uint32_t elapsed = static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(settings_.lastAudioTickMs);
            head.delay = static_cast<std::uint8_t>(elapsed & 0xFF);
        }
        settings_.lastAudioTickMs = now;
    }
    send(Wire::MovieAudio, head, packet, size);
    return 1;
}
