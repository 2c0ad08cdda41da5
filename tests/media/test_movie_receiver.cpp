// A member's side of the movie stream: what it takes (only a stream it asked
// for, only from that chairman, decoders only of the right kind), its queue
// limits, and what it shows and plays compared with the file itself; sizes
// from the peer (a long sound frame, a picture changing size) and new
// settings arriving while the threads decode.
#include "moviesource.h"
#include "receivemoviedata.h"
#include "waitfor.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;
using namespace moviesource;

namespace {

QString fixture(const char *name)
{
    return QStringLiteral(MOVIE_FIXTURE_DIR "/") + QString::fromLatin1(name);
}

std::uint8_t typeOf(const std::vector<char> &message)
{
    return static_cast<std::uint8_t>(message[8]);
}

bool deliver(CReceiveMovieData &receiver, const std::vector<char> &message)
{
    return receiver.receivePacket(typeOf(message), message.data() + Wire::kHeadSize,
                                  static_cast<int>(message.size()) - Wire::kHeadSize);
}

// Feeds the messages at the pace the receiver's queues take them.
void deliverAll(CReceiveMovieData &receiver, const std::vector<std::vector<char>> &messages)
{
    for (const auto &message : messages) {
        const bool video = typeOf(message) == Wire::MovieVideo;
        waitFor([&] { return video ? receiver.queuedVideo() < 10 : receiver.queuedAudio() < 30; }, 5s);
        deliver(receiver, message);
    }
}

std::array<char, 256> settingsBlock(const std::function<void(MovieSettings &)> &fill)
{
    MovieSettings settings;
    fill(settings);
    return settings.serialize();
}

std::vector<char> packetMessage(std::uint8_t type, const char *sender, int size, std::int32_t sequence, bool key)
{
    CMovieHead head{};
    head.marker = type == Wire::MovieVideo ? 0x04 : 0x03;
    head.kind = 0x4B;
    head.key = key ? 1 : 0;
    head.sequenceOrSize = sequence;
    std::strncpy(head.senderName, sender, sizeof(head.senderName));
    std::vector<std::uint8_t> packet(static_cast<std::size_t>(size), 0x42);
    return MovieWire::buildPacketMessage(type, head, packet.data(), size);
}

} // namespace

TEST(MovieReceiver, TakesOnlyTheStreamItAskedForFromTheChairmanItAnswered)
{
    CReceiveMovieData receiver;
    MovieMessages movie;
    ASSERT_TRUE(readMovieMessages(fixture("av.mp4"), &movie));

    // Settings nobody asked for open nothing.
    EXPECT_FALSE(receiver.applySettings(movie.settings.data(), 256));
    EXPECT_FALSE(receiver.hasVideoDecoder());
    EXPECT_FALSE(deliver(receiver, movie.messages.front()));

    receiver.acceptFrom("chair");
    EXPECT_TRUE(receiver.applySettings(movie.settings.data(), 256));
    EXPECT_TRUE(receiver.hasVideoDecoder());
    EXPECT_TRUE(receiver.hasAudioDecoder());
    EXPECT_EQ(receiver.sampleRate(), 48000);

    // Packets of another sender are refused; the accepted one's are taken.
    EXPECT_FALSE(deliver(receiver, packetMessage(Wire::MovieVideo, "intruder", 10, 1, true)));
    EXPECT_FALSE(deliver(receiver, packetMessage(Wire::MovieAudio, "chairman", 10, 10, false)));
    EXPECT_TRUE(deliver(receiver, packetMessage(Wire::MovieAudio, "chair", 10, 10, false)));
    // A payload shorter than its head is nothing.
    EXPECT_FALSE(receiver.receivePacket(Wire::MovieVideo, "chair", 5));

    // The received movie closed: nothing more is taken.
    receiver.acceptNothing();
    EXPECT_FALSE(deliver(receiver, packetMessage(Wire::MovieVideo, "chair", 10, 2, true)));
    EXPECT_FALSE(receiver.applySettings(movie.settings.data(), 256));
}

TEST(MovieReceiver, DecodersAreOpenedOnlyForACodecOfTheirOwnKind)
{
    CReceiveMovieData receiver;
    receiver.acceptFrom("chair");
    const auto swapped = settingsBlock([](MovieSettings &s) {
        s.videoCodecId = AV_CODEC_ID_AAC;
        s.audioCodecId = AV_CODEC_ID_H264;
        s.audioSampleRate = 48000;
        s.audioChannels = 2;
    });
    EXPECT_TRUE(receiver.applySettings(swapped.data(), 256));
    EXPECT_FALSE(receiver.hasVideoDecoder());
    EXPECT_FALSE(receiver.hasAudioDecoder());

    const auto impossible = settingsBlock([](MovieSettings &s) {
        s.audioCodecId = AV_CODEC_ID_PCM_S16LE;
        s.audioSampleRate = -44100;
        s.audioChannels = 1000;
    });
    EXPECT_TRUE(receiver.applySettings(impossible.data(), 256));
    EXPECT_FALSE(receiver.hasAudioDecoder());
}

TEST(MovieReceiver, TheChannelLayoutIsWidenedAsAnUnsignedMask)
{
    CReceiveMovieData receiver;
    // Front left and wide left: bit 31 set.
    receiver.decode_init_audio(AV_CODEC_ID_PCM_S16LE, 0, 48000, 2, nullptr, 0, 0, 0x80000001u);
    EXPECT_EQ(receiver.audioLayoutMask(), 0x80000001ULL);
}

TEST(MovieReceiver, FullQueuesDropTheNewestAndOversizedPacketsAreDropped)
{
    CReceiveMovieData receiver;
    receiver.acceptFrom("chair");
    // No decoders: the threads do not run, the queues only fill.
    for (int i = 1; i <= 15; ++i)
        deliver(receiver, packetMessage(Wire::MovieVideo, "chair", 100, i, i == 1));
    EXPECT_EQ(receiver.queuedVideo(), 11);
    for (int i = 1; i <= 40; ++i)
        deliver(receiver, packetMessage(Wire::MovieAudio, "chair", 100, 100, false));
    EXPECT_EQ(receiver.queuedAudio(), 31);

    CReceiveMovieData empty;
    empty.Receive_video("x", 500001, 1, 1);
    empty.Receive_video("x", -1, 1, 1);
    empty.Receive_audio("x", 50001, 50001, 0);
    EXPECT_EQ(empty.queuedVideo(), 0);
    EXPECT_EQ(empty.queuedAudio(), 0);
}

TEST(MovieReceiver, PicturesAndSoundMatchTheFileDecodedAlone)
{
    const QString file = fixture("av.mp4");
    MovieMessages movie;
    ASSERT_TRUE(readMovieMessages(file, &movie));
    const std::vector<std::uint64_t> pictures = referencePictures(file);
    const std::vector<std::uint64_t> sound = referenceSound(file);
    ASSERT_EQ(static_cast<int>(pictures.size()), movie.videoPackets);

    std::mutex mutex;
    std::vector<std::uint64_t> shown;
    std::vector<std::uint64_t> played;
    std::set<std::pair<int, int>> sizes;
    // After what its threads report into: it stops them before that goes.
    CReceiveMovieData receiver;
    receiver.pictureObserver = [&](const AVFrame *frame) {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(pictureDigest(frame));
    };
    receiver.soundObserver = [&](const std::int16_t *samples, int frames) {
        std::lock_guard<std::mutex> lock(mutex);
        played.push_back(samplesDigest(samples, frames * 2));
    };
    receiver.acceptFrom("chair");
    ASSERT_TRUE(receiver.applySettings(movie.settings.data(), 256));
    deliverAll(receiver, movie.messages);

    // The audio thread keeps ten packets back; the decoder holds its last
    // pictures until more come, so all but those few are compared.
    const int expectedSound = movie.audioPackets - CReceiveMovieData::kAudioBacklog;
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return static_cast<int>(played.size()) >= expectedSound
                   && shown.size() + 4 >= pictures.size() && receiver.queuedVideo() == 0;
        },
        10s));
    std::lock_guard<std::mutex> lock(mutex);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front(), pictures.front());
    EXPECT_TRUE(std::equal(shown.begin(), shown.end(), pictures.begin())) << "every picture as the file's";
    EXPECT_EQ(static_cast<int>(played.size()), expectedSound);
    // The file's first packet tells its decoder to skip the encoder's
    // priming samples; that note does not travel, so the first stretch
    // differs by those samples. Every later one is the file's.
    EXPECT_TRUE(std::equal(played.begin() + 1, played.end(), sound.begin() + 1))
        << "every stretch of sound as the file's";
}

TEST(MovieReceiver, APictureThatChangesSizeMidStreamIsShownAtItsNewSize)
{
    // Two movies in Annex-B form, one after the other on one decoder.
    MovieMessages small, large;
    ASSERT_TRUE(readMovieMessages(fixture("video_only.mp4"), &small, "chair", true));
    ASSERT_TRUE(readMovieMessages(fixture("rate_6m.mp4"), &large, "chair", true));
    std::vector<std::vector<char>> stream;
    std::int32_t sequence = 0;
    for (auto *movie : {&small, &large}) {
        for (auto message : movie->messages) {
            if (typeOf(message) != Wire::MovieVideo)
                continue;
            const std::int32_t next = ++sequence;
            std::memcpy(message.data() + Wire::kHeadSize + 4, &next, 4);
            stream.push_back(std::move(message));
        }
    }
    std::mutex mutex;
    std::set<std::pair<int, int>> sizes;
    std::atomic<int> count{0};
    CReceiveMovieData receiver;
    receiver.pictureObserver = [&](const AVFrame *frame) {
        std::lock_guard<std::mutex> lock(mutex);
        sizes.insert({frame->width, frame->height});
        ++count;
    };
    receiver.acceptFrom("chair");
    ASSERT_TRUE(receiver.applySettings(small.settings.data(), 256));
    deliverAll(receiver, stream);
    EXPECT_TRUE(waitFor([&] { return count.load() >= small.videoPackets + large.videoPackets - 8; }, 10s));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(sizes, (std::set<std::pair<int, int>>{{320, 240}, {640, 480}}));
}

TEST(MovieReceiver, AfterASequenceGapNothingIsShownUntilAKeyFrame)
{
    MovieMessages movie;
    ASSERT_TRUE(readMovieMessages(fixture("video_only.mp4"), &movie));
    std::vector<std::vector<char>> video;
    for (const auto &message : movie.messages)
        video.push_back(message);
    std::atomic<int> shown{0};
    CReceiveMovieData receiver;
    receiver.pictureObserver = [&](const AVFrame *) { ++shown; };
    receiver.acceptFrom("chair");
    ASSERT_TRUE(receiver.applySettings(movie.settings.data(), 256));
    // Packets 1 to 10, then 12 to 20: the eleventh is lost.
    deliverAll(receiver, {video.begin(), video.begin() + 10});
    ASSERT_TRUE(waitFor([&] { return receiver.videoPacketsHandled() == 10; }, 5s));
    const int beforeGap = shown;
    EXPECT_GT(beforeGap, 0);
    deliverAll(receiver, {video.begin() + 11, video.begin() + 20});
    ASSERT_TRUE(waitFor([&] { return receiver.videoPacketsHandled() == 19; }, 5s));
    EXPECT_EQ(shown, beforeGap);
    // The first packet again, as a later key frame: pictures resume.
    std::vector<char> key = video.front();
    const std::int32_t sequence = 21;
    std::memcpy(key.data() + Wire::kHeadSize + 4, &sequence, 4);
    deliverAll(receiver, {key, video[1], video[2], video[3], video[4]});
    EXPECT_TRUE(waitFor([&] { return shown > beforeGap; }, 5s));
}

TEST(MovieReceiver, ALongSoundFrameIsConvertedWholeInStretchesThatFitTheBuffer)
{
    std::mutex mutex;
    std::vector<int> stretches;
    CReceiveMovieData receiver;
    receiver.soundObserver = [&](const std::int16_t *, int frames) {
        std::lock_guard<std::mutex> lock(mutex);
        stretches.push_back(frames);
    };
    receiver.acceptFrom("chair");
    const auto pcm = settingsBlock([](MovieSettings &s) {
        s.audioCodecId = AV_CODEC_ID_PCM_S16LE;
        s.audioSampleRate = 48000;
        s.audioChannels = 1;
        s.audioChannelLayout = AV_CH_LAYOUT_MONO;
    });
    ASSERT_TRUE(receiver.applySettings(pcm.data(), 256));
    // 50000 bytes of mono samples: 25000 stereo frames, 100000 bytes converted.
    for (int i = 0; i < 12; ++i)
        deliver(receiver, packetMessage(Wire::MovieAudio, "chair", 50000, 50000, false));
    ASSERT_TRUE(waitFor(
        [&] {
            std::lock_guard<std::mutex> lock(mutex);
            int total = 0;
            for (int frames : stretches)
                total += frames;
            return total >= 2 * 25000;
        },
        5s));
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_LE(*std::max_element(stretches.begin(), stretches.end()), CReceiveMovieData::kConversionBytes / 4);
}

TEST(MovieReceiver, NewSettingsWhileTheThreadsDecodeNeverPullADecoderFromUnderThem)
{
    MovieMessages first, second;
    ASSERT_TRUE(readMovieMessages(fixture("av.mp4"), &first));
    ASSERT_TRUE(readMovieMessages(fixture("video_only.mp4"), &second));
    std::atomic<int> shown{0};
    CReceiveMovieData receiver;
    receiver.pictureObserver = [&](const AVFrame *) { ++shown; };
    receiver.acceptFrom("chair");
    ASSERT_TRUE(receiver.applySettings(first.settings.data(), 256));
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        while (feeding) {
            for (const auto &message : first.messages) {
                if (!feeding)
                    break;
                deliver(receiver, message);
            }
        }
    });
    // The receive thread's side: settings of two different movies in turn.
    for (int i = 0; i < 60; ++i) {
        const auto &block = i % 2 ? second.settings : first.settings;
        ASSERT_TRUE(receiver.applySettings(block.data(), 256));
    }
    feeding = false;
    feeder.join();
    receiver.stop();
    SUCCEED();
}
