// The room's audio on the session side: incoming audio messages (type 13),
// the microphone's frames leaving through channel 0, and the mixing thread's
// life with the echo canceller and the caption client.
#include "SpeechRecognizerWrapper.h"
#include "apppaths.h"
#include "audiobuffer.h"
#include "countingaudiodevices.h"
#include "audioinput.h"
#include "audiooutput.h"
#include "ffmpeglink.h"
#include "opusencoder.h"
#include "pcmconverter.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Incoming audio messages (type 13) through the dispatcher.

class IncomingAudio : public ::testing::Test
{
protected:
    // The own id 10 differs from sender 4 of the accepted messages, because a message carrying the
    // own id is not queued.
    void SetUp() override
    {
        zembrica->roomState().ownUserId = 10;
        zembrica->streamSettings().receiveAudio = 1;
        encoder.init();
    }
    // Encodes one sine frame and wraps it as a complete message from userId. The head is cut off
    // again because DealTCPData takes the payload alone, with the message type as a separate
    // argument. What is left is 12 bytes followed by the Opus packet.
    std::vector<char> payloadFrom(int userId)
    {
        std::vector<std::int16_t> tone(AudioFormat::kFrameSamples);
        for (int i = 0; i < AudioFormat::kFrameSamples; ++i)
            tone[i] = static_cast<std::int16_t>(6000 * std::sin(i * 0.2));
        unsigned char scratch[COpusEncoder::kMaxPacketBytes];
        const int n = encoder.encode(tone.data(), scratch);
        std::vector<char> message = COpusEncoder::buildMessage(scratch, n, userId);
        return std::vector<char>(message.begin() + Wire::kHeadSize, message.end());
    }
    // Tells a missing ring (-1) from an existing but empty one (0), so a test can check whether a
    // message got as far as creating the sender's ring.
    int queuedFor(int userId)
    {
        CAudioBuffer *ring = zembrica->audioRoom().speakerRings().find(userId);
        return ring ? ring->queuedBytes() : -1;
    }
    COpusEncoder encoder;
};

TEST_F(IncomingAudio, FirstPacketCreatesTheRingAndQueuesOneFrame)
{
    std::vector<char> payload = payloadFrom(4);
    zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), Wire::Audio);
    EXPECT_EQ(queuedFor(4), AudioFormat::kFrameBytes);
}

// One message that must leave nothing queued. Each row breaks a single condition of the accepted
// case: the sender, the receive switch or the length.
struct IgnoredCase {
    const char *name;
    int senderId;
    int receiveAudio;
    int truncateTo; // -1 keeps the whole payload
};

// IncomingAudio already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class IgnoredAudio : public IncomingAudio, public ::testing::WithParamInterface<IgnoredCase> {};

TEST_P(IgnoredAudio, NothingIsQueued)
{
    const IgnoredCase &c = GetParam();
    // Runs after SetUp, so it replaces the 1 set there.
    zembrica->streamSettings().receiveAudio = c.receiveAudio;
    std::vector<char> payload = payloadFrom(c.senderId);
    if (c.truncateTo >= 0)
        payload.resize(static_cast<std::size_t>(c.truncateTo));
    zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), Wire::Audio);
    // Accepts -1 as well as 0: whether an ignored message creates the ring is left open here.
    EXPECT_LE(queuedFor(c.senderId), 0);
}

INSTANTIATE_TEST_SUITE_P(Dispatcher, IgnoredAudio,
                         ::testing::Values(IgnoredCase{"OwnVoiceComingBack", 10, 1, -1},
                                           IgnoredCase{"ReceiveAudioOff", 4, 0, -1},
                                           IgnoredCase{"ShorterThanTheHead", 4, 1, 11},
                                           IgnoredCase{"HeadWithoutPacket", 4, 1, 12}),
                         [](const ::testing::TestParamInfo<IgnoredCase> &info) { return std::string(info.param.name); });

TEST_F(IncomingAudio, UndecodablePacketQueuesNothing)
{
    std::vector<char> payload = payloadFrom(4);
    // 12 bytes in front of the packet and 3 bytes of packet. With 0xFF as its first byte, Opus
    // reads 20 ms frames with the count in the next byte; 0xFF there means 63 frames, or 1260 ms,
    // beyond the 120 ms a packet may hold, so decoding must fail.
    payload.resize(15);
    std::memset(payload.data() + 12, 0xFF, 3);
    zembrica->DealTCPData(payload.data(), static_cast<int>(payload.size()), Wire::Audio);
    // Exactly 0, not -1: the ring is made for the sender before the packet turns out to be
    // undecodable.
    EXPECT_EQ(queuedFor(4), 0);
}

// Channel 0's microphone sender, fed by the real microphone path.
class MicrophoneSender : public ::testing::Test
{
protected:
    void SetUp() override
    {
        zembrica->streamSettings().sendAudio = 1;
        zembrica->audioRoom().echoCancellers().isAEC = 0;
        zembrica->roomState().ownUserId = 7;
        link = &zembrica->mediaChannels().videoLink();
        ASSERT_NE(link, nullptr);
        ASSERT_TRUE(link->hasOpusEncoder());
        zembrica->setFrameSender([this](const char *data, int size) {
            // Called on the microphone's audio thread; read after it is idle.
            messages.emplace_back(data, data + size);
            return size;
        });
        info.start();
    }
    // The microphone is stopped before the sender is withdrawn, since the sender's lambda writes
    // into this fixture. The order also matters for destruction: messages is declared after info
    // and so is destroyed before it.
    void TearDown() override
    {
        info.stop();
        zembrica->setFrameSender(nullptr);
        link->sendAudio = 0;
    }
    // Writes one whole frame, which the chain can complete without a remainder, and waits for the
    // audio thread to finish it. That wait lets the tests read messages without a lock.
    void speakOneFrame()
    {
        std::vector<std::int16_t> tone(AudioFormat::kFrameSamples);
        for (int i = 0; i < AudioFormat::kFrameSamples; ++i)
            tone[i] = static_cast<std::int16_t>(5000 * std::sin(i * 0.3));
        info.write(reinterpret_cast<const char *>(tone.data()), AudioFormat::kFrameBytes);
        ASSERT_TRUE(info.waitUntilProcessed(std::chrono::seconds(5)));
    }
    // Borrowed from the session's media channels, not owned. Its sendAudio is the gate the tests
    // open and close; the stream setting of the same name stays 1 in both.
    CFFmpgLink *link = nullptr;
    AudioInfo info{zembrica->audioSession(), PcmConverter::conferenceFormat(), nullptr};
    std::vector<std::vector<char>> messages;
};

TEST_F(MicrophoneSender, FrameLeavesAsOneAudioMessageWithTheOwnId)
{
    link->sendAudio = 1;
    speakOneFrame();
    ASSERT_EQ(messages.size(), 1u);
    const std::vector<char> &m = messages[0];
    // More than 21 bytes means at least one byte of packet, and it covers the fixed offsets read
    // below.
    ASSERT_GT(m.size(), 21u);
    std::int32_t total, userId;
    std::memcpy(&total, m.data() + 4, 4);
    // Offset 13 is not aligned for a 32-bit integer, hence memcpy. It is the sender id inside the
    // payload, while the total at offset 4 counts the whole message, head included.
    std::memcpy(&userId, m.data() + 13, 4);
    EXPECT_EQ(total, static_cast<std::int32_t>(m.size()));
    EXPECT_EQ(static_cast<std::uint8_t>(m[8]), Wire::Audio);
    EXPECT_EQ(userId, 7);
    // The packet decodes back into a whole frame.
    CAudioBuffer ring(6);
    std::int16_t pcm[AudioFormat::kFrameSamples];
    EXPECT_EQ(ring.Decode(reinterpret_cast<const unsigned char *>(m.data() + 21), static_cast<int>(m.size()) - 21, pcm),
              AudioFormat::kFrameSamples);
}

TEST_F(MicrophoneSender, ClosedGateSendsNothingButKeepsTheOwnVoice)
{
    link->sendAudio = 0;
    speakOneFrame();
    EXPECT_TRUE(messages.empty());
    CAudioBuffer *ring = zembrica->audioRoom().speakerRings().find(7);
    ASSERT_NE(ring, nullptr);
    // Exactly one frame, as this test starts no mixing thread that would take it out. The own
    // voice is stored whether or not it is sent, because captions and recorders mix it in.
    EXPECT_EQ(ring->queuedBytes(), AudioFormat::kFrameBytes);
}

// ---------------------------------------------------------------------------
// The mixing thread's life.

TEST(MixingThread, EndsWithinAPeriodAndThenTheCancellersAreReleased)
{
    zembrica->audioRoom().echoCancellers().aecModel = 0;
    zembrica->audioRoom().echoCancellers().isAEC = 1;
    zembrica->audioRoom().echoCancellers().make();
    zembrica->InitPlayer();
    // The counter need not start at zero, so progress is measured from here.
    const auto start = zembrica->statistics().audioPeriods.load();
    ASSERT_TRUE(waitFor([&] { return zembrica->statistics().audioPeriods >= start + 3; }));
    zembrica->CloseSocket();
    EXPECT_FALSE(zembrica->audioRoom().echoCancellers().hasCanceller());
    const auto after = zembrica->statistics().audioPeriods.load();
    // A period is 960 samples at 16 kHz, or 60 ms, so a thread still running would count about
    // three more within 200 ms. The reference count is read after CloseSocket has returned, which
    // leaves no room for a period finishing late.
    EXPECT_FALSE(waitFor([&] { return zembrica->statistics().audioPeriods > after; }, std::chrono::milliseconds(200)));
}

TEST(MixingThread, CancellersReplacedWhileItRunsWithoutWaitingForIt)
{
    // The meeting window clears the cancellers before it makes its own; the
    // mixing thread may already run and must neither block that nor use a
    // freed canceller.
    zembrica->audioRoom().echoCancellers().aecModel = 0;
    zembrica->audioRoom().echoCancellers().isAEC = 1;
    zembrica->audioRoom().echoCancellers().make();
    zembrica->InitPlayer();
    const auto start = zembrica->statistics().audioPeriods.load();
    ASSERT_TRUE(waitFor([&] { return zembrica->statistics().audioPeriods >= start + 2; }));
    // Between release and make the running thread may mix a period with no canceller at all, and
    // repeating the swap gives it several chances to meet one in progress. The last make leaves a
    // canceller in place for CloseSocket to release.
    for (int i = 0; i < 5; ++i) {
        zembrica->releaseEchoCancellers();
        EXPECT_FALSE(zembrica->audioRoom().echoCancellers().hasCanceller());
        zembrica->audioRoom().echoCancellers().make();
    }
    // Read after the last swap, so two further periods show that the thread outlived all five.
    const auto later = zembrica->statistics().audioPeriods.load();
    EXPECT_TRUE(waitFor([&] { return zembrica->statistics().audioPeriods >= later + 2; }));
    zembrica->CloseSocket();
    EXPECT_FALSE(zembrica->audioRoom().echoCancellers().hasCanceller());
}

TEST(MixingThread, FeedsTheCaptionClientUntilItIsWithdrawn)
{
    AppPaths::setApplicationFolder(QStringLiteral(FAKE_TARVELIN_FULL_DIR));
    SpeechRecognizerWrapper wrapper;
    ASSERT_TRUE(wrapper.Initialize());
    // Captions become active some time after Initialize returns, so the client is handed over once
    // they are.
    ASSERT_TRUE(waitFor([&] { return wrapper.isCaptionsActive(); }));
    zembrica->roomState().ownUserId = 1;
    zembrica->audioRoom().setCaptionClient(&wrapper);
    zembrica->InitPlayer();
    // Nobody speaks in this test; the blocks are silence, which the mixer passes on every period
    // as well.
    EXPECT_TRUE(waitFor([&] { return wrapper.queuedBlocks() >= 3; }));
    // The room holds a plain pointer to a local object, so it must be withdrawn before wrapper
    // goes out of scope. Once this returns no block may follow, not even from a period already
    // under way, or the count taken next would be exceeded.
    zembrica->audioRoom().setCaptionClient(nullptr);
    const int queued = wrapper.queuedBlocks();
    const auto periods = zembrica->statistics().audioPeriods.load();
    ASSERT_TRUE(waitFor([&] { return zembrica->statistics().audioPeriods >= periods + 3; }));
    EXPECT_EQ(wrapper.queuedBlocks(), queued);
    zembrica->CloseSocket();
}


// ---------------------------------------------------------------------------
// The audio devices the session owns.

class SessionDevices : public ::testing::Test
{
protected:
    // The room takes ownership of the devices, while the shared log stays with the fixture and can
    // be read after they are closed.
    void SetUp() override { zembrica->audioRoom().setAudioDevices(std::make_unique<CountingAudioDevices>(log)); }
    std::shared_ptr<CountingAudioDevices::Log> log = std::make_shared<CountingAudioDevices::Log>();
};

TEST_F(SessionDevices, WhatIsOpenedIsClosedAgain)
{
    EXPECT_TRUE(zembrica->audioRoom().openAudioDevices());
    EXPECT_EQ(log->openInputs, 1);
    // The speech and monitor outputs; the movie output is opened separately.
    EXPECT_EQ(log->openOutputs, 2);
    // Opening again replaces the devices rather than leaving the old ones open.
    EXPECT_TRUE(zembrica->audioRoom().openAudioDevices());
    // The log counts what is open now, not how often something was opened: devices left open by
    // the first call would show as 2 inputs and 4 outputs.
    EXPECT_EQ(log->openInputs, 1);
    EXPECT_EQ(log->openOutputs, 2);
    zembrica->audioRoom().closeAudioDevices();
    EXPECT_EQ(log->openInputs, 0);
    EXPECT_EQ(log->openOutputs, 0);
    EXPECT_EQ(zembrica->audioRoom().microphone(), nullptr);
}

TEST_F(SessionDevices, SpeechOutputClosedWhileTheMixingThreadPlays)
{
    zembrica->audioRoom().openAudioDevices();
    zembrica->InitPlayer();
    // Makes sure the mix is really reaching the device, so that the close below falls into running
    // playback.
    ASSERT_TRUE(waitFor([this] { return log->framesPlayed >= 3; }));
    zembrica->audioRoom().closeAudioDevices();
    EXPECT_EQ(log->openOutputs, 0);
    // Played by the audio thread, not by the mixing thread that mixed it.
    EXPECT_EQ(log->writesOffOpeningThread, 0);
    // The thread plays on into nothing, and never into the closed output.
    const auto periods = zembrica->statistics().audioPeriods.load();
    ASSERT_TRUE(waitFor([periods] { return zembrica->statistics().audioPeriods >= periods + 3; }));
    EXPECT_EQ(log->writesAfterClose, 0);
    zembrica->CloseSocket();
}

TEST_F(SessionDevices, MovieSoundIsPlayedByTheAudioThread)
{
    zembrica->openMovieOutput(44100);
    ASSERT_NE(zembrica->audioRoom().output(2), nullptr);
    // The movie's audio thread hands over decoded sound; the device is
    // written by the thread that opened it.
    const std::vector<char> pcm(4410 * 4, 1);
    std::thread movieAudio([&pcm] {
        // Each block is 4410 * 4 = 17640 bytes, a tenth of a second at 44100 Hz with two 16-bit
        // channels. No mixing thread runs here, so the frames counted afterwards come from the
        // movie.
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(zembrica->playMovieSound(pcm.data(), static_cast<int>(pcm.size())));
    });
    movieAudio.join();
    EXPECT_TRUE(waitFor([this] { return log->framesPlayed >= 1; }));
    zembrica->audioRoom().closeAudioDevices();
    EXPECT_EQ(log->openOutputs, 0);
    EXPECT_EQ(log->writesOffOpeningThread, 0);
    // With the output closed the sound is refused and the caller is told, rather than the block
    // being dropped silently.
    EXPECT_FALSE(zembrica->playMovieSound(pcm.data(), static_cast<int>(pcm.size())));
}

// A movie output whose opening waits until the test lets it go on (the
// sound server being slow), while the speech and monitor outputs open at once.
class SlowMovieOutputDevices : public CountingAudioDevices
{
public:
    using CountingAudioDevices::CountingAudioDevices;
    // Holds the thread that opens a stereo output until release(). Two channels pick out the movie
    // output, as conference audio is mono. The wait gives up the mutex, so the test can still call
    // movieOutputOpening() and release() meanwhile.
    std::unique_ptr<AudioPlaybackStream> openOutput(const QAudioFormat &format, int bufferBytes) override
    {
        if (format.channelCount() == 2) {
            std::unique_lock<std::mutex> lock(mutex_);
            opening_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return released_; });
        }
        return CountingAudioDevices::openOutput(format, bufferBytes);
    }
    bool movieOutputOpening()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return opening_;
    }
    void release()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Stays set, so a release that comes before the wait is not lost and later stereo outputs
        // open at once.
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool opening_ = false;
    bool released_ = false;
};

TEST(MovieOutput, TheMixKeepsItsPaceWhileTheMovieOutputOpens)
{
    auto log = std::make_shared<CountingAudioDevices::Log>();
    auto owned = std::make_unique<SlowMovieOutputDevices>(log);
    // Taken before the pointer is moved into the room, since the test still has to steer the
    // devices.
    SlowMovieOutputDevices &devices = *owned;
    zembrica->audioRoom().setAudioDevices(std::move(owned));
    zembrica->audioRoom().openAudioDevices();
    zembrica->InitPlayer();
    // openMovieOutput does not return until release(), so it needs a thread of its own.
    std::thread opening([] { zembrica->openMovieOutput(44100); });
    ASSERT_TRUE(waitFor([&] { return devices.movieOutputOpening(); }));
    // Periods go on: the lock the speech output is written under is free.
    const auto periods = zembrica->statistics().audioPeriods.load();
    // Kept rather than asserted on the spot: a failed assertion would leave the test with the
    // opening still held and its thread not joined. The result is checked after both are settled.
    const bool paced = waitFor([&] { return zembrica->statistics().audioPeriods >= periods + 3; });
    devices.release();
    opening.join();
    EXPECT_TRUE(paced);
    ASSERT_NE(zembrica->audioRoom().output(2), nullptr);
    EXPECT_TRUE(zembrica->audioRoom().output(2)->isOpen());
    zembrica->CloseSocket();
    zembrica->audioRoom().closeAudioDevices();
    EXPECT_EQ(log->openOutputs, 0);
}

} // namespace
