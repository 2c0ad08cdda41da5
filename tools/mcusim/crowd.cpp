/*
 * Plays a room full of participants from one short H.264 clip and one looped Opus tone per member,
 * all encoded beforehand by prepare(). Wall-clock time is cut into numbered slots; due() turns the
 * slots passed since its last call into messages for the members whose gates select() has opened,
 * and adds chat lines on a timer. run() repeats this for ever and hands the messages to the
 * caller's send. prepare() fills the clip and the tones without taking mutex_, so it has to
 * succeed before other threads use the object.
 */
#include "crowd.h"

#include "gbktext.h"
#include "latencystripe.h"
#include "mediahead.h"
#include "wire.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
#include <libavutil/opt.h>
}
#include <opus/opus.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

namespace {
constexpr int kSampleRate = 16000;
// 16000 samples a second for 60 ms make 960 samples, a frame length Opus accepts.
constexpr int kAudioSamples = kSampleRate * Crowd::kAudioMs / 1000;
// A member's first chat line comes a few seconds in, staggered, then about
// one a minute each.
constexpr long long kFirstChatMs = 5000;
constexpr long long kChatStaggerMs = 2300;
constexpr long long kChatEveryMs = 55000;

// The system clock, not a steady one: slot numbers then do not depend on when the process started.
long long wallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// A diagonal pattern moving with the picture's position, so that the clip
// costs what a camera's does and not what a still picture does.
void drawPicture(AVFrame *frame, int position)
{
    // Brightness is a ramp from 64 to 191 that each position shifts by six pixels: the top left
    // pixel is 64 at position 0 and 70 at position 1.
    for (int y = 0; y < Crowd::kHeight; ++y) {
        std::uint8_t *row = frame->data[0] + y * frame->linesize[0];
        for (int x = 0; x < Crowd::kWidth; ++x)
            row[x] = static_cast<std::uint8_t>(64 + ((x + y + 6 * position) & 127));
    }
    // In 4:2:0 the two colour planes have half the width and height, here 176 by 144. Rows are
    // found by linesize, which may be wider than the picture.
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < Crowd::kHeight / 2; ++y)
            std::memset(frame->data[plane] + y * frame->linesize[plane], plane == 1 ? 110 : 150, Crowd::kWidth / 2);
    }
    // Painted last, or the ramp would cover the stripe.
    LatencyStripe::paint(frame->data[0], frame->linesize[0], static_cast<std::uint8_t>(position));
}
} // namespace

Crowd::Crowd(int count, int roomId)
    : roomId_(roomId)
{
    for (int i = 0; i < count; ++i) {
        Member member;
        // Names are kept as GBK bytes and compared byte by byte in setUserId() and select(), so
        // callers pass GBK too.
        member.name = GbkText::fromUnicode(memberName(i));
        members_.push_back(member);
    }
}

Crowd::~Crowd() = default;

QString Crowd::memberName(int index)
{
    // Two digits are a minimum: index 0 gives 01, index 99 gives 100.
    return QStringLiteral("参会者%1").arg(index + 1, 2, 10, QLatin1Char('0'));
}

bool Crowd::prepare(QString *error)
{
    av_log_set_level(AV_LOG_ERROR); // x264's statistics are no news here
    // To be called once: both steps append to their lists, and a second clip would fail the frame
    // count check.
    return encodeClip(error) && encodeTones(error);
}

bool Crowd::encodeClip(QString *error)
{
    // libx264 is preferred because the private options set below are its own; another H.264
    // encoder is the fallback.
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    AVCodecContext *encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    if (!encoder) {
        *error = QStringLiteral("no H.264 encoder");
        return false;
    }
    encoder->width = kWidth;
    encoder->height = kHeight;
    // One tick is one picture, so pts is simply the position in the clip.
    encoder->time_base = {1, 1000 / LatencyStripe::kFrameMs};
    encoder->framerate = {1000 / LatencyStripe::kFrameMs, 1};
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->gop_size = LatencyStripe::kClipFrames; // one key frame per loop, at its start
    // Without B-frames packets come out in display order, which lets clip_[n] stand for picture n.
    encoder->max_b_frames = 0;
    encoder->bit_rate = 256000;
    av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
    av_opt_set(encoder->priv_data, "tune", "zerolatency", 0);
    // Keeps x264 from adding key frames of its own where the picture changes much.
    av_opt_set(encoder->priv_data, "x264-params", "scenecut=0", 0);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    bool ok = avcodec_open2(encoder, codec, nullptr) == 0 && frame && packet;
    if (ok) {
        frame->format = encoder->pix_fmt;
        frame->width = kWidth;
        frame->height = kHeight;
        ok = av_frame_get_buffer(frame, 0) == 0;
    }
    // Takes every packet the encoder has ready; it stops when the encoder wants more input or has
    // been flushed.
    const auto drain = [&] {
        while (avcodec_receive_packet(encoder, packet) == 0) {
            clip_.push_back({QByteArray(reinterpret_cast<const char *>(packet->data), packet->size),
                             (packet->flags & AV_PKT_FLAG_KEY) != 0});
            av_packet_unref(packet);
        }
    };
    for (int position = 0; ok && position < LatencyStripe::kClipFrames; ++position) {
        // The encoder may still hold a reference to the last picture's buffer; this gives the
        // frame a buffer of its own before it is drawn over.
        ok = av_frame_make_writable(frame) == 0;
        if (!ok)
            break;
        drawPicture(frame, position);
        frame->pts = position;
        frame->pict_type = position == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
        ok = avcodec_send_frame(encoder, frame) == 0;
        drain();
    }
    if (ok) {
        // A null frame ends the input, and the encoder then releases the packets it held back.
        avcodec_send_frame(encoder, nullptr);
        drain();
    }
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    // due() picks pictures by slot modulo kClipFrames, so a missing packet would put the index out
    // of range, and a clip without a key frame at its start would break the loop.
    if (!ok || clip_.size() != static_cast<std::size_t>(LatencyStripe::kClipFrames) || !clip_.front().key) {
        *error = QStringLiteral("the crowd's clip could not be encoded");
        return false;
    }
    return true;
}

bool Crowd::encodeTones(QString *error)
{
    int status = 0;
    OpusEncoder *encoder = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &status);
    if (!encoder || status != OPUS_OK) {
        *error = QStringLiteral("no Opus encoder");
        return false;
    }
    std::vector<std::int16_t> pcm(kAudioSamples);
    std::vector<unsigned char> packet(4000);
    for (std::size_t m = 0; m < members_.size(); ++m) {
        // Multiples of 50 Hz fill a 60 ms packet with whole periods: the
        // looped tone has no seam.
        const double hz = 300.0 + 50.0 * static_cast<double>(m % 60);
        // Each tone starts from a fresh encoder state and does not depend on the member before it.
        opus_encoder_ctl(encoder, OPUS_RESET_STATE);
        // Ten packets of 60 ms make a loop of 600 ms; member 0 at 300 Hz has 18 whole periods in
        // each packet.
        for (int p = 0; p < kTonePackets; ++p) {
            for (int i = 0; i < kAudioSamples; ++i) {
                const double t = static_cast<double>(p * kAudioSamples + i) / kSampleRate;
                pcm[i] = static_cast<std::int16_t>(6000.0 * std::sin(2.0 * M_PI * hz * t));
            }
            const int size = opus_encode(encoder, pcm.data(), kAudioSamples, packet.data(),
                                         static_cast<opus_int32>(packet.size()));
            // Opus returns the packet's length in bytes, or a negative error code.
            if (size <= 0) {
                opus_encoder_destroy(encoder);
                *error = QStringLiteral("the crowd's tones could not be encoded");
                return false;
            }
            members_[m].tone.emplace_back(reinterpret_cast<const char *>(packet.data()), size);
        }
    }
    opus_encoder_destroy(encoder);
    return true;
}

std::vector<QByteArray> Crowd::names() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<QByteArray> result;
    for (const Member &member : members_)
        result.push_back(member.name);
    return result;
}

void Crowd::setUserId(const QByteArray &name, int userId)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Member &member : members_) {
        if (member.name == name)
            member.userId = userId;
    }
}

void Crowd::select(const QByteArray &name, int kind, bool on)
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (Member &member : members_) {
        if (member.name != name)
            continue;
        if (kind == Wire::KindVideo) {
            member.video = on;
            // A reopened gate starts anew: it waits for a key frame, and slot -1 makes due() begin
            // at the present slot and not catch up on the closed time. The sequence number runs
            // on.
            member.videoStarted = false;
            member.lastVideoSlot = -1;
        } else if (kind == Wire::KindAudio) {
            member.audio = on;
            member.lastAudioSlot = -1;
        }
    }
}

QByteArray Crowd::videoPayload(Member &member, const Picture &picture) const
{
    CVideoHead head{};
    head.marker = MediaHead::kMarker;
    head.kind = MediaHead::kCameraKind;
    head.codec = 1; // H.264
    head.key = picture.key ? 1 : 0;
    // Each call uses up a sequence number, so a payload is built just once for each picture sent,
    // with mutex_ held by due().
    member.sequence = MediaHead::nextSequence(member.sequence);
    head.sequence = member.sequence;
    GbkText::writeFieldBytes(head.senderName, sizeof(head.senderName), member.name);
    head.sizeCode = static_cast<std::uint8_t>(MediaHead::sizeCode(kWidth));
    return QByteArray(reinterpret_cast<const char *>(&head), sizeof(head)) + picture.packet;
}

QByteArray Crowd::chatPayload(Member &member) const
{
    CChatHead chat{};
    GbkText::writeField(chat.receiver, Wire::kNameSize, QStringLiteral("全部"));
    GbkText::writeFieldBytes(chat.sender, Wire::kNameSize, member.name);
    chat.roomId = roomId_;
    const QByteArray text = GbkText::fromUnicode(QStringLiteral("大家好，这是我的第%1句话。").arg(++member.chats));
    // Counted in GBK bytes, not characters, since the text goes out in GBK.
    chat.textLength = text.size();
    return QByteArray(reinterpret_cast<const char *>(&chat), sizeof(chat)) + text;
}

std::vector<Crowd::Message> Crowd::due(long long nowMs)
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Message> out;
    // With 50 ms pictures, calls at 1000 and 1120 ms see video slots 20 and 22 and audio slots 16
    // and 18: the second call sends slots 21 and 22, and 17 and 18.
    const long long videoSlot = nowMs / LatencyStripe::kFrameMs;
    const long long audioSlot = nowMs / kAudioMs;
    for (std::size_t m = 0; m < members_.size(); ++m) {
        Member &member = members_[m];
        if (member.video) {
            // Starts at the present slot after the gate opened, otherwise after the last slot
            // done, but never more than one clip back. If the clock was set back, the range is
            // empty and counting goes on from the earlier slot.
            const long long from = std::max(member.lastVideoSlot < 0 ? videoSlot : member.lastVideoSlot + 1,
                                            videoSlot - LatencyStripe::kClipFrames + 1);
            for (long long slot = from; slot <= videoSlot; ++slot) {
                const Picture &picture = clip_[static_cast<std::size_t>(slot % LatencyStripe::kClipFrames)];
                // Nothing can be decoded before the first key frame: it waits for the clip's start.
                if (!member.videoStarted && !picture.key)
                    continue;
                member.videoStarted = true;
                out.push_back({member.name, Wire::Video, videoPayload(member, picture)});
            }
            // Set even when pictures were skipped for want of a key frame; those slots are not
            // tried again.
            member.lastVideoSlot = videoSlot;
        }
        if (member.audio && !member.tone.empty()) {
            // The same rule with the tone's ten packets: last slot 100 and present slot 150 send
            // 141 to 150.
            const long long from = std::max(member.lastAudioSlot < 0 ? audioSlot : member.lastAudioSlot + 1,
                                            audioSlot - kTonePackets + 1);
            for (long long slot = from; slot <= audioSlot; ++slot) {
                CAudioHead head{};
                head.marker = MediaHead::kMarker;
                head.kind = MediaHead::kAudioKind;
                head.userId = member.userId;
                out.push_back({member.name, Wire::Audio,
                               QByteArray(reinterpret_cast<const char *>(&head), sizeof(head))
                                   + member.tone[static_cast<std::size_t>(slot % kTonePackets)]});
            }
            member.lastAudioSlot = audioSlot;
        }
        // Chat depends on no gate. The first call sets the timer: member 0 speaks after 5000 ms,
        // member 1 after 7300 ms.
        if (member.nextChatMs < 0)
            member.nextChatMs = nowMs + kFirstChatMs + kChatStaggerMs * static_cast<long long>(m);
        if (nowMs >= member.nextChatMs) {
            out.push_back({member.name, Wire::Chat, chatPayload(member)});
            // Reckoned from now, so a late call sends one line and not a backlog. The gap is 55000
            // to 68800 ms, depending on the member.
            member.nextChatMs = nowMs + kChatEveryMs + kChatStaggerMs * static_cast<long long>(m % 7);
        }
    }
    return out;
}

void Crowd::run(const std::function<void(const Message &)> &send)
{
    for (;;) {
        // due() has released mutex_ by the time send runs, so a slow send does not hold up
        // select() or setUserId().
        for (const Message &message : due(wallClockMs()))
            send(message);
        // Wake a little after each 10 ms step: every 50 ms and 60 ms slot
        // starts on one.
        const long long now = wallClockMs();
        // The time is read again after sending. At a time ending in 3 it sleeps 8 ms, at one
        // ending in 0 it sleeps 11 ms; both aim at a time ending in 1.
        std::this_thread::sleep_for(std::chrono::milliseconds(10 - now % 10 + 1));
    }
}
