// The simulated crowd: what each member sends once selected, in what order
// and form, and that a client's decoders read it back (pictures, the stripe,
// the tones).
#include "crowd.h"
#include "gbktext.h"
#include "latencystripe.h"
#include "mediahead.h"
#include "wire.h"

extern "C" {
#include <libavcodec/avcodec.h>
}
#include <opus/opus.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>

namespace {

// It is also a multiple of 2000 ms, so the clip's key picture falls exactly here and slot n of the
// camera is due at kStart + 50 * n.
constexpr long long kStart = 1'000'000'000'000LL; // a wall-clock millisecond on a 50 ms and 60 ms step

class CrowdTest : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running, so no test works with a crowd that
    // was not prepared.
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(crowd.prepare(&error)) << error.toStdString();
    }
    // The GBK form that select() takes and messages carry as their sender. The index counts from
    // zero, so name(1) is the member shown as 02.
    QByteArray name(int index) const { return GbkText::fromUnicode(Crowd::memberName(index)); }

    Crowd crowd{3, 7};
};

// due() hands back whatever is due of several types, chat lines among them, so the tests filter
// before they count. The order within the type is kept, which the sequence checks rely on.
std::vector<Crowd::Message> ofType(const std::vector<Crowd::Message> &messages, int type)
{
    std::vector<Crowd::Message> result;
    for (const Crowd::Message &m : messages) {
        if (m.type == type)
            result.push_back(m);
    }
    return result;
}

// Copies the head out because payload bytes carry no alignment promise for the struct. The payload
// must hold at least sizeof(CVideoHead) bytes; nothing is checked here.
CVideoHead videoHead(const Crowd::Message &message)
{
    CVideoHead head{};
    std::memcpy(&head, message.payload.constData(), sizeof(head));
    return head;
}

// Decodes H.264 packets as a receiver does; the stripe of each picture.
class StripeDecoder
{
public:
    StripeDecoder()
    {
        const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
        context_ = avcodec_alloc_context3(codec);
        avcodec_open2(context_, codec, nullptr);
        frame_ = av_frame_alloc();
        packet_ = av_packet_alloc();
    }
    ~StripeDecoder()
    {
        av_packet_free(&packet_);
        av_frame_free(&frame_);
        avcodec_free_context(&context_);
    }
    // The stripe of the picture the packet makes, -1 when none comes out.
    int decode(const QByteArray &packet)
    {
        // The packet gets a buffer of its own because FFmpeg reads a little past the data and
        // av_new_packet allocates that padding.
        av_new_packet(packet_, packet.size());
        std::memcpy(packet_->data, packet.constData(), static_cast<std::size_t>(packet.size()));
        const int sent = avcodec_send_packet(context_, packet_);
        // Released before the result is looked at, so the buffer is given back on the failing path
        // too.
        av_packet_unref(packet_);
        // A picture that the decoder holds back also counts as -1, so the camera test passes only
        // if each packet gives its picture at once.
        if (sent < 0 || avcodec_receive_frame(context_, frame_) != 0)
            return -1;
        width = frame_->width;
        height = frame_->height;
        // The stripe is read from the luma plane. Its line size may exceed the picture width, so
        // it is passed along instead of the width.
        return LatencyStripe::read(frame_->data[0], frame_->linesize[0]);
    }
    int width = 0;
    int height = 0;

private:
    // One context serves the whole stream: only the first of every 40 pictures is a key frame, and
    // the others decode only with the state left by the packets before them. Packets must
    // therefore come in order and without gaps.
    AVCodecContext *context_ = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet_ = nullptr;
};

TEST_F(CrowdTest, NamesAreNumberedFromOne)
{
    const std::vector<QByteArray> names = crowd.names();
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(GbkText::toUnicode(names[0]), QStringLiteral("参会者01"));
    EXPECT_EQ(GbkText::toUnicode(names[2]), QStringLiteral("参会者03"));
}

TEST_F(CrowdTest, CameraStreamsOnlyWhileSelectedAndDecodesWithItsStripe)
{
    EXPECT_TRUE(ofType(crowd.due(kStart), Wire::Video).empty());
    crowd.select(name(1), Wire::KindVideo, true);
    crowd.select(name(1), Wire::KindAudio, false); // another kind leaves the camera alone

    // Selected at the clip's start: one picture now, then one per 50 ms step
    // (a late call catches up in order).
    std::vector<Crowd::Message> video = ofType(crowd.due(kStart + 10), Wire::Video);
    // At +10 ms slot 0 has come out. +60 adds slot 1, +110 slot 2, +260 slots 3 to 5, and +2000
    // slots 6 to 40: 1 + 1 + 1 + 3 + 35 = 41 pictures.
    for (long long ms : {60, 110, 260, 2000})
        for (const Crowd::Message &m : ofType(crowd.due(kStart + ms), Wire::Video))
            video.push_back(m);
    ASSERT_EQ(video.size(), 41u); // slots 0 to 40: a whole loop and the next key frame

    StripeDecoder decoder;
    std::int32_t sequence = 0;
    for (std::size_t i = 0; i < video.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(video[i].sender, name(1));
        ASSERT_GT(video[i].payload.size(), MediaHead::kVideoHeadSize);
        const CVideoHead head = videoHead(video[i]);
        EXPECT_EQ(head.marker, MediaHead::kMarker);
        EXPECT_EQ(head.kind, MediaHead::kCameraKind);
        EXPECT_EQ(head.codec, 1);
        EXPECT_EQ(head.sizeCode, MediaHead::sizeCode(352));
        EXPECT_EQ(GbkText::readField(head.senderName, sizeof(head.senderName)), name(1));
        EXPECT_EQ(head.sequence, MediaHead::nextSequence(sequence));
        sequence = head.sequence;
        // Picture 40 is position 0 of the second loop, so it must be a key frame again and carry
        // stripe 0, while its sequence number simply goes on.
        const int position = static_cast<int>(i % LatencyStripe::kClipFrames);
        EXPECT_EQ(head.key != 0, position == 0);
        EXPECT_EQ(decoder.decode(video[i].payload.mid(MediaHead::kVideoHeadSize)), position);
    }
    EXPECT_EQ(decoder.width, 352);
    EXPECT_EQ(decoder.height, 288);

    // Slots 41 to 60 would be due by +3000 ms had the camera stayed selected.
    crowd.select(name(1), Wire::KindVideo, false);
    EXPECT_TRUE(ofType(crowd.due(kStart + 3000), Wire::Video).empty());
}

TEST_F(CrowdTest, CameraSelectedWithinTheClipStartsAtItsNextKeyFrame)
{
    crowd.select(name(2), Wire::KindVideo, true);
    // 700 ms into the clip: its pictures wait for the clip's start.
    EXPECT_TRUE(ofType(crowd.due(kStart + 700), Wire::Video).empty());
    // +700 ms is slot 14 and +1990 ms is slot 39, the last of the loop. Slot 40, at +2000 ms, is
    // the next key picture, so the call at +2010 ms returns that one alone.
    EXPECT_TRUE(ofType(crowd.due(kStart + 1990), Wire::Video).empty());
    const std::vector<Crowd::Message> video = ofType(crowd.due(kStart + 2010), Wire::Video);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_NE(videoHead(video[0]).key, 0);
    // The pictures skipped while waiting use up no sequence numbers.
    EXPECT_EQ(videoHead(video[0]).sequence, MediaHead::nextSequence(0));
}

// The dominant frequency of a decoded tone, from its rising zero crossings.
double toneHz(const std::vector<QByteArray> &packets)
{
    int error = 0;
    OpusDecoder *decoder = opus_decoder_create(16000, 1, &error);
    // 960 samples are 60 ms at 16000 Hz, the interval at which the microphones send.
    std::vector<opus_int16> pcm(960);
    int crossings = 0;
    int samples = 0;
    opus_int16 previous = 0;
    for (std::size_t p = 0; p < packets.size(); ++p) {
        const QByteArray &packet = packets[p];
        const int n = opus_decode(decoder, reinterpret_cast<const unsigned char *>(packet.constData()),
                                  packet.size(), pcm.data(), 960, 0);
        for (int i = 0; i < n && p > 0; ++i) { // the decoder's first packet settles
            // A rising crossing comes once per period. Ten counted packets of 960 samples last 0.6
            // s, so 300 Hz gives about 180 crossings, and one crossing more or less moves the
            // result by under 2 Hz.
            if (previous < 0 && pcm[i] >= 0)
                ++crossings;
            previous = pcm[i];
            ++samples;
        }
        // The skipped packet still supplies its last sample, so a crossing on the border to the
        // second packet is judged against the real neighbour.
        if (p == 0 && n > 0)
            previous = pcm[n - 1];
    }
    opus_decoder_destroy(decoder);
    return samples ? crossings * 16000.0 / samples : 0.0;
}

TEST_F(CrowdTest, MicrophonesSendEverySixtyMillisecondsATonePerMember)
{
    // Only the first member gets an id; the others must report -1 in their audio heads.
    crowd.setUserId(name(0), 1005);
    for (int m = 0; m < 3; ++m)
        crowd.select(name(m), Wire::KindAudio, true);
    std::map<QByteArray, std::vector<QByteArray>> packets;
    for (long long ms = 0; ms <= 600; ms += 10) {
        for (const Crowd::Message &m : ofType(crowd.due(kStart + ms), Wire::Audio)) {
            ASSERT_GT(m.payload.size(), MediaHead::kAudioHeadSize);
            CAudioHead head{};
            std::memcpy(&head, m.payload.constData(), sizeof(head));
            EXPECT_EQ(head.marker, MediaHead::kMarker);
            EXPECT_EQ(head.kind, MediaHead::kAudioKind);
            EXPECT_EQ(head.userId, m.sender == name(0) ? 1005 : -1);
            packets[m.sender].push_back(m.payload.mid(MediaHead::kAudioHeadSize));
        }
    }
    ASSERT_EQ(packets.size(), 3u);
    double previousHz = 0;
    for (int m = 0; m < 3; ++m) {
        SCOPED_TRACE(m);
        EXPECT_EQ(packets[name(m)].size(), 11u); // at 0, 60, ... 600 ms
        const double hz = toneHz(packets[name(m)]);
        EXPECT_NEAR(hz, 300.0 + 50.0 * m, 15.0);
        // The tolerance above would still let neighbouring tones lie 20 Hz apart; this asks for
        // more than 30. The first member is compared with zero.
        EXPECT_GT(hz, previousHz + 30.0);
        previousHz = hz;
    }
}

TEST_F(CrowdTest, EachMemberChatsNowAndThenToEverybody)
{
    std::map<QByteArray, int> lines;
    // No member is selected here: chat does not depend on a selection.
    for (long long ms = 0; ms <= 120'000; ms += 50) {
        for (const Crowd::Message &m : ofType(crowd.due(kStart + ms), Wire::Chat)) {
            // Stops the test before the copy below could read past a short payload.
            ASSERT_GE(m.payload.size(), static_cast<int>(sizeof(CChatHead)));
            CChatHead chat{};
            std::memcpy(&chat, m.payload.constData(), sizeof(chat));
            EXPECT_EQ(GbkText::readFieldUnicode(chat.receiver, Wire::kNameSize), QStringLiteral("全部"));
            EXPECT_EQ(GbkText::readField(chat.sender, Wire::kNameSize), m.sender);
            EXPECT_EQ(chat.roomId, 7);
            // The length counts the encoded bytes after the head, not characters.
            EXPECT_EQ(chat.textLength, m.payload.size() - static_cast<int>(sizeof(CChatHead)));
            ++lines[m.sender];
        }
    }
    ASSERT_EQ(lines.size(), 3u);
    for (const auto &entry : lines) {
        EXPECT_GE(entry.second, 2);
        EXPECT_LE(entry.second, 3);
    }
}

TEST(LatencyStripe, SendToDrawFromThePositionInTheClip)
{
    struct Case {
        int position;
        long long drawnMs;
        long long expected;
    };
    // The clip loops every 2000 ms: position p goes out at 50 ms * p, 2000 + 50 * p, ...
    const Case cases[] = {
        {0, 0, 0},         {0, 49, 49},     {0, 2000, 0},  {0, 1999, 1999},
        {3, 2150, 0},      {3, 2180, 30},   {3, 2140, 1990}, // just before its next send
        {39, 2010, 60},    {-1, 100, -1},   {40, 100, -1},
    };
    // Position 3 is sent at 150 ms and 2150 ms, so drawn at 2140 it is 1990 ms old and at 2180
    // only 30. The delay is known only modulo the 2000 ms loop: position 0 drawn at 2000 gives 0.
    // Positions outside 0 to 39 give -1.
    for (const Case &c : cases)
        EXPECT_EQ(LatencyStripe::sendToDrawMs(c.position, c.drawnMs), c.expected) << c.position << " " << c.drawnMs;
}

TEST(LatencyStripe, ReadsBackEveryValuePainted)
{
    // The line size is twice the stripe's width, so code that took the width for the line size
    // would paint and read the wrong rows.
    std::vector<std::uint8_t> luma(LatencyStripe::kWidth * LatencyStripe::kBlock * 2, 90);
    for (int value : {0, 1, 39, 128, 255}) {
        // The buffer is not reset between values, so each painting must fully replace the one
        // before it.
        LatencyStripe::paint(luma.data(), LatencyStripe::kWidth * 2, static_cast<std::uint8_t>(value));
        EXPECT_EQ(LatencyStripe::read(luma.data(), LatencyStripe::kWidth * 2), value);
    }
}

} // namespace
