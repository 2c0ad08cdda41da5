// The session's camera stream over a poor network: the session sends a video
// frame of 3,500 bytes 25 times a second for 20 s through the impairment
// relay to the simulated server, which hands each frame to "bob", a watching
// participant it records. The frames reach bob in order (those the path
// could not carry within a second dropped), and his picture does not stand
// still for long, also while a participant of the server streams his camera
// to the session over the same path. On a path that cannot carry both, the
// voice of a speaker who also sends pictures arrives steadily. A server that
// dies behind such a path is still noticed.
#include "zembrica.h"

#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "impairmentrelay.h"
#include "mcusimprocess.h"
#include "mediahead.h"
#include "stubsessionwindow.h"
#include "waitfor.h"
#include "customevents.h"
#include "wire.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QTimer>
#include <QUdpSocket>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <ostream>
#include <vector>

namespace {
using namespace std::chrono_literals;

// ---------------------------------------------------------------------------
// The relay itself: what the tests below rely on.

// Numbered datagrams sent one by one through a relay to a plain UDP socket;
// the numbers in the order they arrived.
std::vector<int> relayDatagrams(std::uint32_t seed, const ImpairmentRelay::Impairment &impairment, int count,
                                ImpairmentRelay::Counts *counts = nullptr)
{
    QUdpSocket server;
    server.bind(QHostAddress(QHostAddress::LocalHost), 0);
    ImpairmentRelay relay(seed);
    relay.setImpairment(ImpairmentRelay::ToServer, impairment);
    if (!relay.start(server.localPort()))
        return {};
    QUdpSocket client;
    for (int number = 0; number < count; ++number) {
        const QByteArray datagram = QByteArray::number(number);
        client.writeDatagram(datagram, QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(relay.port()));
    }
    std::vector<int> arrived;
    waitFor([&] {
        while (server.hasPendingDatagrams())
            arrived.push_back(server.receiveDatagram().data().toInt());
        const ImpairmentRelay::Counts now = relay.counts(ImpairmentRelay::ToServer);
        return now.received == count && now.forwarded + now.dropped == count
            && static_cast<long long>(arrived.size()) == now.forwarded;
    });
    if (counts)
        *counts = relay.counts(ImpairmentRelay::ToServer);
    return arrived;
}

TEST(ImpairmentRelay, TheSameSeedDropsTheSameDatagrams)
{
    const ImpairmentRelay::Impairment lossy{0.3, 0ms};
    const std::vector<int> first = relayDatagrams(7, lossy, 200);
    EXPECT_EQ(relayDatagrams(7, lossy, 200), first);
    EXPECT_NE(relayDatagrams(8, lossy, 200), first);
    EXPECT_GT(first.size(), 100u);
    EXPECT_LT(first.size(), 180u);
}

struct JitterCase {
    const char *label;
    bool reorder;
};

class RelayJitter : public ::testing::TestWithParam<JitterCase> {};

TEST_P(RelayJitter, ReordersOnlyWhenAsked)
{
    ImpairmentRelay::Counts counts;
    QElapsedTimer clock;
    clock.start();
    const std::vector<int> arrived = relayDatagrams(3, {0.0, 20ms, 5ms, GetParam().reorder}, 200, &counts);
    EXPECT_GE(clock.elapsed(), 20) << "every datagram is held for the delay";
    ASSERT_EQ(arrived.size(), 200u);
    const bool inOrder = std::is_sorted(arrived.begin(), arrived.end());
    EXPECT_EQ(inOrder, !GetParam().reorder);
    EXPECT_EQ(counts.overtaken > 0, GetParam().reorder);
}

INSTANTIATE_TEST_SUITE_P(ImpairmentRelay, RelayJitter,
                         ::testing::Values(JitterCase{"OrderKept", false}, JitterCase{"Reordered", true}),
                         [](const ::testing::TestParamInfo<JitterCase> &info) { return std::string(info.param.label); });

// ---------------------------------------------------------------------------
// The session's stream

constexpr int kFramesPerSecond = 25;
constexpr int kFrameBytes = 3500;
constexpr int kStreamFrames = 20 * kFramesPerSecond;

// Sends the camera-like stream from the test's event loop, one frame every 40 ms.
class VideoStream
{
public:
    VideoStream()
    {
        timer_.setTimerType(Qt::PreciseTimer);
        timer_.setInterval(1000 / kFramesPerSecond);
        QObject::connect(&timer_, &QTimer::timeout, [this] { sendNext(); });
    }
    // Sends count frames (0: until stopped).
    void start(int count)
    {
        limit_ = count;
        timer_.start();
    }
    void stop() { timer_.stop(); }
    int sent() const { return sent_; }

private:
    void sendNext()
    {
        if (limit_ > 0 && sent_ >= limit_) {
            timer_.stop();
            return;
        }
        const std::vector<std::uint8_t> packet(kFrameBytes - Wire::kHeadSize - MediaHead::kVideoHeadSize, 0x5A);
        ++sent_;
        const std::vector<char> frame =
            MediaHead::buildVideoMessage(Wire::Video, MediaHead::kCameraKind, 1, sent_ % kFramesPerSecond == 1, sent_,
                                         "alice", 352, packet.data(), static_cast<int>(packet.size()));
        UDTSendData(frame.data(), static_cast<int>(frame.size()));
    }

    QTimer timer_;
    int limit_ = 0;
    int sent_ = 0;
};

class LossyPath : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Zembrica::setSingleInstancePort(freeTcpPort());
        zembrica->publishLoginDialog(&loginDialog);
        zembrica->publishMainWindow(&window);
    }
    void TearDown() override
    {
        stream.stop();
        zembrica->withdrawMainWindow(&window);
        zembrica->withdrawLoginDialog(&loginDialog);
    }

    // The session in room 1 with bob, through the relay (the server sends its
    // keep-alive every 2 s). peerStreams: she also selects the camera of a
    // simulated participant, which the server then streams to her (20
    // pictures a second) all along.
    void enterRoomThrough(const ImpairmentRelay::Impairment &impairment, bool peerStreams = false)
    {
        if (peerStreams)
            server.setExtraArguments({QStringLiteral("--crowd"), QStringLiteral("1")});
        const QString alice = peerStreams ? QStringLiteral("user alice secret chairman\n")
                                          : QStringLiteral("user alice secret\n");
        ASSERT_TRUE(server.start(alice + QStringLiteral("room 1 大厅\nonline bob 1\n")))
            << server.errorText().toStdString();
        relay.setImpairment(ImpairmentRelay::Both, impairment);
        ASSERT_TRUE(relay.start(server.port()));
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), QString::number(relay.port()), QStringLiteral("alice"),
                                 QStringLiteral("secret"), QStringLiteral("1"));
        ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete, 1, 30000));
        zembrica->sendSelRoomID(1);
        ASSERT_TRUE(waitFor([] { return zembrica->roomState().userListComplete == 1; }, 30s));
        // As chairman she puts her camera before the room: bob is sent it.
        zembrica->SendChairmanSelUserData(zembrica->ownName().data(), 0, 1, 0);
        if (peerStreams) {
            char member[Wire::kNameSize] = {};
            GbkText::writeField(member, Wire::kNameSize, QStringLiteral("参会者01"));
            zembrica->SendChairmanSelUserData(member, Wire::KindVideo, 1, 3);
            ASSERT_TRUE(waitFor([] { return zembrica->statistics().transfer.videoReceiveBytes > 20000; }, 30s));
        }
    }

    EventRecorder loginDialog;
    StubSessionWindow window;
    McuSimProcess server;
    ImpairmentRelay relay{35};
    VideoStream stream;
};

struct PathCase {
    const char *label;
    ImpairmentRelay::Impairment impairment;
    bool peerStreams;             // the server streams to the session meanwhile
    double minimumOvertakenShare; // how much the relay must have reordered
};

// The longest bob's picture may stand still.
constexpr long long kLongestFreezeMs = 2000;

void PrintTo(const PathCase &path, std::ostream *out)
{
    *out << path.label;
}

class PoorPath : public LossyPath, public ::testing::WithParamInterface<PathCase> {};

TEST_P(PoorPath, FramesArriveInOrderWithoutALongFreeze)
{
    enterRoomThrough(GetParam().impairment, GetParam().peerStreams);
    if (HasFatalFailure())
        return;
    const std::int64_t receivedBefore = zembrica->statistics().transfer.videoReceiveBytes;
    stream.start(kStreamFrames);

    // What the server handed to bob, by the server's clock when it did. The
    // simulated participant of the crowd gets the same frames: bob is
    // whoever the first frame went to.
    const auto framesToBob = [this] {
        std::vector<McuSimProcess::Frame> frames = server.delivered(Wire::Video);
        if (!frames.empty()) {
            const int bob = frames.front().connection;
            frames.erase(std::remove_if(frames.begin(), frames.end(),
                                        [bob](const McuSimProcess::Frame &frame) { return frame.connection != bob; }),
                         frames.end());
        }
        return frames;
    };
    // The stream takes 20 s; then what is still on its way arrives, or was
    // dropped as too old: nothing more comes.
    std::size_t arrived = 0;
    QElapsedTimer sinceLastArrival;
    sinceLastArrival.start();
    waitFor(
        [&] {
            const std::size_t now = framesToBob().size();
            if (now != arrived) {
                arrived = now;
                sinceLastArrival.restart();
            }
            return stream.sent() >= kStreamFrames && sinceLastArrival.elapsed() > 3000;
        },
        60s);
    const std::vector<McuSimProcess::Frame> frames = framesToBob();
    // A picture that waited over a second is dropped, with its stream up to
    // the next key frame: what the path cannot carry in time.
    EXPECT_GE(frames.size(), static_cast<std::size_t>(kStreamFrames / 2))
        << frames.size() << " of " << kStreamFrames << " frames reached bob";
    ASSERT_FALSE(frames.empty());

    long long longestGapMs = 0;
    int outOfOrder = 0;
    int previousSequence = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        MediaHead::VideoPayload video;
        ASSERT_TRUE(MediaHead::readVideoPayload(frames[i].payload.constData(), frames[i].payload.size(), &video));
        if (video.head.sequence <= previousSequence)
            ++outOfOrder;
        previousSequence = video.head.sequence;
        if (i > 0)
            longestGapMs = std::max(longestGapMs, frames[i].ms - frames[i - 1].ms);
    }
    EXPECT_EQ(outOfOrder, 0) << "a reliable stream delivers each frame once, in order";
    EXPECT_LE(longestGapMs, kLongestFreezeMs) << "bob's picture stood still for " << longestGapMs << " ms";
    EXPECT_TRUE(zembrica->connected());
    const std::int64_t receivedMeanwhile = zembrica->statistics().transfer.videoReceiveBytes - receivedBefore;
    // The participant's pictures (about 20 kB a second) get through to the
    // session as well: it repeats its reports of what it misses, which the
    // server's side never does.
    if (GetParam().peerStreams) {
        EXPECT_GT(receivedMeanwhile, 100000) << "the server's stream to the session stalled";
    }

    const ImpairmentRelay::Counts toServer = relay.counts(ImpairmentRelay::ToServer);
    ASSERT_GT(toServer.forwarded, 0);
    EXPECT_GE(double(toServer.overtaken) / toServer.forwarded, GetParam().minimumOvertakenShare);
    std::printf("%s: %zu frames, longest gap %lld ms, datagrams to the server %lld (%lld dropped, %lld overtaken), "
                "%lld video bytes received meanwhile\n",
                GetParam().label, frames.size(), longestGapMs, toServer.received, toServer.dropped,
                toServer.overtaken, static_cast<long long>(receivedMeanwhile));
}

INSTANTIATE_TEST_SUITE_P(
    LossyPath, PoorPath,
    // A hole the loss reports leave is resent once the acknowledgement has
    // waited a round trip and a margin for it (about 250 ms at 100 ms each
    // way, each further try as long again). With nothing but UDT's own
    // repairs, freezes lasted 3 to 9 s at 10 % loss, and until the sender
    // went quiet with reordering; with the window closed until UDT's expiry
    // timer fired, over 10 s once the server streamed as well.
    ::testing::Values(PathCase{"TenPercentLossHundredMsEachWay", {0.10, 100ms}, false, 0.0},
                      PathCase{"TwoPercentLossHeavilyReordered", {0.02, 50ms, 10ms, true}, false, 0.25},
                      PathCase{"TenPercentLossBothWaysStreaming", {0.10, 100ms}, true, 0.0},
                      PathCase{"TwoPercentLossReorderedBothWaysStreaming", {0.02, 50ms, 10ms, true}, true, 0.25}),
    [](const ::testing::TestParamInfo<PathCase> &info) { return std::string(info.param.label); });


// ---------------------------------------------------------------------------
// A path that cannot carry everything: 20 % loss, 150 ms each way, about
// 25 kB/s of a stream that needs 90. The session sends pictures (25 a second,
// 3,500 bytes each) and voice (a frame every 60 ms) as a speaker with her
// camera on. What the path cannot carry are pictures: the voice arrives
// steadily, and the pictures that arrive are recent ones.

// Frames stamped with the test's clock, to tell at the server how long each took.
class StampedStreams
{
public:
    StampedStreams()
    {
        clock_.start();
        video_.setTimerType(Qt::PreciseTimer);
        video_.setInterval(1000 / kFramesPerSecond);
        QObject::connect(&video_, &QTimer::timeout, [this] { sendPicture(); });
        voice_.setTimerType(Qt::PreciseTimer);
        voice_.setInterval(60);
        QObject::connect(&voice_, &QTimer::timeout, [this] { sendVoice(); });
    }
    void start()
    {
        video_.start();
        voice_.start();
    }
    void stop()
    {
        video_.stop();
        voice_.stop();
    }
    qint64 elapsed() const { return clock_.elapsed(); }
    int voiceSent() const { return voiceSent_; }

    // The stamp a payload carries after its media head.
    static qint64 stampOf(const QByteArray &payload, int headSize)
    {
        qint64 stamp = 0;
        if (payload.size() >= headSize + static_cast<int>(sizeof(stamp)))
            std::memcpy(&stamp, payload.constData() + headSize, sizeof(stamp));
        return stamp;
    }

private:
    void sendPicture()
    {
        std::vector<std::uint8_t> packet(kFrameBytes - Wire::kHeadSize - MediaHead::kVideoHeadSize, 0x5A);
        const qint64 stamp = clock_.elapsed();
        std::memcpy(packet.data(), &stamp, sizeof(stamp));
        ++picturesSent_;
        const std::vector<char> frame =
            MediaHead::buildVideoMessage(Wire::Video, MediaHead::kCameraKind, 1, picturesSent_ % kFramesPerSecond == 1,
                                         picturesSent_, "alice", 352, packet.data(), static_cast<int>(packet.size()));
        UDTSendData(frame.data(), static_cast<int>(frame.size()));
    }
    void sendVoice()
    {
        // An Opus frame of 17 kbit/s.
        std::vector<char> payload(MediaHead::kAudioHeadSize + 128, 0);
        payload[0] = static_cast<char>(MediaHead::kMarker);
        payload[1] = static_cast<char>(MediaHead::kAudioKind);
        const qint64 stamp = clock_.elapsed();
        std::memcpy(payload.data() + MediaHead::kAudioHeadSize, &stamp, sizeof(stamp));
        ++voiceSent_;
        const std::vector<char> frame = Wire::buildFrame(Wire::Audio, payload.data(), payload.size());
        UDTSendData(frame.data(), static_cast<int>(frame.size()));
    }

    QElapsedTimer clock_;
    QTimer video_;
    QTimer voice_;
    int picturesSent_ = 0;
    int voiceSent_ = 0;
};

// What arrived at the server of one stream: the longest time without a frame,
// and how much longer than the quickest frame the slowest one took.
struct Arrivals {
    std::size_t count = 0;
    long long longestGapMs = 0;
    long long mostDelayMs = 0;
};

Arrivals arrivals(const std::vector<McuSimProcess::Frame> &frames, int headSize)
{
    Arrivals result;
    result.count = frames.size();
    if (frames.empty())
        return result;
    // The two clocks differ by a constant: the quickest frame shows it.
    long long quickest = std::numeric_limits<long long>::max();
    for (const McuSimProcess::Frame &frame : frames)
        quickest = std::min(quickest, frame.ms - StampedStreams::stampOf(frame.payload, headSize));
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const long long took = frames[i].ms - StampedStreams::stampOf(frames[i].payload, headSize);
        result.mostDelayMs = std::max(result.mostDelayMs, took - quickest);
        if (i > 0)
            result.longestGapMs = std::max(result.longestGapMs, frames[i].ms - frames[i - 1].ms);
    }
    return result;
}

TEST_F(LossyPath, VoiceArrivesSteadilyAndPicturesRecentWhenThePathCannotCarryBoth)
{
    enterRoomThrough({0.20, 150ms});
    if (HasFatalFailure())
        return;
    StampedStreams streams;
    streams.start();
    constexpr qint64 kStreamMs = 20000;
    waitFor([&] { return streams.elapsed() >= kStreamMs; }, 60s);
    streams.stop();
    // What UDT still holds arrives within a few of its repairs.
    const int voiceSent = streams.voiceSent();
    waitFor([&] { return static_cast<int>(server.frames(Wire::Audio).size()) >= voiceSent; }, 10s);

    const Arrivals voice = arrivals(server.frames(Wire::Audio), MediaHead::kAudioHeadSize);
    const Arrivals pictures = arrivals(server.frames(Wire::Video), MediaHead::kVideoHeadSize);
    std::printf("voice: %zu of %d frames, longest gap %lld ms, most delay %lld ms; pictures: %zu, longest gap "
                "%lld ms, most delay %lld ms\n",
                voice.count, voiceSent, voice.longestGapMs, voice.mostDelayMs, pictures.count,
                pictures.longestGapMs, pictures.mostDelayMs);
    // Every hole the path makes stops the whole stream until it is repaired:
    // gaps of two seconds come with such a path, now and then of three. The
    // voice waiting behind the pictures fell further behind without end
    // (10 s after 20 s of stream).
    EXPECT_GE(voice.count, static_cast<std::size_t>(voiceSent) * 95 / 100) << "voice was dropped";
    EXPECT_LE(voice.longestGapMs, 4000) << "the voice stopped";
    EXPECT_LE(voice.mostDelayMs, 5000) << "the voice fell behind";
    EXPECT_GT(pictures.count, 40u) << "the pictures stopped";
    // A picture waits at most a second before it is handed to UDT; then the
    // holes of the path.
    EXPECT_LE(pictures.mostDelayMs, 5000) << "pictures waited longer than they are worth";
    EXPECT_TRUE(zembrica->connected());
}

// ---------------------------------------------------------------------------
// The handshake: the server's answer that completes it is lost, and so is the
// client's first retry; the server's first keep-alive reaches the client
// before the next answer does. UDT's blocking connect took that keep-alive
// for the end of the wait and reported a connection that was none: the login
// record could not be sent and the login dialog waited for ever.

TEST_F(LossyPath, ConnectWaitsForTheHandshakeWhoseAnswerWasLost)
{
    ASSERT_TRUE(server.start(QStringLiteral("user alice secret\nroom 1 大厅\n")))
        << server.errorText().toStdString();
    // To the client: 0 the cookie, 1 the answer that completes the handshake.
    // To the server: 0 the first request, 1 the request with the cookie, 2
    // the first retry, 250 ms later (UDT's keep-alive comes after 300 ms).
    relay.dropDatagrams(ImpairmentRelay::ToClient, {1});
    relay.dropDatagrams(ImpairmentRelay::ToServer, {2});
    ASSERT_TRUE(relay.start(server.port()));
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), QString::number(relay.port()), QStringLiteral("alice"),
                             QStringLiteral("secret"), QStringLiteral("0"));
    EXPECT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    EXPECT_TRUE(zembrica->connected());
    EXPECT_FALSE(window.has(ZEvent::ConnectionLost));
}

// ---------------------------------------------------------------------------
// A peer that dies is noticed within seconds, as on a clean path.

enum class Death { RelayFallsSilent, ServerKilled };

class DeadPeer : public LossyPath, public ::testing::WithParamInterface<Death> {};

TEST_P(DeadPeer, IsNoticedWhileTheStreamGoesOn)
{
    enterRoomThrough({0.10, 100ms});
    if (HasFatalFailure())
        return;
    stream.start(0);
    ASSERT_TRUE(waitFor([this] { return server.delivered(Wire::Video).size() >= 50; }, 20s));

    QElapsedTimer sinceDeath;
    sinceDeath.start();
    if (GetParam() == Death::RelayFallsSilent)
        relay.setSilent(true);
    else
        server.stop();
    // What the session sends goes unacknowledged, and the server's keep-alives
    // stop: it is given up within seconds (UDT itself takes about 50 s).
    ASSERT_TRUE(window.waitForEvent(ZEvent::ConnectionLost, 1, 150000));
    EXPECT_LT(sinceDeath.elapsed(), 15000);
    EXPECT_FALSE(zembrica->connected());
    std::printf("the dead peer was noticed after %.1f s\n", sinceDeath.elapsed() / 1000.0);
}

INSTANTIATE_TEST_SUITE_P(LossyPath, DeadPeer, ::testing::Values(Death::RelayFallsSilent, Death::ServerKilled),
                         [](const ::testing::TestParamInfo<Death> &info) {
                             return std::string(info.param == Death::RelayFallsSilent ? "RelayFallsSilent"
                                                                                      : "ServerKilled");
                         });

} // namespace
