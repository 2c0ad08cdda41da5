// The connection's send queue when the network stalls: voice goes before
// the pictures waiting, pictures over their bound or their age are dropped
// and then up to their stream's next key frame, audio keeps its newest
// frames, control messages are kept up to their bound.
#include "sendqueue.h"

#include "wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A framed media message: the head's key byte and sequence number, then
// filler up to the frame's size.
std::vector<char> media(std::uint8_t type, int size, bool key = false, std::int32_t sequence = 1)
{
    // The size counts the whole frame, so it must be at least Wire::kHeadSize + 8 to leave room
    // for the key byte and the four sequence bytes; with less, the writes below would run past the
    // payload.
    std::vector<char> payload(static_cast<std::size_t>(size - Wire::kHeadSize), 0);
    payload[3] = key ? 1 : 0;
    std::memcpy(payload.data() + 4, &sequence, sizeof(sequence));
    return Wire::buildFrame(type, payload.data(), payload.size());
}

// The fill also stands in the first payload byte, where drain() reads it back, so messages with
// different fills can be told apart.
std::vector<char> control(int size, char fill = 'c')
{
    const std::vector<char> payload(static_cast<std::size_t>(size - Wire::kHeadSize), fill);
    return Wire::buildFrame(Wire::Chat, payload.data(), payload.size());
}

// The type and the first payload byte after the head of every queued
// frame, oldest first.
std::vector<std::string> drain(SendQueue &queue)
{
    // Popping empties the queue, so byte and frame counts have to be checked before this is
    // called. The casts keep bytes above 127 from printing as negative numbers where char is
    // signed.
    std::vector<std::string> order;
    while (!queue.empty()) {
        const std::vector<char> frame = queue.pop();
        order.push_back(std::to_string(static_cast<unsigned char>(frame[8])) + ":"
                        + std::to_string(static_cast<unsigned char>(frame[Wire::kHeadSize])));
    }
    return order;
}

// Small bounds that one or two more frames can cross. The two byte bounds are compared with whole
// frame sizes, head included, while audio is counted in frames.
SendQueue::Limits limits()
{
    SendQueue::Limits limits;
    limits.videoBytes = 1000;
    limits.audioFrames = 3;
    limits.controlBytes = 100;
    return limits;
}

using Result = SendQueue::Result;

// A fixed start instead of the real clock: the queue is handed the time with each call that needs
// it, so ages are exact to the millisecond and no test has to sleep.
const SendQueue::Clock::time_point t0{};

using std::chrono::milliseconds;

TEST(SendQueue, PictureOverItsBoundIsDroppedThenItsStreamWaitsForAKeyFrame)
{
    SendQueue queue(limits());
    EXPECT_EQ(queue.push(media(Wire::Video, 600, true, 1), t0), Result::Queued);
    // 600 + 600 = 1200 bytes is over the bound of 1000; the new frame is refused and the queued
    // one stays.
    EXPECT_EQ(queue.push(media(Wire::Video, 600, false, 2), t0), Result::VideoDropped);
    EXPECT_TRUE(queue.takeKeyFrameRequest(Wire::Video));
    EXPECT_FALSE(queue.takeKeyFrameRequest(Wire::Video)) << "asked once per drop";
    EXPECT_FALSE(queue.takeKeyFrameRequest(Wire::Screen)) << "other streams lost nothing";

    queue.pop(); // the network takes the queued one
    // Nothing is queued now, so the bound cannot be what refuses these 100 bytes: the stream still
    // waits because frame 2 was lost.
    EXPECT_EQ(queue.push(media(Wire::Video, 100, false, 3), t0), Result::VideoDropped)
        << "a receiver could not decode it after the gap";
    EXPECT_FALSE(queue.takeKeyFrameRequest(Wire::Video)) << "the key frame was asked for already";
    EXPECT_EQ(queue.push(media(Wire::Screen, 100, false, 7), t0), Result::Queued) << "the screen has no gap";
    EXPECT_EQ(queue.push(media(Wire::Video, 300, true, 4), t0), Result::Queued);
    EXPECT_EQ(queue.push(media(Wire::Video, 100, false, 5), t0), Result::Queued);
    // 100 bytes of the screen plus 300 and 100 of the video: the count covers both streams, and
    // refused frames add nothing to it.
    EXPECT_EQ(queue.videoBytes(), 500u);
}

TEST(SendQueue, DroppedKeyFrameIsAskedForAgain)
{
    SendQueue queue(limits());
    ASSERT_EQ(queue.push(media(Wire::Document, 900, true), t0), Result::Queued);
    ASSERT_EQ(queue.push(media(Wire::Document, 200, false, 2), t0), Result::VideoDropped);
    // Taking the request clears it, so the one found after the next push can only come from the
    // dropped key frame. Without that second request the stream would go on waiting for a key
    // frame that was already lost.
    ASSERT_TRUE(queue.takeKeyFrameRequest(Wire::Document));
    // The encoder's key frame comes while the network still holds the queue.
    EXPECT_EQ(queue.push(media(Wire::Document, 200, true, 3), t0), Result::VideoDropped);
    EXPECT_TRUE(queue.takeKeyFrameRequest(Wire::Document));
}

TEST(SendQueue, PictureWithoutSequenceNumberIsOnlyBounded)
{
    // The test video's frames: never a key frame, sequence 0.
    SendQueue queue(limits());
    ASSERT_EQ(queue.push(media(Wire::Video, 900, false, 0), t0), Result::Queued);
    ASSERT_EQ(queue.push(media(Wire::Video, 900, false, 0), t0), Result::VideoDropped);
    queue.pop();
    // Sequence 0 leaves no gap behind. If the drop had made this stream wait for a key frame, it
    // would stay blocked for good, as none ever comes.
    EXPECT_EQ(queue.push(media(Wire::Video, 900, false, 0), t0), Result::Queued);
}

TEST(SendQueue, AudioKeepsItsNewestFramesInTheirPlace)
{
    SendQueue queue(limits());
    std::vector<char> frame = media(Wire::Audio, 30);
    for (char n = 1; n <= 5; ++n) {
        frame[Wire::kHeadSize] = n;
        // A full audio queue still answers Queued, because the oldest frame makes room for the new
        // one: frame 4 pushes out 1, and frame 5 pushes out 2.
        EXPECT_EQ(queue.push(frame, t0), Result::Queued);
        if (n == 2) {
            // Queued between frames 2 and 3, so it comes out first once 1 and 2 are gone, and the
            // later voice must not overtake it.
            ASSERT_EQ(queue.push(control(20, 9), t0), Result::Queued);
        }
    }
    EXPECT_EQ(queue.audioFrames(), 3u);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"25:9", "13:3", "13:4", "13:5"}));
}

TEST(SendQueue, ControlMessagesAreKeptUpToTheirBound)
{
    SendQueue queue(limits());
    EXPECT_EQ(queue.push(control(60), t0), Result::Queued);
    // 60 + 60 = 120 bytes is over the bound of 100. The refused message is not queued, which the
    // unchanged count of 60 shows.
    EXPECT_EQ(queue.push(control(60), t0), Result::ControlOverflow);
    EXPECT_EQ(queue.controlBytes(), 60u);
    queue.pop();
    // 500 bytes is over the bound by itself, but no control message is waiting; otherwise a
    // message larger than the bound could never be sent.
    EXPECT_EQ(queue.push(control(500), t0), Result::Queued) << "one message always fits";
}

TEST(SendQueue, ClosingDropsThePicturesAndKeepsWhatWasSaidInOrder)
{
    SendQueue queue(limits());
    queue.push(control(20, 1), t0);
    queue.push(media(Wire::Screen, 200, true), t0);
    queue.push(media(Wire::Audio, 30), t0);
    queue.push(media(Wire::MovieVideo, 200, true), t0);
    queue.push(control(20, 2), t0);
    // Key frames go as well, from both picture streams; the voice stays between the two control
    // messages.
    queue.dropVideo();
    EXPECT_EQ(queue.videoBytes(), 0u);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"25:1", "13:0", "25:2"}));
}

TEST(SendQueue, VoiceGoesBeforeThePicturesWaitingButNeverBeforeWhatWasSaid)
{
    SendQueue queue(limits());
    std::vector<char> voice = media(Wire::Audio, 30);
    queue.push(media(Wire::Video, 100, true, 1), t0);
    queue.push(control(20, 9), t0);
    queue.push(media(Wire::Screen, 100, true, 1), t0);
    voice[Wire::kHeadSize] = 1;
    // Passes the screen picture but stops behind the control message, and so also behind the video
    // frame queued before that message.
    queue.push(voice, t0);
    queue.push(media(Wire::Video, 100, false, 2), t0);
    voice[Wire::kHeadSize] = 2;
    // Passes the second video frame and the screen picture, then stops behind voice 1, so voice
    // keeps its own order.
    queue.push(voice, t0);
    EXPECT_FALSE(queue.nextIsPrompt()) << "a picture first";
    queue.pop();
    EXPECT_TRUE(queue.nextIsPrompt()) << "a short control message";
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"25:9", "13:1", "13:2", "32:0", "12:0"}));
}

TEST(SendQueue, PictureOlderThanASecondIsDroppedWithItsStreamUpToTheNextKeyFrame)
{
    SendQueue queue(limits());
    queue.push(media(Wire::Video, 100, true, 1), t0);
    queue.push(media(Wire::Video, 100, false, 2), t0 + milliseconds(300));
    queue.push(media(Wire::Screen, 100, true, 1), t0 + milliseconds(500));
    queue.push(media(Wire::Video, 100, false, 3), t0 + milliseconds(900));
    queue.push(media(Wire::Video, 100, true, 4), t0 + milliseconds(950));
    queue.push(media(Wire::Video, 100, false, 5), t0 + milliseconds(980));

    // Frame 1 is exactly 1000 ms old here; only an age above that counts as stale, as one
    // millisecond later shows.
    EXPECT_TRUE(queue.dropStaleVideo(t0 + milliseconds(1000)).empty()) << "a second old is not too old";
    // Frame 1 is too old; 2 and 3 could not be decoded without it; the
    // fresh key frame 4 restarts the stream, so no new one is asked for.
    EXPECT_EQ(queue.dropStaleVideo(t0 + milliseconds(1001)), (std::vector<std::uint8_t>{12, 12, 12}));
    EXPECT_FALSE(queue.takeKeyFrameRequest(Wire::Video));
    // The screen picture, 501 ms old, and video frames 4 and 5 are left, 100 bytes each.
    EXPECT_EQ(queue.videoBytes(), 300u);
    EXPECT_EQ(drain(queue), (std::vector<std::string>{"32:0", "12:0", "12:0"}));
}

TEST(SendQueue, StalePictureWithoutAKeyFrameQueuedAsksForOne)
{
    SendQueue queue(limits());
    queue.push(media(Wire::Document, 100, true, 1), t0);
    queue.push(media(Wire::Document, 100, false, 2), t0 + milliseconds(800));
    queue.push(media(Wire::Video, 100, false, 0), t0); // the test video: no sequence, no gap
    queue.push(media(Wire::Video, 100, false, 0), t0 + milliseconds(800));
    // Document frame 1 and the first video frame are 1500 ms old. Document frame 2 is only 700 ms
    // old but depends on frame 1; the second video frame, just as old, stays because its stream
    // has no gap.
    EXPECT_EQ(queue.dropStaleVideo(t0 + milliseconds(1500)), (std::vector<std::uint8_t>{38, 38, 12}));
    EXPECT_TRUE(queue.takeKeyFrameRequest(Wire::Document));
    EXPECT_FALSE(queue.takeKeyFrameRequest(Wire::Video));
    // Room is not the matter, with only 100 picture bytes queued: the stale drop leaves the stream
    // waiting just as a drop over the bound does, until key frame 4 ends it.
    EXPECT_EQ(queue.push(media(Wire::Document, 100, false, 3), t0 + milliseconds(1500)), Result::VideoDropped);
    EXPECT_EQ(queue.push(media(Wire::Document, 100, true, 4), t0 + milliseconds(1500)), Result::Queued);
    EXPECT_EQ(queue.push(media(Wire::Video, 100, false, 0), t0 + milliseconds(1500)), Result::Queued);
}

} // namespace
