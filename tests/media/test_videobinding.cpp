// Video windows bound to decoders, and the dispatcher's routing of video
// frames (types 12, 32, 38) into them.
#include "fakevideowindow.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "layoutlock.h"
#include "mediatestsupport.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <utility>
#include <vector>

using namespace mediatest;

namespace {

// The session takes names as GBK bytes, while the literals here are UTF-8. The returned array is a
// temporary: its constData() may be used within the same call expression, but not stored for
// later.
QByteArray gbk(const char *utf8)
{
    return GbkText::fromUnicode(QString::fromUtf8(utf8));
}

// Binds users to windows of the shared zembrica session, with a fake main window to record what
// the session tells it. Window i has the id 0x1000 + i, so a test can go from the index used in
// calls to the id under which the decoder is found.
class VideoWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int i = 0; i < MeetingState::kVideoWindowCount; ++i)
            zembrica->meeting().videoWinIds[i] = 0x1000 + static_cast<std::uint64_t>(i);
        // The session is given the address of a member of this fixture, so TearDown must withdraw
        // it before the fixture is destroyed.
        zembrica->publishMainWindow(&window);
        zembrica->setOwnName(QStringLiteral("本人"));
    }
    void TearDown() override { zembrica->withdrawMainWindow(&window); }

    // Looks the binding up from both sides, window id to decoder and name to decoders, and holds
    // only if they meet in the same decoder. A name left behind in one of the two lookups
    // therefore shows up.
    static bool boundTo(int windowIndex, const QByteArray &name)
    {
        const CFFmpgLink *decoder = zembrica->videoBindings().decoderOf(0x1000 + static_cast<std::uint64_t>(windowIndex));
        const std::vector<CFFmpgLink *> bound = zembrica->videoBindings().decodersOf(name);
        return decoder && std::find(bound.begin(), bound.end(), decoder) != bound.end();
    }

    // A type-12 (or 32/38) payload: video head and a few packet bytes.
    static std::vector<char> videoPayload(const QByteArray &sender, int seq, int key, int packetBytes = 16)
    {
        // The first 40 bytes are for the head and the rest stay zero. With the default of 16
        // packet bytes the payload is 56 bytes long.
        std::vector<char> payload(static_cast<std::size_t>(40 + packetBytes), 0);
        CVideoHead head{};
        head.marker = 3;
        head.kind = 1;
        head.codec = 1;
        head.key = static_cast<std::uint8_t>(key);
        head.sequence = seq;
        GbkText::writeFieldBytes(head.senderName, 30, sender);
        std::memcpy(payload.data(), &head, sizeof(head));
        return payload;
    }

    FakeWindow window;
};

TEST_F(VideoWindows, BindingASecondUserTakesTheWindowFromTheFirst)
{
    zembrica->deliverVideoSetting(gbk("甲").constData(), 0);
    EXPECT_TRUE(boundTo(0, gbk("甲")));
    zembrica->deliverVideoSetting(gbk("乙").constData(), 0);
    EXPECT_TRUE(boundTo(0, gbk("乙")));
    EXPECT_FALSE(zembrica->isHasVideoPlay(gbk("甲").constData()));
    EXPECT_TRUE(zembrica->isHasVideoPlay(gbk("乙").constData()));
    // The window's records may come in after the binding calls return, so they are polled. The
    // lock is taken anew for each look and released between them. Holding it around waitFor would
    // deadlock, as the mutex is not recursive.
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(window.mutex);
        return !window.events.empty() && window.updatesChanged.size() == 2;
    }));
    std::lock_guard<std::mutex> lock(window.mutex);
    EXPECT_EQ(window.events.front(), ZEvent::UserListChanged) << "a rebound window refreshes the user list";
    // Until a picture of the new stream is drawn the window paints the
    // no-video picture itself.
    EXPECT_EQ(window.updatesChanged.back(), std::make_pair(0, true));
    // Window 0 appears twice, once for each of the two bindings.
    EXPECT_EQ(window.noVideo, std::vector<int>({0, 0}));
}

TEST_F(VideoWindows, UserInTwoWindowsKeepsReceivingAfterOneIsRebound)
{
    zembrica->deliverVideoSetting(gbk("甲").constData(), 0);
    zembrica->deliverVideoSetting(gbk("甲").constData(), 1);
    // Takes window 1 from the first user, whose binding to window 0 must survive.
    zembrica->deliverVideoSetting(gbk("乙").constData(), 1);
    EXPECT_TRUE(boundTo(0, gbk("甲")));
    const auto before = zembrica->statistics().receivedVideoFrames.load();
    auto payload = videoPayload(gbk("甲"), 1, 1);
    zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), Wire::Video);
    // The frame counter is compared with its earlier value, but the byte counter below is compared
    // as it stands and so has to be zero when the test begins. A frame sent to both windows would
    // raise the frame count by two.
    EXPECT_EQ(zembrica->statistics().receivedVideoFrames.load(), before + 1) << "routed to window 0 only";
    EXPECT_EQ(zembrica->statistics().transfer.videoReceiveBytes.load(), static_cast<std::int64_t>(payload.size()));
}

TEST_F(VideoWindows, PayloadShorterThanItsHeadIsDropped)
{
    zembrica->deliverVideoSetting(gbk("甲").constData(), 0);
    auto payload = videoPayload(gbk("甲"), 1, 1);
    const auto before = zembrica->statistics().receivedVideoFrames.load();
    // The buffer really holds 56 bytes. Only the length passed is one short of the 40-byte head,
    // and neither the frame nor its bytes may be counted. The screen route below has to refuse it
    // as well.
    zembrica->DealTCPData(payload.data(), 39, Wire::Video);
    EXPECT_EQ(zembrica->statistics().receivedVideoFrames.load(), before);
    EXPECT_EQ(zembrica->statistics().transfer.videoReceiveBytes.load(), 0);
    zembrica->DealTCPData(payload.data(), 39, Wire::Screen);
    EXPECT_EQ(zembrica->mediaChannels().screenLink().queuedFrames(), 0);
}

TEST_F(VideoWindows, SharedScreenOfOthersIsQueuedOwnIsNot)
{
    // This sender is the own name given in SetUp, and that match is what keeps the frame out of
    // the queue.
    auto own = videoPayload(gbk("本人"), 1, 1);
    zembrica->DealTCPData(own.data(), static_cast<int>(own.size()), Wire::Screen);
    EXPECT_EQ(zembrica->mediaChannels().screenLink().queuedFrames(), 0);
    auto other = videoPayload(gbk("甲"), 1, 1);
    zembrica->DealTCPData(other.data(), static_cast<int>(other.size()), Wire::Screen);
    EXPECT_EQ(zembrica->mediaChannels().screenLink().queuedFrames(), 1);
    zembrica->DealTCPData(other.data(), static_cast<int>(other.size()), Wire::Document);
    EXPECT_EQ(zembrica->mediaChannels().fileLink().queuedFrames(), 1);
    // Screen and document frames add to the same counter: two payloads of 56 bytes make 112. The
    // own frame, which was not queued, adds nothing.
    EXPECT_EQ(zembrica->statistics().transfer.screenReceiveBytes.load(), static_cast<std::int64_t>(2 * other.size()));
}

TEST_F(VideoWindows, SearchWindowIdFindsTheLowestFreeWindow)
{
    EXPECT_EQ(zembrica->SearchWindowID(5, 0), 0) << "no tiles: no division by zero";
    zembrica->deliverVideoSetting(gbk("甲").constData(), 0);
    zembrica->deliverVideoSetting(gbk("乙").constData(), 1);
    // The search starts at 5, yet the answer is 2: the lowest free window wins, not the first free
    // one after the start.
    EXPECT_EQ(zembrica->SearchWindowID(5, 9), 2);
    for (int i = 2; i < 9; ++i)
        zembrica->deliverVideoSetting(gbk("丙").constData(), i);
    EXPECT_EQ(zembrica->SearchWindowID(5, 9), 5) << "all busy: the start";
    // A start beyond the count wraps round: 14 modulo 9 is 5.
    EXPECT_EQ(zembrica->SearchWindowID(14, 9), 5);
    // The split-screen state's count of 100 still finds one of the 25 tiles.
    for (int i = 9; i < 25; ++i)
        zembrica->deliverVideoSetting(gbk("丙").constData(), i);
    // The count is cut to the 25 real windows before the start wraps: 30 modulo 25 is 5. Modulo
    // 100 it would stay 30, a window that does not exist.
    EXPECT_EQ(zembrica->SearchWindowID(30, 100), 5) << "all 25 busy: the start within the wall";
}

TEST_F(VideoWindows, RotationIsNotAWatchedVideo)
{
    zembrica->OpenTurnVideoPlayer(gbk("丁").constData(), 0, true);
    EXPECT_TRUE(boundTo(0, gbk("丁")));
    // isHasVideoPlay asks by name and leaves rotation bindings out, while isHasVideo asks by
    // window and counts them. The same binding therefore gives false here and true on the next
    // line.
    EXPECT_FALSE(zembrica->isHasVideoPlay(gbk("丁").constData()));
    EXPECT_TRUE(zembrica->isHasVideo(0));
    EXPECT_TRUE(zembrica->chairmanVideoSelections().empty()) << "rotation bindings are not the chairman's selections";
}

TEST_F(VideoWindows, ChairmanSelectionsInNameOrderWithWindowIndexes)
{
    // Bound in the opposite order to the one expected, so the result can't pass by merely keeping
    // the order of the calls. The numbers returned are window indexes, not ids such as 0x1003.
    zembrica->deliverVideoSetting("bob", 3);
    zembrica->deliverVideoSetting("alice", 7);
    const auto selections = zembrica->chairmanVideoSelections();
    ASSERT_EQ(selections.size(), 2u);
    EXPECT_EQ(selections[0], std::make_pair(QByteArray("alice"), 7));
    EXPECT_EQ(selections[1], std::make_pair(QByteArray("bob"), 3));
}

TEST_F(VideoWindows, DeleteVideoPlayShowsNoVideoInEveryWindowOfTheUser)
{
    zembrica->deliverVideoSetting(gbk("甲").constData(), 2);
    zembrica->deliverVideoSetting(gbk("甲").constData(), 4);
    // Both windows wait for the first picture.
    const auto noVideoShown = [&](const std::vector<int> &windows) {
        // Compares the whole list, so an extra or repeated window fails as well as a missing one.
        return waitFor([&] {
            std::lock_guard<std::mutex> lock(window.mutex);
            return window.noVideo == windows;
        });
    };
    // Both notices of the binding must be in before the list is cleared. One arriving later would
    // mix with those of DeleteVideoPlay, and without the clearing the list would end as 2, 4, 2,
    // 4.
    ASSERT_TRUE(noVideoShown({2, 4}));
    {
        std::lock_guard<std::mutex> lock(window.mutex);
        window.noVideo.clear();
    }
    zembrica->DeleteVideoPlay(gbk("甲").constData());
    EXPECT_FALSE(zembrica->isHasVideo(2));
    EXPECT_FALSE(zembrica->isHasVideo(4));
    EXPECT_TRUE(noVideoShown({2, 4}));
}

TEST_F(VideoWindows, CaptionLineOnlyForBoundWindowsInRange)
{
    zembrica->deliverVideoSetting(gbk("甲").constData(), 1);
    zembrica->ReceiveTextLine(29, true); // out of range: ignored
    zembrica->ReceiveTextLine(0, true);  // nobody bound there
    zembrica->ReceiveTextLine(1, true);
    // Guards the dereference on the next line. The last check shows that a caption for the unbound
    // window 0 does not create a decoder for it.
    ASSERT_NE(zembrica->videoBindings().decoderOf(0x1001), nullptr);
    EXPECT_TRUE(zembrica->videoBindings().decoderOf(0x1001)->textLineOn);
    EXPECT_EQ(zembrica->videoBindings().decoderOf(0x1000), nullptr);
}

TEST_F(VideoWindows, StopUserVideoEndsEveryBinding)
{
    zembrica->deliverVideoSetting(gbk("甲").constData(), 0);
    // The second window is bound through the rotation call, so the stop has to end both kinds of
    // binding for the one name.
    zembrica->OpenTurnVideoPlayer(gbk("甲").constData(), 1, false);
    zembrica->stopUserVideo(gbk("甲").constData());
    EXPECT_FALSE(zembrica->isHasVideo(0));
    EXPECT_FALSE(zembrica->isHasVideo(1));
    for (const std::uint64_t id : {0x1000u, 0x1001u}) {
        const CFFmpgLink *decoder = zembrica->videoBindings().decoderOf(id);
        // Stopping ends the binding but keeps the decoder: it can still be found under its window
        // id, with its drawing and rotation flags off.
        ASSERT_NE(decoder, nullptr);
        EXPECT_FALSE(decoder->drawEnabled);
        EXPECT_FALSE(decoder->rotationBinding);
    }
}

} // namespace

// ---------------------------------------------------------------------------
// The session's media sink: what its channels send, count and show.

namespace {

// Adds a frame sender to the window fixture, which gives the session a connection and keeps a copy
// of each message sent. The sender returns the full size, as for a complete send.
class SessionSink : public VideoWindows
{
protected:
    void SetUp() override
    {
        VideoWindows::SetUp();
        zembrica->setFrameSender([this](const char *data, int size) {
            std::lock_guard<std::mutex> lock(sentMutex);
            sent.emplace_back(data, data + size);
            return size;
        });
    }
    void TearDown() override
    {
        // The sender captures this fixture, so it must be taken out before the fixture goes away.
        zembrica->setFrameSender(nullptr);
        VideoWindows::TearDown();
    }

    std::mutex sentMutex;
    std::vector<std::vector<char>> sent;
};

TEST_F(SessionSink, OwnScreenGoesOutWithTheLoginNameAndIsCounted)
{
    zembrica->setOwnName(QStringLiteral("本人"));
    CFFmpgLink *channel = &zembrica->mediaChannels().screenLink();
    channel->sendScreen = 1;
    // The encoder has to be open before a picture is given to it, and its size must match the 320
    // x 240 picture below.
    ASSERT_EQ(channel->encode_init(320, 240, 5, 2), 1);
    const auto picture = whiteOverBlackBgra(320, 240);
    ASSERT_GT(channel->encode_screen(picture.data()), 0);
    channel->sendScreen = 0;
    std::lock_guard<std::mutex> lock(sentMutex);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(static_cast<std::uint8_t>(sent[0][8]), Wire::Screen);
    // The sender's name lies 8 bytes into the payload, which itself follows the message head of
    // kHeadSize bytes.
    EXPECT_EQ(GbkText::readFieldUnicode(sent[0].data() + Wire::kHeadSize + 8, Wire::kNameSize), QStringLiteral("本人"));
    // Sent bytes are counted with the message head, whereas the receive counters in the tests
    // above take the payload alone.
    EXPECT_EQ(zembrica->statistics().transfer.screenSendBytes.load(), static_cast<std::int64_t>(sent[0].size()));
}

TEST_F(SessionSink, CameraAndMicrophoneCountOnlyWhileConnected)
{
    MediaSink *sink = zembrica->mediaSink();
    // Without the recording sender the session has no connection.
    std::function<int(const char *, int)> sender = zembrica->setFrameSender(nullptr);
    // With no sender the camera and microphone bytes are dropped, but the 7 bytes of the share
    // still count. After the sender is put back the video total is 100, not 200: what was dropped
    // is not made up for later.
    sink->countBytes(MediaSink::Counter::VideoSent, 100);
    sink->countBytes(MediaSink::Counter::AudioSent, 100);
    sink->countBytes(MediaSink::Counter::ShareSent, 7);
    EXPECT_EQ(zembrica->statistics().transfer.videoSendBytes.load(), 0);
    EXPECT_EQ(zembrica->statistics().transfer.audioSendBytes.load(), 0);
    EXPECT_EQ(zembrica->statistics().transfer.screenSendBytes.load(), 7);
    zembrica->setFrameSender(sender);
    sink->countBytes(MediaSink::Counter::VideoSent, 100);
    sink->countBytes(MediaSink::Counter::AudioSent, 24);
    EXPECT_EQ(zembrica->statistics().transfer.videoSendBytes.load(), 100);
    EXPECT_EQ(zembrica->statistics().transfer.audioSendBytes.load(), 24);
}

TEST_F(SessionSink, DrawRunsInsideTheLayoutReadLockAndReturnsTheDrawsResult)
{
    // A display thread's draw holds the layout for reading, so the window
    // cannot move a tile under it; the lock is released when the draw ends.
    MediaSink *sink = zembrica->mediaSink();
    bool heldDuringDraw = false;
    int result = 0;
    // The draw runs on a thread of its own because layoutHeldByThisThread answers for the calling
    // thread, so it has to be asked from inside the draw.
    std::thread display([&] {
        result = sink->drawWithLayoutHeld([&] {
            heldDuringDraw = zembrica->videoBindings().layoutHeldByThisThread();
            return 7;
        });
    });
    // The two results are plain variables written by the other thread. The join makes them valid
    // to read here and ensures that the draw has ended before the lock is checked.
    display.join();
    EXPECT_TRUE(heldDuringDraw);
    EXPECT_EQ(result, 7);
    EXPECT_TRUE(zembrica->videoBindings().layoutFree()) << "released after the draw";
}

TEST_F(SessionSink, SharedPicturesReachTheWindowOnTheGuiThread)
{
    zembrica->meeting().documentPictureWidth = 160;
    zembrica->meeting().documentPictureHeight = 200;
    // Both receiving channels need their decoders before the first frame is delivered. The flag
    // tells the document channel from the screen channel.
    zembrica->prepareShareDecoder(&zembrica->mediaChannels().screenLink(), false);
    zembrica->prepareShareDecoder(&zembrica->mediaChannels().fileLink(), true);
    // Plays another participant, with a sink and encoders apart from the session's. Its name must
    // differ from the own name, or the screen frames would be dropped. The sink is declared before
    // the two channels that point to it and so outlives them.
    FakeMediaSink remote;
    remote.setSenderName(QStringLiteral("甲"));
    CFFmpgLink screen(&remote);
    CFFmpgLink document(&remote);
    screen.sendScreen = 1;
    document.sendDocument = 1;
    ASSERT_EQ(screen.encode_init(320, 240, 5, 2), 1);
    ASSERT_EQ(document.encode_init(320, 240, 3, 2), 1);
    const auto picture = whiteOverBlackBgra(320, 240);
    for (int n = 0; n < 3; ++n) {
        screen.encode_screen(picture.data());
        document.encode_file(picture.data());
    }
    for (const SentMessage &m : remote.messages()) {
        // The captured message starts with the wire head, but DealTCPData takes the bare payload
        // with the type as a separate argument, so the head is cut off.
        std::vector<char> payload(m.raw.begin() + Wire::kHeadSize, m.raw.end());
        zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), m.frame.type);
    }
    EXPECT_TRUE(waitFor([&] { return window.screenPictures.load() > 0; }));
    EXPECT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(window.mutex);
        return !window.documentPicture.isNull();
    }));
    std::lock_guard<std::mutex> lock(window.mutex);
    // The 320 x 240 picture keeps its proportions inside the 160 x 200 label: the width allows a
    // factor of 0.5 and the height about 0.83. The smaller one applies and gives 160 x 120.
    EXPECT_EQ(window.documentPicture.size(), QSize(160, 120)) << "carried by event 1108, scaled to the document label";
    EXPECT_TRUE(window.pictureOnGuiThread);
    EXPECT_GT(window.lastTab.load(), 0);
}

} // namespace
