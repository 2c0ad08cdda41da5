// Encode-then-decode round trips through the codec channel on synthetic
// pictures, the receive gate and queue limits, and the orientation of
// shared screens and documents.
#include "mediatestsupport.h"
#include "sharegrabber.h"
#include "waitfor.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <QColor>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstdarg>
#include <condition_variable>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <memory>
#include <thread>

using namespace mediatest;
using namespace std::chrono_literals;

namespace {
// The checks further down depend on this size: a width of 352 gives size code 1 in the head, and
// the first kWidth * kHeight bytes of a synthetic picture are its luma plane, stored without
// padding between rows.
constexpr int kWidth = 352;
constexpr int kHeight = 288;

class CameraRoundTrip : public ::testing::Test
{
protected:
    // The send gate is opened and the encoder started at 25 frames a second before each test. If
    // the encoder does not open, the fatal assertion makes gtest skip the test body.
    void SetUp() override
    {
        sink.setSenderName(QStringLiteral("张三"));
        sender.sendVideo = 1;
        ASSERT_EQ(sender.encode_init(kWidth, kHeight, 25, 2), 1);
    }

    // The second argument picks which synthetic pictures are made, not the sequence numbers, which
    // the sender counts itself. sendFrames(2, 4) encodes pictures 4 and 5 whatever was sent
    // before.
    void sendFrames(int count, int first = 0)
    {
        for (int n = first; n < first + count; ++n) {
            const auto picture = syntheticYuv(kWidth, kHeight, n);
            sender.encode_video_v4l2(picture.data());
        }
    }

    // The sink is declared before the sender that holds a pointer to it, so it is built first and
    // destroyed last.
    FakeMediaSink sink;
    CFFmpgLink sender{&sink};
};

TEST_F(CameraRoundTrip, HeadsCarryKindCodecSequenceNameAndSize)
{
    sendFrames(5);
    const auto messages = sink.messages();
    ASSERT_EQ(messages.size(), 5u);
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const SentMessage &m = messages[i];
        EXPECT_EQ(m.frame.marker, Wire::kMarker);
        EXPECT_EQ(m.frame.type, Wire::Video);
        EXPECT_EQ(m.frame.totalLength, static_cast<int>(m.raw.size()));
        // The 49 bytes are what travels besides the encoded packet. Forty of them are the head
        // that readVideoPayload insists on, which leaves nine for the frame around it.
        EXPECT_EQ(m.frame.totalLength, 49 + static_cast<int>(m.packet.size()));
        EXPECT_EQ(m.head.marker, 0x03);
        EXPECT_EQ(m.head.kind, 0x01);
        EXPECT_EQ(m.head.codec, 1);
        // Sequence numbers start at 1, so the message at index 0 carries 1. The value is copied
        // into a temporary int because EXPECT_EQ takes its arguments by reference.
        EXPECT_EQ(std::int32_t{m.head.sequence}, static_cast<int>(i + 1));
        EXPECT_EQ(m.head.sizeCode, 1);
        EXPECT_EQ(m.head.reserved, 0);
        EXPECT_EQ(GbkText::readFieldUnicode(m.head.senderName, 30), QStringLiteral("张三"));
    }
    EXPECT_EQ(messages[0].head.key, 1) << "the first packet after opening is a key frame";
}

TEST_F(CameraRoundTrip, ReopeningRestartsSequenceWithKeyFrame)
{
    sendFrames(3);
    // The same sender is opened again with another size. The sink is cleared only afterwards, so
    // the single message left to check is the first one of the reopened encoder.
    ASSERT_EQ(sender.encode_init(640, 480, 25, 2), 1);
    sink.clear();
    const auto picture = syntheticYuv(640, 480, 0);
    sender.encode_video_v4l2(picture.data());
    const auto messages = sink.messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(std::int32_t{messages[0].head.sequence}, 1);
    EXPECT_EQ(messages[0].head.key, 1);
    EXPECT_EQ(messages[0].head.sizeCode, 2);
}

TEST_F(CameraRoundTrip, KeyFrameAskedForByTheSendPathIsTheNextPictureOnly)
{
    sendFrames(3);
    // Another stream's request leaves the camera alone.
    sink.keyFrameWantedFor = Wire::Screen;
    sendFrames(1, 3);
    // Four pictures have gone out by now, so the request falls on the message at index 4, which
    // has sequence 5. Index 3 was sent while only the screen stream had a request pending.
    sink.keyFrameWantedFor = Wire::Video;
    sendFrames(2, 4);
    const auto messages = sink.messages();
    ASSERT_EQ(messages.size(), 6u);
    EXPECT_EQ(messages[3].head.key, 0);
    EXPECT_EQ(messages[4].head.key, 1) << "the picture after the request";
    EXPECT_EQ(messages[5].head.key, 0) << "one key frame per request";
    EXPECT_EQ(std::int32_t{messages[4].head.sequence}, 5) << "the sequence goes on";
}

TEST_F(CameraRoundTrip, GateOffSendsNothingAndKeepsSequence)
{
    sendFrames(2);
    sender.sendVideo = 0;
    const auto picture = syntheticYuv(kWidth, kHeight, 9);
    // A closed gate returns 0 and uses up no sequence number. If it did, the receiver would take
    // the pause for a gap and refuse pictures until the next key frame.
    EXPECT_EQ(sender.encode_video_v4l2(picture.data()), 0);
    EXPECT_EQ(sender.packetSequence(), 2);
    EXPECT_EQ(sink.messages().size(), 2u);
    sender.sendVideo = 1;
    sendFrames(1, 3);
    EXPECT_EQ(std::int32_t{sink.messages().back().head.sequence}, 3);
}

TEST_F(CameraRoundTrip, ReceiverDecodesEveryPictureButTheFirstAfterASizeChange)
{
    sendFrames(10);
    CFFmpgLink receiver;
    // The counters are atomic because the observer is called while the display thread decodes, as
    // the test thread polls them.
    std::atomic<int> shown{0};
    std::atomic<int> shownWidth{0};
    receiver.pictureObserver = [&](const AVFrame *frame) {
        shownWidth = frame->width;
        ++shown;
    };
    receiver.decode_init_videoCodec();
    std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
    // All ten packets are queued before a display thread exists to drain them. This works because
    // a camera queue takes eleven; in the gate table below the twelfth arrival overflows.
    for (const SentMessage &m : sink.messages()) {
        EXPECT_EQ(receiver.HandleVideoFrame(m.packet.data(), static_cast<int>(m.packet.size()), lost, overflow,
                                            m.head.sequence, m.head.key, m.head.codec, interval),
                  1);
    }
    receiver.CreateDisplayThread();
    EXPECT_TRUE(waitFor([&] { return shown.load() == 9; }));
    EXPECT_EQ(shownWidth.load(), kWidth);
    EXPECT_EQ(lost.load(), 0);
    // The counters are declared after the receiver and so are destroyed before it. Closing here
    // ends the display thread while the observer's captured references are still valid.
    receiver.Close();
}

// Packets are queued in buffers that are used again once the decoder has let
// go of them; packets too large for those buffers take their own. Mixed in
// one stream, every picture still comes out as it was sent.
TEST_F(CameraRoundTrip, PicturesOfLargeAndSmallPacketsComeOutAsSent)
{
    constexpr int kFrames = 10; // all fit in the queue at once
    std::vector<std::vector<std::uint8_t>> pictures;
    // A fixed seed makes the noise the same on each run. The state lives outside the loop, so
    // pictures 0, 4 and 8 each get different noise.
    std::uint32_t noise = 12345;
    for (int n = 0; n < kFrames; ++n) {
        auto picture = syntheticYuv(kWidth, kHeight, n);
        if (n % 4 == 0) {
            // Noise does not compress: a packet larger than the reused buffers.
            for (int i = 0; i < kWidth * kHeight; ++i) {
                // The unsigned multiplication wraps by definition. The top byte is used because
                // the low bits of such a generator repeat after very few steps.
                noise = noise * 1103515245u + 12345u;
                picture[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(noise >> 24);
            }
        }
        sender.encode_video_v4l2(picture.data());
        pictures.push_back(std::move(picture));
    }
    ASSERT_EQ(sink.messages().size(), static_cast<std::size_t>(kFrames));
    std::size_t largest = 0;
    std::size_t smallest = SIZE_MAX;
    for (const SentMessage &m : sink.messages()) {
        largest = std::max(largest, m.packet.size());
        smallest = std::min(smallest, m.packet.size());
    }
    // These two checks guard the premise of the test: unless the stream really mixes packets above
    // 32 KiB with packets below 8 KiB, matching pictures would say nothing about switching between
    // the two kinds of buffer.
    ASSERT_GT(largest, 32u * 1024u) << "no packet takes a buffer of its own";
    ASSERT_LT(smallest, 8u * 1024u) << "no packet fits a reused buffer";

    CFFmpgLink receiver;
    std::mutex mutex;
    std::vector<double> differences; // mean difference of each shown picture's luma from the one sent
    receiver.pictureObserver = [&](const AVFrame *frame) {
        std::lock_guard<std::mutex> lock(mutex);
        // The number of differences stored so far tells which picture is being shown: with none
        // stored, the first call compares against pictures[1]. This relies on pictures arriving in
        // order with none missing, which the loss check after Close confirms.
        const std::vector<std::uint8_t> &sent = pictures[differences.size() + 1]; // the first is not shown
        double sum = 0.0;
        // Decoded rows are linesize bytes apart, which can be more than the width because of
        // padding, while the sent picture is packed tightly. The two therefore need separate row
        // offsets.
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                sum += std::abs(frame->data[0][y * frame->linesize[0] + x] - sent[static_cast<std::size_t>(y * kWidth + x)]);
        differences.push_back(sum / (kWidth * kHeight));
    };
    receiver.decode_init_videoCodec();
    receiver.CreateDisplayThread();
    std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
    for (const SentMessage &m : sink.messages())
        receiver.HandleVideoFrame(m.packet.data(), static_cast<int>(m.packet.size()), lost, overflow, m.head.sequence,
                                  m.head.key, m.head.codec, interval);
    // The predicate takes the same mutex as the observer, since the vector may be growing at that
    // moment. Nine entries are awaited for ten pictures.
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return differences.size() == kFrames - 1;
    }));
    // Once the channel is closed nothing more is appended, so the loop below can read the
    // differences without the lock.
    receiver.Close();
    EXPECT_EQ(lost.load() + overflow.load(), 0);
    // Entry i belongs to picture i + 1. Coding is lossy, so an average error below 12 grey levels
    // per pixel is accepted instead of an exact match.
    for (std::size_t i = 0; i < differences.size(); ++i)
        EXPECT_LT(differences[i], 12.0) << "picture " << i + 1;
}

TEST(EncoderOpening, UnusableSizeReportsFailure)
{
    CFFmpgLink link;
    EXPECT_EQ(link.encode_init(0, 288, 25, 2), 0);
    EXPECT_EQ(link.encode_init(352, -2, 25, 2), 0);
    EXPECT_EQ(link.encode_init(352, 288, 0, 2), 0);
    // The gate is opened on purpose, so that the 0 returned below comes from the encoder that
    // never opened and not from a closed gate.
    link.sendVideo = 1;
    const auto picture = syntheticYuv(352, 288, 0);
    EXPECT_EQ(link.encode_video_v4l2(picture.data()), 0);
}

// The options the encoder ran with, as x264 writes them into its first
// packet ("... options: cabac=1 ref=1 ... qpmin=29 qpmax=31 ...").
std::map<std::string, std::string> x264Options(const std::vector<char> &packet)
{
    // The string is built from a pair of iterators so that it keeps the zero bytes of the binary
    // packet. One of them ends the option text and is searched for below.
    const std::string bytes(packet.begin(), packet.end());
    std::map<std::string, std::string> options;
    const std::size_t start = bytes.find("options: ");
    if (start == std::string::npos)
        return options;
    const std::size_t end = bytes.find('\0', start);
    // Nine is the length of "options: ". For "options: cabac=1 ref=1" followed by a zero byte,
    // start is 0 and end is 22, so 13 characters, "cabac=1 ref=1", are taken. Without a zero byte
    // the rest of the packet is used.
    std::istringstream words(bytes.substr(start + 9, end == std::string::npos ? std::string::npos : end - start - 9));
    std::string word;
    while (words >> word) {
        const std::size_t equals = word.find('=');
        // Words without an equals sign are skipped. The split is at the first one, so any later
        // equals sign stays in the value.
        if (equals != std::string::npos)
            options[word.substr(0, equals)] = word.substr(equals + 1);
    }
    return options;
}

// The limits are kept as text because they are compared with the words x264 wrote. In the cases
// below qpmin is 23 + 2 * quality and qpmax is two more: quality 3 gives 29 and 31. A higher
// number therefore means coarser quantisation.
struct QualityCase {
    int quality;
    const char *qpmin;
    const char *qpmax;
};

class EncoderQuality : public ::testing::TestWithParam<QualityCase>
{
};

TEST_P(EncoderQuality, SetsTheQuantiserRangeAndTheStreamsOptions)
{
    FakeMediaSink recorder;
    CFFmpgLink link(&recorder);
    link.sendScreen = 1;
    ASSERT_EQ(link.encode_init(1024, 768, 5, GetParam().quality), 1);
    const auto picture = whiteOverBlackBgra(1024, 768);
    // One picture is enough, since x264 puts its option text into the first packet it produces.
    link.encode_screen(picture.data());
    ASSERT_EQ(recorder.messages().size(), 1u);
    EXPECT_EQ(recorder.messages()[0].head.sizeCode, 6) << "1024 wide has no code of its own";
    auto options = x264Options(recorder.messages()[0].packet);
    ASSERT_FALSE(options.empty()) << "the first packet carries no encoder options";
    // Indexing the map with a missing name yields an empty string, so an option that x264 did not
    // list fails its comparison instead of passing unnoticed.
    EXPECT_EQ(options["qpmin"], GetParam().qpmin);
    EXPECT_EQ(options["qpmax"], GetParam().qpmax);
    EXPECT_EQ(options["keyint"], "5") << "one key frame a second";
    EXPECT_EQ(options["bframes"], "0");
    EXPECT_EQ(options["bitrate"], "100");
    // "zerolatency": frames cut in slices, no look-ahead tree; "superfast":
    // one reference and the quickest motion search.
    EXPECT_EQ(options["sliced_threads"], "1");
    EXPECT_EQ(options["mbtree"], "0");
    EXPECT_EQ(options["ref"], "1");
    EXPECT_EQ(options["me"], "dia");
    EXPECT_EQ(options["subme"], "1");
}

INSTANTIATE_TEST_SUITE_P(Qualities, EncoderQuality,
                         ::testing::Values(QualityCase{2, "27", "29"}, QualityCase{3, "29", "31"},
                                           QualityCase{4, "31", "33"}, QualityCase{5, "33", "35"}),
                         [](const ::testing::TestParamInfo<QualityCase> &info) {
                             // gtest accepts only letters, digits and underscores in the names of
                             // parameterised tests, so the number is joined to its prefix with an
                             // underscore.
                             return "quality_" + std::to_string(info.param.quality);
                         });

// ---------------------------------------------------------------------------
// Size codes and sequence numbers

struct SizeCodeCase {
    int width;
    int code;
};
class SizeCode : public ::testing::TestWithParam<SizeCodeCase> {};
TEST_P(SizeCode, ByPictureWidth)
{
    EXPECT_EQ(MediaHead::sizeCode(GetParam().width), GetParam().code);
}
// Codes belong to exact widths and not to ranges. A width without an entry, such as 1024 or even
// 0, gets 6, which is also the code of 1280, so the code alone does not give the width back.
INSTANTIATE_TEST_SUITE_P(Widths, SizeCode,
                         ::testing::Values(SizeCodeCase{320, 0}, SizeCodeCase{352, 1}, SizeCodeCase{640, 2},
                                           SizeCodeCase{704, 3}, SizeCodeCase{720, 4}, SizeCodeCase{176, 5},
                                           SizeCodeCase{1280, 6}, SizeCodeCase{1920, 7}, SizeCodeCase{1024, 6},
                                           SizeCodeCase{0, 6}));

TEST(SequenceNumber, WrapsFromLargestToOne)
{
    // Counting starts from 0, which means nothing was sent yet, and the largest number handed out
    // is 0x7FFFFFFD. Its successor is 1, so 0 does not come up again after a wrap.
    EXPECT_EQ(MediaHead::nextSequence(0), 1);
    EXPECT_EQ(MediaHead::nextSequence(41), 42);
    EXPECT_EQ(MediaHead::nextSequence(0x7FFFFFFC), 0x7FFFFFFD);
    EXPECT_EQ(MediaHead::nextSequence(0x7FFFFFFD), 1);
}

TEST(VideoPayload, ShorterThanItsHeadIsRefused)
{
    char payload[64] = {};
    MediaHead::VideoPayload video;
    // The array has 64 bytes, so the refusals can only come from the length passed in. A length of
    // exactly 40 is a head with nothing behind it and is accepted with a packet size of 0.
    EXPECT_FALSE(MediaHead::readVideoPayload(payload, 39, &video));
    EXPECT_FALSE(MediaHead::readVideoPayload(payload, -5, &video));
    ASSERT_TRUE(MediaHead::readVideoPayload(payload, 40, &video));
    EXPECT_EQ(video.packetSize, 0);
}

// ---------------------------------------------------------------------------
// The receive gate and the queue limits (no display thread: the queue fills)

struct Arrival {
    int seq;
    int key;
    // A 1 means that the gate did not refuse the frame, not that it was queued. In the overflow
    // case arrivals 12 and 14 both return 1, yet the queue stays at 11 and overflow reaches 2.
    // Arrival 13 is refused as a gap, because 12 never got into the queue.
    int accepted;         // expected return
    bool rebound = false; // another sender's stream was bound just before
};
struct GateCase {
    const char *name;
    bool camera;
    std::vector<Arrival> arrivals;
    int queued;
    // In these cases the count equals the arrivals refused while waiting after a gap, not the
    // missing sequence numbers. With 1, 2, 4, 5, 6, 7 only number 3 is missing, but 4, 5 and 6 are
    // turned away before key frame 7, so 3 is expected. Frames refused before a stream's first key
    // frame are not counted.
    int lost;     // camera: lost in transmission
    int overflow; // camera: lost in processing
};

// Numbers run from 1 and only the first frame is a key frame. Each is expected to return 1,
// including those beyond the queue limit.
std::vector<Arrival> inOrder(int count)
{
    std::vector<Arrival> arrivals;
    for (int seq = 1; seq <= count; ++seq)
        arrivals.push_back({seq, seq == 1, 1});
    return arrivals;
}

std::vector<Arrival> concat(std::vector<Arrival> a, const std::vector<Arrival> &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class ReceiveGate : public ::testing::TestWithParam<GateCase> {};

TEST_P(ReceiveGate, AcceptsRefusesAndCounts)
{
    const GateCase &c = GetParam();
    CFFmpgLink link;
    std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
    // The bytes are not a real packet. That does not matter, since no display thread is created
    // and nothing tries to decode them.
    const char packet[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (std::size_t i = 0; i < c.arrivals.size(); ++i) {
        const Arrival &a = c.arrivals[i];
        // The restart has to come before the arrival is handed in, so that its number is judged as
        // the start of a new stream. Otherwise 90 after 2 would count as a gap, while the table
        // expects no loss.
        if (a.rebound)
            link.restartStream();
        const int result = c.camera ? link.HandleVideoFrame(packet, sizeof(packet), lost, overflow, a.seq, a.key, 1, interval)
                                    : link.HandleScreenFrame(packet, sizeof(packet), a.seq, a.key, 1);
        EXPECT_EQ(result, a.accepted) << "arrival " << i << " (seq " << a.seq << ")";
    }
    EXPECT_EQ(link.queuedFrames(), c.queued);
    // Screen frames are handled without any counters, so for them only the return values and the
    // queue length can be checked.
    if (c.camera) {
        EXPECT_EQ(lost.load(), c.lost);
        EXPECT_EQ(interval.load(), c.lost);
        EXPECT_EQ(overflow.load(), c.overflow);
    }
}

// A sequence of -1 skips the gap check but not the wait for a key frame: it is refused after the
// jump from 1 to 5 and accepted once key frame 9 has come. That case ends with 1, 9, -1 and 0
// queued, which makes four. Screen queues hold six frames where camera queues hold eleven.
INSTANTIATE_TEST_SUITE_P(
    Table, ReceiveGate,
    ::testing::Values(
        GateCase{"InOrder", true, inOrder(3), 3, 0, 0},
        GateCase{"GapWaitsForKeyFrame", true,
                 {{1, 1, 1}, {2, 0, 1}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}, {7, 1, 1}, {8, 0, 1}}, 4, 3, 0},
        GateCase{"MinusOneAlwaysAccepted", true, {{1, 1, 1}, {5, 0, 0}, {-1, 0, 0}, {9, 1, 1}, {-1, 0, 1}, {0, 0, 1}},
                 4, 2, 0},
        GateCase{"TwelfthFrameOverflowsAndNextIsGap", true,
                 concat(inOrder(12), {{13, 0, 0}, {14, 1, 1}}), 11, 1, 2},
        // Joining a stream mid-way: nothing before its first key frame was
        // lost, and no gap is counted at the join.
        GateCase{"JoinedMidWayStartsAtAKeyFrame", true,
                 {{500, 0, 0}, {501, 0, 0}, {502, 1, 1}, {503, 0, 1}, {505, 0, 0}, {506, 1, 1}}, 3, 1, 0},
        GateCase{"NewStreamStartsAtSequenceOne", true, {{1, 0, 1}, {2, 0, 1}, {4, 0, 0}}, 2, 1, 0},
        GateCase{"AnotherSenderIsJoinedAnew", true,
                 concat(inOrder(2), {{90, 0, 0, true}, {91, 0, 0}, {92, 1, 1}, {93, 0, 1}}), 4, 0, 0},
        GateCase{"ScreenGapWaitsForKeyFrame", false, {{1, 1, 1}, {3, 0, 0}, {4, 0, 0}, {5, 1, 1}, {6, 0, 1}}, 3, 0, 0},
        GateCase{"ScreenSeventhFrameOverflowsAndNextIsGap", false, concat(inOrder(7), {{8, 0, 0}}), 6, 0, 0}),
    [](const ::testing::TestParamInfo<GateCase> &info) { return std::string(info.param.name); });

TEST(ReceiveGate, NegativeSizeIsRefused)
{
    CFFmpgLink link;
    std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
    const char packet[4] = {};
    // Sequence 1 with the key flag set would pass the gate, so only the negative size can be the
    // reason for the refusal.
    EXPECT_EQ(link.HandleVideoFrame(packet, -1, lost, overflow, 1, 1, 1, interval), 0);
    EXPECT_EQ(link.HandleScreenFrame(packet, -1, 1, 1, 1), 0);
    EXPECT_EQ(link.queuedFrames(), 0);
}

// ---------------------------------------------------------------------------
// Screen and document orientation

class SharedPicture : public ::testing::Test
{
protected:
    // Encodes a white-over-black picture on one channel and feeds its
    // messages to another.
    void exchange(bool document, CFFmpgLink &receiver)
    {
        FakeMediaSink recorder;
        CFFmpgLink sender(&recorder);
        if (document)
            sender.sendDocument = 1;
        else
            sender.sendScreen = 1;
        ASSERT_EQ(sender.encode_init(320, 240, 5, 2), 1);
        const auto picture = whiteOverBlackBgra(320, 240);
        for (int n = 0; n < 3; ++n)
            document ? sender.encode_file(picture.data()) : sender.encode_screen(picture.data());
        const auto messages = recorder.messages();
        ASSERT_EQ(messages.size(), 3u);
        EXPECT_EQ(messages[0].frame.type, document ? Wire::Document : Wire::Screen);
        EXPECT_EQ(messages[0].head.kind, 0x49);
        // For shared pictures the codec field of the head carries the orientation instead. It is
        // passed on to HandleScreenFrame below, so the receiver can turn a document the right way
        // up.
        EXPECT_EQ(messages[0].head.codec, document ? 0 : 1) << "orientation byte";
        // Prepared as the session prepares its screen and document channels.
        receiver.decode_init_videoCodec();
        receiver.decode_init(1);
        document ? receiver.CreateFileDisplayThread() : receiver.CreateScreenDisplayThread();
        for (const SentMessage &m : messages)
            receiver.HandleScreenFrame(m.packet.data(), static_cast<int>(m.packet.size()), m.head.sequence, m.head.key,
                                       m.head.codec);
    }

    // The samples lie an eighth of the height from the top and from the bottom, well away from the
    // edge between white and black. At 160x120 these are rows 15 and 105. The limits of 200 and 50
    // leave room for coding loss, and an upside-down picture fails both.
    static void expectUpright(const QImage &picture)
    {
        ASSERT_FALSE(picture.isNull());
        EXPECT_GT(qGray(picture.pixel(picture.width() / 2, picture.height() / 8)), 200) << "top is white";
        EXPECT_LT(qGray(picture.pixel(picture.width() / 2, picture.height() * 7 / 8)), 50) << "bottom is black";
    }

    // This is the receiving side's owner, while exchange records the sending side in a sink of its
    // own. As a fixture member it outlives the receivers that the tests create locally.
    FakeMediaSink sink;
};

TEST_F(SharedPicture, DocumentSentUpsideDownIsShownUpright)
{
    // The label has other proportions than the 320x240 source. Its width is the tighter limit and
    // halves the picture, so 160x120 is expected and not the full height of 200.
    sink.setPictureSize(ShareKind::Document, QSize(160, 200));
    CFFmpgLink receiver(&sink);
    exchange(true, receiver);
    ASSERT_TRUE(waitFor([&] { return sink.documentPictures.load() > 0; }));
    const QImage picture = sink.documentPicture();
    expectUpright(picture);
    EXPECT_EQ(picture.size(), QSize(160, 120)) << "scaled to the label, aspect kept";
    EXPECT_EQ(sink.lastTab.load(), 2);
    receiver.Close();
}

TEST_F(SharedPicture, ScreenIsHandedToTheOwnerUpright)
{
    CFFmpgLink receiver(&sink);
    exchange(false, receiver);
    ASSERT_TRUE(waitFor([&] { return sink.screenPictures.load() > 0; }));
    expectUpright(sink.screenPicture());
    EXPECT_EQ(sink.lastTab.load(), 1);
    receiver.Close();
}

TEST_F(SharedPicture, NothingIsDecodedWhileNotWatched)
{
    CFFmpgLink receiver(&sink);
    // This is set before exchange starts the display thread, so no picture can get through
    // beforehand.
    receiver.showEnabled = 0;
    exchange(false, receiver);
    // The queue must still be emptied while nobody watches. Otherwise it would fill up after six
    // frames and overflow.
    EXPECT_TRUE(waitFor([&] { return receiver.queuedFrames() == 0; }));
    // The absence of a picture cannot be waited for, so the test gives it 300 ms to appear and
    // expects the wait to fail.
    EXPECT_FALSE(waitFor([&] { return sink.screenPictures.load() > 0; }, std::chrono::milliseconds(300)));
    receiver.Close();
}

// ---------------------------------------------------------------------------
// The display thread against its owner

// Encoded camera packets of one stream, for feeding receivers.
std::vector<SentMessage> cameraStream(int frames)
{
    FakeMediaSink sink;
    CFFmpgLink sender(&sink);
    sender.sendVideo = 1;
    sender.encode_init(352, 288, 25, 2);
    for (int n = 0; n < frames; ++n) {
        const auto picture = syntheticYuv(352, 288, n);
        sender.encode_video_v4l2(picture.data());
    }
    return sink.messages();
}

TEST(DisplayThread, ChannelClosedWhileItDecodesStopsAndCanBeDeleted)
{
    const std::vector<SentMessage> stream = cameraStream(25);
    // Close meets the decoder at a different point each time, so several rounds make it likelier
    // that a bad overlap shows up.
    for (int round = 0; round < 5; ++round) {
        FakeMediaSink sink;
        auto receiver = std::make_unique<CFFmpgLink>(&sink);
        std::atomic<int> shown{0};
        receiver->pictureObserver = [&](const AVFrame *) { ++shown; };
        receiver->setSenderName("abc");
        receiver->textLineOn = true; // the name overlay runs as well
        receiver->decode_init_videoCodec();
        receiver->CreateDisplayThread();
        std::atomic<bool> feeding{true};
        std::thread receive([&] {
            // The receive thread goes on queueing while the channel closes.
            std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
            for (int seq = 0; feeding; ++seq) {
                const SentMessage &m = stream[static_cast<std::size_t>(seq) % stream.size()];
                // The feeder repeats the 25 packets endlessly, so their own sequence numbers would
                // jump back on each pass. Passing -1 keeps the gap check out of it.
                receiver->HandleVideoFrame(m.packet.data(), static_cast<int>(m.packet.size()), lost, overflow, -1,
                                           m.head.key, m.head.codec, interval);
                std::this_thread::yield();
            }
        });
        ASSERT_TRUE(waitFor([&] { return shown.load() > 2; })) << "the thread was decoding";
        receiver->Close();
        // The count is taken while the feeder is still queueing. Packets that arrive between Close
        // and the join must therefore not raise it.
        const int shownAtClose = shown.load();
        feeding = false;
        // The feeder uses the receiver until it ends, so it has to be joined before the receiver
        // is deleted.
        receive.join();
        EXPECT_EQ(shown.load(), shownAtClose) << "nothing is decoded after Close";
        receiver.reset();
    }
}

// A channel that joins a stream mid-way (a tile bound while the sender
// runs, or bound to another user) decodes from the stream's next key frame
// on: its decoder is given nothing it could only complain about, and the
// channel says once that it waits.
std::atomic<int> decoderErrors{0};

void countDecoderErrors(void *, int level, const char *, va_list)
{
    // FFmpeg's levels grow with verbosity, so "at most AV_LOG_ERROR" covers fatal and panic
    // messages too. The counter is a global because the callback is a plain function pointer that
    // cannot capture anything.
    if (level <= AV_LOG_ERROR)
        ++decoderErrors;
}

TEST(DisplayThread, StreamJoinedMidWayIsDecodedFromItsNextKeyFrame)
{
    // 25 frames a second: key frames at 0 and 25.
    const std::vector<SentMessage> stream = cameraStream(35);
    ASSERT_TRUE(stream[25].head.key);
    struct Case {
        const char *what;
        std::size_t firstFed;
        bool rebound; // bound to another user after the first ten frames
        int shown;    // the first picture after a size change is not shown
    };
    // Each total follows from the key frames at 0 and 25. From the start, 35 frames less the first
    // give 34. Joined at 3, decoding begins at 25, and ten frames less the first give 9. When
    // rebound, frames 0 to 9 show 9, frames 10 to 24 are skipped, and 25 to 34 show all ten
    // because the size has not changed.
    const Case cases[] = {
        {"from the start", 0, false, 34},
        {"joined at frame 3", 3, false, 9},
        {"rebound at frame 10", 0, true, 9 + 10},
    };
    // The log callback is global to the process, so the default one is put back after the last
    // case.
    av_log_set_callback(countDecoderErrors);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        decoderErrors = 0;
        CFFmpgLink receiver;
        std::atomic<int> shown{0};
        receiver.pictureObserver = [&](const AVFrame *) { ++shown; };
        receiver.decode_init_videoCodec();
        receiver.CreateDisplayThread();
        std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
        testing::internal::CaptureStdout();
        for (std::size_t n = c.firstFed; n < stream.size(); ++n) {
            if (c.rebound && n == 10) {
                // The queue is drained before the restart so that the first ten frames are taken
                // for decoding. Otherwise the number shown would depend on timing.
                EXPECT_TRUE(waitFor([&] { return receiver.queuedFrames() == 0; }));
                receiver.restartStream();
            }
            const SentMessage &m = stream[n];
            receiver.HandleVideoFrame(m.packet.data(), static_cast<int>(m.packet.size()), lost, overflow, -1, m.head.key,
                                      m.head.codec, interval);
            // Waiting after each packet keeps the queue from reaching its limit, as 35 packets fed
            // at full speed could overflow it and change the count.
            EXPECT_TRUE(waitFor([&] { return receiver.queuedFrames() == 0; }));
        }
        // This wait ends as soon as enough pictures are shown. The exact comparison comes after
        // Close, when a surplus picture would have been counted too.
        EXPECT_TRUE(waitFor([&] { return shown.load() >= c.shown; }));
        receiver.Close();
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(shown.load(), c.shown);
        EXPECT_EQ(decoderErrors.load(), 0);
        const std::string waiting = "waiting for its key frame";
        const std::size_t first = said.find(waiting);
        // The waiting message must appear in the two cases that join mid-way and must be absent
        // when the stream is fed from its start.
        EXPECT_EQ(first != std::string::npos, c.firstFed > 0 || c.rebound) << said;
        if (first != std::string::npos)
            EXPECT_EQ(said.find(waiting, first + 1), std::string::npos) << "said once: " << said;
    }
    av_log_set_callback(av_log_default_callback);
}

// An owner whose picture size answer waits until released: the display
// thread is then held in the middle of a picture, before its hand-off.
class HeldSink : public FakeMediaSink
{
public:
    // The method is const in the base class, so the members it changes are mutable. Waiting gives
    // up the mutex, which lets waitUntilEntered and release run. Once released_ is true it stays
    // so, and later calls go straight through.
    QSize sharePictureSize(ShareKind kind) const override
    {
        std::unique_lock<std::mutex> lock(mutex_);
        ++entered_;
        wake_.notify_all();
        wake_.wait(lock, [this] { return released_; });
        return FakeMediaSink::sharePictureSize(kind);
    }
    bool waitUntilEntered()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        // The time limit turns a display thread that never asks for the size into a failed test
        // instead of a hang.
        return wake_.wait_for(lock, std::chrono::seconds(10), [this] { return entered_ > 0; });
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable wake_;
    mutable int entered_ = 0;
    bool released_ = false;
};

TEST(DisplayThread, SwitchingTheScreenModeNeverWaitsForAPictureInTheMaking)
{
    HeldSink sink;
    CFFmpgLink receiver(&sink);
    receiver.decode_init_videoCodec();
    receiver.decode_init(1);
    receiver.CreateScreenDisplayThread();
    {
        FakeMediaSink remote;
        CFFmpgLink sender(&remote);
        sender.sendScreen = 1;
        ASSERT_EQ(sender.encode_init(320, 240, 5, 2), 1);
        const auto picture = whiteOverBlackBgra(320, 240);
        sender.encode_screen(picture.data());
        // The message is copied, since the recording sink and the sender are gone at the end of
        // this block. at(0) throws if nothing was sent.
        const SentMessage m = remote.messages().at(0);
        receiver.HandleScreenFrame(m.packet.data(), static_cast<int>(m.packet.size()), m.head.sequence, m.head.key,
                                   m.head.codec);
    }
    ASSERT_TRUE(sink.waitUntilEntered()) << "the display thread is decoding and scaling";

    // What the GUI thread does when the user picks the efficiency mode.
    std::atomic<bool> switched{false};
    std::thread gui([&] {
        receiver.SetScreenPictureMode(1);
        switched = true;
    });
    // The result is only stored here. The sink must be released and the thread joined before it is
    // checked, because a mode switch that did wait could not finish until then.
    const bool returnedAtOnce = waitFor([&] { return switched.load(); }, std::chrono::milliseconds(3000));
    sink.release();
    gui.join();
    EXPECT_TRUE(returnedAtOnce) << "the mode switch waited for the picture being made";
    // Close comes after the release because the display thread has to get out of the held size
    // request before it can end.
    receiver.Close();
    EXPECT_EQ(sink.screenPictures.load(), 0) << "a picture of the old mode is not handed over";
}

} // namespace

// ---------------------------------------------------------------------------
// Grab sizes of the screen and document grabbers

namespace {
struct GrabCase {
    const char *name;
    bool page;
    QSize source;
    QSize encoded;
    bool usable;
};
class GrabSizes : public ::testing::TestWithParam<GrabCase> {};
TEST_P(GrabSizes, RoundedAndChecked)
{
    const GrabCase &c = GetParam();
    // Both functions may return sizes that cannot be encoded, even negative ones. They do not
    // correct them, so a caller has to ask GrabSize::usable before grabbing.
    const QSize size = c.page ? GrabSize::page(c.source) : GrabSize::desktop(c.source);
    EXPECT_EQ(size, c.encoded);
    EXPECT_EQ(GrabSize::usable(size), c.usable);
}
// Sides are rounded down to a multiple of 4, and a page first loses 40 rows. So 1001x701 becomes
// 1000x660 by way of 661. For a height of 30 the result is -10, rounded down to -12 and not
// towards zero. A width of 3 ends as 0, which is unusable as well.
INSTANTIATE_TEST_SUITE_P(
    Table, GrabSizes,
    ::testing::Values(GrabCase{"Desktop1366x768", false, QSize(1366, 768), QSize(1364, 768), true},
                      GrabCase{"Page1001x701", true, QSize(1001, 701), QSize(1000, 660), true},
                      GrabCase{"PageShorterThanItsToolBar", true, QSize(800, 30), QSize(800, -12), false},
                      GrabCase{"CollapsedPage", true, QSize(3, 60), QSize(0, 20), false}),
    [](const ::testing::TestParamInfo<GrabCase> &info) { return std::string(info.param.name); });
} // namespace

// ---------------------------------------------------------------------------
// What a channel holds for its pictures: bounded by the largest picture it
// can be sent, and given back when its stream ends.

namespace {

struct LimitCase {
    const char *name;
    bool share;
    int width;
    int height;
    bool shown;
};

class PictureLimit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P(PictureLimit, PicturesOverTheChannelsLimitAreRefusedWithALogLine)
{
    const LimitCase &c = GetParam();
    FakeMediaSink sending;
    CFFmpgLink sender(&sending);
    (c.share ? sender.sendScreen : sender.sendVideo) = 1;
    // The sender opens at sizes beyond the limit too. Only the receiving channel refuses them,
    // which is what lets this test produce such a stream.
    ASSERT_EQ(sender.encode_init(c.width, c.height, 5, 2), 1);
    // Several pictures are needed on both counts: the first after a size change may not be shown,
    // and a refusal logged once can only be told from one logged per picture if more than one is
    // refused.
    for (int n = 0; n < 3; ++n) {
        if (c.share)
            sender.encode_screen(whiteOverBlackBgra(c.width, c.height).data());
        else
            sender.encode_video_v4l2(syntheticYuv(c.width, c.height, n).data());
    }
    ASSERT_EQ(sending.messages().size(), 3u);

    FakeMediaSink shown;
    CFFmpgLink receiver(&shown);
    std::atomic<int> cameraPictures{0};
    receiver.pictureObserver = [&](const AVFrame *) { ++cameraPictures; };
    receiver.decode_init_videoCodec();
    // Capturing starts before any display thread exists and ends after Close, so a refusal logged
    // at any point of decoding is in the output.
    testing::internal::CaptureStdout();
    std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
    if (c.share) {
        receiver.decode_init(1);
        receiver.CreateScreenDisplayThread();
    }
    for (const SentMessage &m : sending.messages()) {
        if (c.share)
            receiver.HandleScreenFrame(m.packet.data(), static_cast<int>(m.packet.size()), m.head.sequence, m.head.key,
                                       m.head.codec);
        else
            receiver.HandleVideoFrame(m.packet.data(), static_cast<int>(m.packet.size()), lost, overflow,
                                      m.head.sequence, m.head.key, m.head.codec, interval);
    }
    if (!c.share)
        receiver.CreateDisplayThread();
    const auto pictures = [&] { return c.share ? shown.screenPictures.load() : cameraPictures.load(); };
    // Refused cases have no picture to wait for. They rely on the emptied queue and on Close to
    // make sure that all three packets were dealt with.
    if (c.shown)
        EXPECT_TRUE(waitFor([&] { return pictures() > 0; }, 10s));
    ASSERT_TRUE(waitFor([&] { return receiver.queuedFrames() == 0; }, 10s));
    receiver.Close(); // the last item taken is decoded before the thread ends
    const std::string output = testing::internal::GetCapturedStdout();
    // The whole line is matched, including the channel's own limit. Accepted sizes are checked
    // more broadly, for the bare word "refused".
    const std::string refusal = "video picture " + std::to_string(c.width) + "x" + std::to_string(c.height)
                                + " refused: larger than " + (c.share ? "4096x2160" : "1920x1080") + "\n";
    if (c.shown) {
        EXPECT_EQ(output.find("refused"), std::string::npos) << output;
    } else {
        EXPECT_EQ(pictures(), 0);
        // Said once for the stream, not once a picture.
        const std::size_t first = output.find(refusal);
        EXPECT_NE(first, std::string::npos) << output;
        EXPECT_EQ(output.find(refusal, first + 1), std::string::npos) << output;
    }
}

// A camera picture of 1080x1920 passes while 1922x1080 does not, so the limit also holds for the
// turned picture and is not a plain check of width against 1920. The 4096x2160 case shows that
// shared screens have a larger limit than cameras.
INSTANTIATE_TEST_SUITE_P(
    Sizes, PictureLimit,
    ::testing::Values(LimitCase{"camera_1080p", false, 1920, 1080, true},
                      LimitCase{"camera_1080p_upright", false, 1080, 1920, true},
                      LimitCase{"camera_wider_than_1080p", false, 1922, 1080, false},
                      LimitCase{"camera_1440p", false, 2560, 1440, false},
                      LimitCase{"screen_4k", true, 4096, 2160, true},
                      LimitCase{"screen_wider_than_4k", true, 4098, 2160, false}),
    [](const ::testing::TestParamInfo<LimitCase> &info) { return std::string(info.param.name); });

} // namespace

TEST(PictureMemory, AnEndedStreamFreesTheDecoderAndTheNextStreamShowsAgain)
{
    FakeMediaSink sending;
    CFFmpgLink sender(&sending);
    sender.sendVideo = 1;
    ASSERT_EQ(sender.encode_init(kWidth, kHeight, 25, 2), 1);
    // The sink is cleared first, so each call returns only its own packets. The encoder stays open
    // between calls, and starting a new stream takes a separate encode_init.
    auto send = [&](int count) {
        sending.clear();
        for (int n = 0; n < count; ++n)
            sender.encode_video_v4l2(syntheticYuv(kWidth, kHeight, n).data());
        return sending.messages();
    };
    CFFmpgLink receiver;
    std::atomic<int> shown{0};
    receiver.pictureObserver = [&](const AVFrame *) { ++shown; };
    // The delay is shortened before the display thread starts, so the idle stream below counts as
    // ended after 300 ms, well inside the five seconds allowed.
    receiver.setStreamEndDelay(std::chrono::milliseconds(300));
    receiver.decode_init_videoCodec();
    std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
    auto receive = [&](const std::vector<SentMessage> &messages) {
        for (const SentMessage &m : messages)
            receiver.HandleVideoFrame(m.packet.data(), static_cast<int>(m.packet.size()), lost, overflow,
                                      m.head.sequence, m.head.key, m.head.codec, interval);
    };
    receiver.CreateDisplayThread();
    receive(send(6));
    ASSERT_TRUE(waitFor([&] { return shown.load() == 5; }));
    EXPECT_TRUE(receiver.hasOpenDecoder());
    // Nothing more comes: the decoder goes.
    EXPECT_TRUE(waitFor([&] { return !receiver.hasOpenDecoder(); }, 5s));

    // The sender starts again (a key frame first): shown as a new stream.
    ASSERT_EQ(sender.encode_init(kWidth, kHeight, 25, 2), 1);
    receive(send(4));
    // The freed decoder starts afresh, so the first picture of the new stream is not shown either:
    // 5 from before plus 3 of the 4 sent now make 8.
    EXPECT_TRUE(waitFor([&] { return shown.load() == 8; })) << shown.load();
    EXPECT_TRUE(receiver.hasOpenDecoder());
    EXPECT_EQ(lost.load(), 0);
    receiver.Close();
}
