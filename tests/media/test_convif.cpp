// The network camera against a real RTSP server (tools/rtspcam): what it
// forwards is what FFmpeg's own demuxer reads from the same address; wrong
// addresses, refused credentials and a silent peer end the reader in time,
// and the credentials never reach any output.
#include "cameratestsupport.h"
#include "convif.h"
#include "freeport.h"
#include "mediatestsupport.h"
#include "rtspcamprocess.h"
#include "waitfor.h"
#include "wire.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace {

// Stands in for the session that a network camera reports to, and records what the camera hands
// over: messages go to a fake sink, notices and log lines to lists, and events to counters. The
// tests start a local RTSP server, open the camera on its address and poll these records, because
// the reader works in the background. Forwarded packets are compared with a second reading of the
// same stream made directly through FFmpeg. The failure tests check how soon the reader ends and
// which notice the user gets. Records that have to stand still are read after exit() or close().
class FakeNetworkCameraHost : public NetworkCameraHost
{
public:
    FakeNetworkCameraHost() { sink.setSenderName(QStringLiteral("张三")); }

    MediaSink &mediaSink() override { return sink; }
    // No window is offered here. The codec test still expects previewPictures() to rise above 0,
    // so the preview has to decode without one.
    std::uint64_t localPreviewWindow() override { return 0; }
    void showNotice(const QString &notice) override { notices_.add(notice); }
    void writeLog(const QString &line) override { log_.add(line); }
    void networkCameraOpened() override { ++opened; }
    void networkCameraEnded() override { ++ended; }
    void disableAutoStart() override { ++autoStartDisabled; }
    void restoreLocalCamera() override { ++restored; }

    QStringList notices() const { return notices_.all(); }
    QStringList log() const { return log_.all(); }

    mediatest::FakeMediaSink sink;
    // Atomic, because the test polls the counters while the reader may be raising them.
    std::atomic<int> opened{0};
    std::atomic<int> ended{0};
    std::atomic<int> autoStartDisabled{0};
    std::atomic<int> restored{0};

private:
    cameratest::RecordedLines notices_;
    cameratest::RecordedLines log_;
};

const QString kWrongAddress = QStringLiteral("rtsp地址错误或用户名和密码不正确 ");
const QString kOpened = QStringLiteral("监控摄像机正常打开，正在获取数据流 ");

struct DemuxedPacket {
    // A copy of the bytes, since the packet they come from is unreferenced before the next read.
    QByteArray data;
    bool key = false;
};

// FFmpeg's own reading of the address: the first count packets of its last
// video stream, over TCP as the network camera reads it.
std::vector<DemuxedPacket> demux(const QByteArray &url, int count)
{
    // Stays empty when the address can't be opened or described. The caller then fails on the
    // number of packets.
    std::vector<DemuxedPacket> packets;
    AVFormatContext *input = nullptr;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "rtsp_transport", "tcp", 0);
    // In microseconds: 10000000 is ten seconds, so an unresponsive server can't hold the reference
    // thread for good.
    av_dict_set(&options, "timeout", "10000000", 0);
    const int opened = avformat_open_input(&input, url.constData(), nullptr, &options);
    // FFmpeg takes out the options it used and leaves the others in the dictionary, so it has to
    // be freed whether or not the opening worked.
    av_dict_free(&options);
    if (opened < 0 || avformat_find_stream_info(input, nullptr) < 0) {
        // Serves both failures: a failed avformat_open_input() leaves input null, which this call
        // accepts, while a failed stream search leaves a context that has to be closed.
        avformat_close_input(&input);
        return packets;
    }
    // If no video stream is found this stays -1, no packet matches it and the result is empty.
    int video = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            video = static_cast<int>(i);
    }
    AVPacket *packet = av_packet_alloc();
    // The limit applies to the packets kept, not to the packets read, so those of other streams
    // don't use it up.
    while (static_cast<int>(packets.size()) < count && av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == video)
            packets.push_back({QByteArray(reinterpret_cast<const char *>(packet->data), packet->size),
                               (packet->flags & AV_PKT_FLAG_KEY) != 0});
        // Also done for packets that were passed over, as the next read reuses the same AVPacket.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return packets;
}

class NetworkCameraTest : public ::testing::Test
{
protected:
    // Ends the reader even when an assertion has left the test early, while the host and the
    // server still exist.
    void TearDown() override { camera_.exit(); }

    bool waitForForwarded(int count, std::chrono::milliseconds timeout = 20s)
    {
        return waitFor([&] { return host_.sink.messageCount() >= count; }, timeout);
    }
    // The counter is never lowered by the host, so a test that waits for a second ending has to
    // set it back to 0 first.
    bool waitUntilEnded(std::chrono::milliseconds timeout)
    {
        return waitFor([&] { return host_.ended.load() > 0; }, timeout);
    }

    RtspCamProcess server_;
    FakeNetworkCameraHost host_;
    // Holds a reference to host_ and is therefore declared after it: members are destroyed in
    // reverse order, so the camera goes first.
    COnvif camera_{host_};
};

// ---------------------------------------------------------------------------
// Forwarding

struct CodecCase {
    const char *name;
    const char *codec;
    // The value expected in the codec field of each message's head: 1 for the h264 stream, 2 for
    // the h265 one.
    int codecByte;
};

class NetworkCameraCodecs : public NetworkCameraTest, public ::testing::WithParamInterface<CodecCase>
{
};

TEST_P(NetworkCameraCodecs, ForwardsExactlyThePacketsFFmpegReadsFromTheCamera)
{
    const CodecCase &c = GetParam();
    ASSERT_TRUE(server_.start({QStringLiteral("--codec"), QString::fromLatin1(c.codec)}));
    constexpr int kPackets = 40;
    // Every client of the camera gets its stream from the first picture on.
    std::vector<DemuxedPacket> reference;
    // Reads at the same time as the camera under test. The list belongs to this thread until
    // join(), so nothing below may look at it earlier.
    std::thread referenceReader([&] { reference = demux(server_.url(), kPackets); });
    camera_.open(server_.url());
    EXPECT_TRUE(camera_.isOpen());
    EXPECT_EQ(host_.opened.load(), 1);
    const bool forwarded = waitForForwarded(kPackets);
    // Comes before the first ASSERT: a failed one returns from the test, and destroying a thread
    // that is still joinable would end the whole program.
    referenceReader.join();
    // Stops the forwarding, so the message list and the byte counter compared below belong to the
    // same moment.
    camera_.exit();
    ASSERT_TRUE(forwarded);
    ASSERT_EQ(static_cast<int>(reference.size()), kPackets);

    const std::vector<mediatest::SentMessage> messages = host_.sink.messages();
    const MediaSink::NameField ownName = host_.sink.senderName();
    for (int i = 0; i < kPackets; ++i) {
        SCOPED_TRACE(i);
        const mediatest::SentMessage &message = messages[static_cast<std::size_t>(i)];
        const QByteArray packet(message.packet.data(), static_cast<int>(message.packet.size()));
        EXPECT_EQ(packet, reference[static_cast<std::size_t>(i)].data);
        EXPECT_EQ(message.frame.type, Wire::Video);
        // The length covers more than the packet: one of 1000 bytes has to be announced as 1049.
        EXPECT_EQ(message.frame.totalLength, packet.size() + 49);
        EXPECT_EQ(message.head.marker, 0x03);
        EXPECT_EQ(message.head.kind, 0x01);
        EXPECT_EQ(message.head.codec, c.codecByte);
        EXPECT_EQ(message.head.key != 0, reference[static_cast<std::size_t>(i)].key);
        // Numbers start at 1, so the message at index 0 carries 1 and the one at index 39 carries
        // 40.
        EXPECT_EQ(std::int32_t{message.head.sequence}, i + 1);
        EXPECT_EQ(std::memcmp(message.head.senderName, ownName.data(), Wire::kNameSize), 0);
        EXPECT_EQ(message.head.sizeCode, 0);
        EXPECT_EQ(message.head.reserved, 0);
    }
    // Summed over everything that was sent, which may be more than the 40 packets compared above.
    // The counter includes the 49 extra bytes of each message.
    EXPECT_EQ(host_.sink.counted(MediaSink::Counter::VideoSent),
              std::accumulate(messages.begin(), messages.end(), std::int64_t{0},
                              [](std::int64_t sum, const mediatest::SentMessage &m) { return sum + m.frame.totalLength; }));
    EXPECT_GT(camera_.previewPictures(), 0) << "the preview decoded nothing";
    EXPECT_EQ(host_.notices(), QStringList({kOpened}));
}

INSTANTIATE_TEST_SUITE_P(Codecs, NetworkCameraCodecs,
                         ::testing::Values(CodecCase{"H264", "h264", 1}, CodecCase{"HEVC", "h265", 2}),
                         [](const ::testing::TestParamInfo<CodecCase> &info) { return std::string(info.param.name); });

// The sequence belongs to the camera object and not to one stream, so it runs on through close()
// and the next open().
TEST_F(NetworkCameraTest, ASecondCameraContinuesTheSequenceAndASecondOpenOnlyTellsTheUser)
{
    ASSERT_TRUE(server_.start());
    camera_.open(server_.url());
    ASSERT_TRUE(waitForForwarded(5));
    camera_.open(server_.url());
    EXPECT_TRUE(host_.notices().contains(QStringLiteral("监控摄像头已经正在打开")));
    EXPECT_EQ(host_.opened.load(), 1) << "the first stream is kept";

    camera_.close();
    EXPECT_FALSE(camera_.isOpen());
    EXPECT_EQ(host_.restored.load(), 1);
    EXPECT_TRUE(host_.notices().contains(QStringLiteral("监控摄像头正在关闭")));
    // Read after close(), when nothing more is sent. Number and count agree because numbering
    // starts at 1 and leaves no gaps.
    const std::int32_t last = camera_.forwardSequence();
    const int sent = host_.sink.messageCount();
    EXPECT_EQ(last, sent);

    camera_.open(server_.url());
    ASSERT_TRUE(waitForForwarded(sent + 1));
    // The index counts from 0, so with 5 messages sent before, index 5 is the second stream's
    // first message, and it has to carry 6.
    EXPECT_EQ(std::int32_t{host_.sink.messages()[static_cast<std::size_t>(sent)].head.sequence}, last + 1);
}

// ---------------------------------------------------------------------------
// Failures

TEST_F(NetworkCameraTest, AClosedPortEndsTheReaderWithTheNoticeAndNoAutomaticStart)
{
    // Nothing listens on a port that was just found free, so the connection is refused quickly and
    // five seconds are plenty.
    camera_.open(QStringLiteral("rtsp://127.0.0.1:%1/11").arg(freeTcpPort()).toLatin1());
    ASSERT_TRUE(waitUntilEnded(5s));
    EXPECT_FALSE(camera_.isOpen());
    EXPECT_EQ(host_.notices(), QStringList({kWrongAddress}));
    EXPECT_EQ(host_.autoStartDisabled.load(), 1);
    EXPECT_EQ(host_.sink.messageCount(), 0);
}

// No close() or exit() comes between the two openings: open() itself has to cope with a reader
// that has already finished.
TEST_F(NetworkCameraTest, ReopeningAfterTheReaderEndedByItselfWorks)
{
    camera_.open(QStringLiteral("rtsp://127.0.0.1:%1/11").arg(freeTcpPort()).toLatin1());
    ASSERT_TRUE(waitUntilEnded(5s));
    ASSERT_TRUE(server_.start());
    camera_.open(server_.url());
    EXPECT_TRUE(waitForForwarded(3));
}

TEST_F(NetworkCameraTest, ASilentPeerEndsTheReaderWithinItsTimeoutAndClosingDoesNotWait)
{
    ASSERT_TRUE(server_.start({QStringLiteral("--silent")}));
    const auto start = std::chrono::steady_clock::now();
    camera_.open(server_.url());
    ASSERT_TRUE(waitUntilEnded(COnvif::kSocketTimeout + 5s));
    // The lower bound shows that the reader really waited for the peer instead of giving up early.
    // One second is allowed for inexact timing.
    EXPECT_GE(std::chrono::steady_clock::now() - start, COnvif::kSocketTimeout - 1s);
    EXPECT_EQ(host_.notices(), QStringList({kWrongAddress}));

    // Asked to stop while the peer is silent, the reader ends at once.
    camera_.open(server_.url());
    const auto closing = std::chrono::steady_clock::now();
    camera_.close();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, 1s);
    EXPECT_FALSE(camera_.isOpen());
    // A stop is no fault of the address.
    EXPECT_EQ(host_.autoStartDisabled.load(), 1);
}

TEST_F(NetworkCameraTest, APacketLargerThanAMessageMayBeIsDroppedWithALogLine)
{
    ASSERT_TRUE(server_.start({QStringLiteral("--large")}));
    camera_.open(server_.url());
    // Two dropped packets rather than one show that the reader carries on after the first.
    ASSERT_TRUE(waitFor([&] { return host_.log().filter(QStringLiteral("dropped")).size() >= 2; }, 30s))
        << host_.log().join('\n').toStdString();
    camera_.exit();
    for (const auto &message : host_.sink.messages())
        EXPECT_LE(message.raw.size(), 500000u);
    EXPECT_EQ(host_.notices(), QStringList({kOpened}));
}

TEST_F(NetworkCameraTest, CredentialsNeverReachAnyOutput)
{
    // The refused password below is this text with a word in front of it, so a single search finds
    // either password in the output.
    const QString secret = QStringLiteral("Se3cretPw");
    ASSERT_TRUE(server_.start({QStringLiteral("--auth"), QStringLiteral("admin:") + secret}));

    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Refused credentials...
    camera_.open(server_.url(QStringLiteral("admin:Wrong") + secret));
    // Kept in a variable and asserted after the capture has ended, since a failed ASSERT here
    // would return with the output still captured.
    const bool refusedEnded = waitUntilEnded(15s);
    // ...and accepted ones, whose stream description is printed.
    host_.ended = 0;
    camera_.open(server_.url(QStringLiteral("admin:") + secret));
    const bool forwarded = waitForForwarded(3);
    // Ends the reader before the output is collected, so that nothing it prints comes too late to
    // be searched.
    camera_.exit();
    const std::string output = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();

    ASSERT_TRUE(refusedEnded);
    ASSERT_TRUE(forwarded);
    EXPECT_EQ(host_.notices(), QStringList({kWrongAddress, kOpened}));
    EXPECT_EQ(host_.autoStartDisabled.load(), 1);
    // Proves that the description was captured at all. Without it, the search for the password
    // would also pass on empty output.
    EXPECT_NE(output.find("rtsp://127.0.0.1:"), std::string::npos) << "the description names the address";
    EXPECT_EQ(output.find(secret.toStdString()), std::string::npos) << output;
    for (const QString &line : host_.notices() + host_.log())
        EXPECT_FALSE(line.contains(secret)) << line.toStdString();
}

} // namespace
