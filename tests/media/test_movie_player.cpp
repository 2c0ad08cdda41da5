// The chairman's movie player engine on files made with the ffmpeg command
// line: the room's limits, playing to the end with every packet sent to the
// room, the music and silent-movie cases, the audio device's fallback
// chain, and what a movie file may open.
#include "decoder.h"
#include "moviefakes.h"
#include "waitfor.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

using namespace std::chrono_literals;

namespace {

// Plays prepared movie files through the decoder with a recording room sink and a fake sound
// device in place of the real ones. A movie goes from decoderFile() through the limit check to the
// decoding threads, which send packets to the sink, show pictures and move the sound clock that
// the tests poll. State changes arrive as signals on the test's thread, so they are seen in order
// but partly only while a wait runs. The last tests use the sound decoder without the player and
// feed it packets by hand.
QString fixture(const char *name)
{
    return QStringLiteral(MOVIE_FIXTURE_DIR "/") + QString::fromLatin1(name);
}

// One player with its surroundings. The sink is declared before the decoder that refers to it, so
// it is destroyed after the decoder.
struct PlayerUnderTest {
    RecordingMovieSink sink;
    // Shared with the fake device, which the decoder owns, so the test can look at the opening
    // attempts without reaching into the decoder.
    std::shared_ptr<FakeMovieAudioDevice::Shared> device = std::make_shared<FakeMovieAudioDevice::Shared>();
    std::unique_ptr<Decoder> decoder = std::make_unique<Decoder>(sink);
    std::vector<Decoder::PlayState> states;
    // Atomic, because the observer counts on the thread that shows the pictures while the test
    // reads it.
    std::atomic<int> pictures{0};
    // The states arrive on this (the test's) thread, as they reach the
    // player's window; it goes first, so that none arrives after the list.
    QObject stateReceiver;

    explicit PlayerUnderTest(bool realTimeSound = true)
    {
        // Set before a movie is started, so that no test needs a real sound device.
        decoder->audio()->setDevice(std::make_unique<FakeMovieAudioDevice>(device, realTimeSound));
        QObject::connect(decoder.get(), &Decoder::playStateChanged, &stateReceiver,
                         [this](Decoder::PlayState state) { states.push_back(state); });
        decoder->pictureObserver = [this](const AVFrame *) { ++pictures; };
    }
    bool reached(Decoder::PlayState state) const
    {
        return std::find(states.begin(), states.end(), state) != states.end();
    }
    // True once the decoder has stopped running and its state has left PLAYING, whichever way the
    // movie ended: played out, stopped or refused.
    bool waitForEnd(std::chrono::milliseconds timeout = 15s)
    {
        return waitFor([this] { return !decoder->isRunning() && decoder->state() != Decoder::PLAYING; }, timeout);
    }
};

// Counts the packets of the stream FFmpeg considers best for the type, as the yardstick for what
// the player has to send. Gives -1 if the file can't be opened and 0 if it has no such stream,
// because the index is then negative and matches no packet.
int packetsInFile(const QString &path, AVMediaType type)
{
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) != 0)
        return -1;
    avformat_find_stream_info(format, nullptr);
    const int index = av_find_best_stream(format, type, -1, -1, nullptr, 0);
    int count = 0;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(format, packet) >= 0) {
        count += packet->stream_index == index ? 1 : 0;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&format);
    return count;
}

} // namespace

TEST(MoviePlayer, LimitsHoldAtTheirExactBoundaries)
{
    // The rate limit excludes its own value, 3999999 passes and 4000000 doesn't, while the size
    // limits include theirs: 1920 by 1080 passes. A rate of 0 is accepted. The rate is judged
    // before the size, so the last row, over both limits, reports the rate. Cut down to 32 bits,
    // 0x100000001 would be 1 and would pass.
    const struct {
        std::int64_t bitRate;
        int width;
        int height;
        MovieRefusal expected;
    } rows[] = {
        {3999999, 1920, 1080, MovieRefusal::None},
        {4000000, 1920, 1080, MovieRefusal::OverBitRate},
        {0, 1921, 1080, MovieRefusal::OverSize},
        {0, 1920, 1081, MovieRefusal::OverSize},
        {0, 1920, 1080, MovieRefusal::None},
        // A declared rate past 32 bits is still a rate past the limit.
        {0x1'0000'0001LL, 320, 240, MovieRefusal::OverBitRate},
        {5000000, 4000, 4000, MovieRefusal::OverBitRate},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(Decoder::checkLimits(row.bitRate, row.width, row.height), row.expected)
            << row.bitRate << " " << row.width << "x" << row.height;
    }
}

struct RefusedMovie {
    const char *file;
    // Passed on to decoderFile(). The mp3 is opened as music and is still refused for its size, so
    // the limits also apply to a picture inside a music file.
    const char *type;
    MovieRefusal refusal;
};

class MoviePlayerRefuses : public ::testing::TestWithParam<RefusedMovie>
{
};

TEST_P(MoviePlayerRefuses, AMovieOverTheLimitsIsNeitherPlayedNorOffered)
{
    PlayerUnderTest player;
    const RefusedMovie &movie = GetParam();
    player.decoder->decoderFile(fixture(movie.file), QString::fromLatin1(movie.type));
    ASSERT_TRUE(player.waitForEnd());
    EXPECT_EQ(player.sink.refusals(), std::vector<MovieRefusal>{movie.refusal});
    // The refusal comes before the room is asked and before any packet is sent.
    EXPECT_EQ(player.sink.asks, 0);
    EXPECT_TRUE(player.sink.messages().empty());
    EXPECT_FALSE(player.reached(Decoder::PLAYING));
    // Stopping a refused movie returns at once and reports STOP.
    player.states.clear();
    // The list is compared right after the call, with no event loop in between, so STOP has to be
    // reported from within stopVideo() itself.
    player.decoder->stopVideo();
    EXPECT_EQ(player.states, std::vector<Decoder::PlayState>{Decoder::STOP});
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MoviePlayerRefuses,
                         ::testing::Values(RefusedMovie{"rate_6m.mp4", "video", MovieRefusal::OverBitRate},
                                           RefusedMovie{"wide_1922.mp4", "video", MovieRefusal::OverSize},
                                           RefusedMovie{"tall_1082.mp4", "video", MovieRefusal::OverSize},
                                           RefusedMovie{"cover.mp3", "music", MovieRefusal::OverSize}));

TEST(MoviePlayer, AMoviePlaysToItsEndAndEveryPacketGoesToTheRoom)
{
    PlayerUnderTest player;
    player.decoder->setVolume(77);
    // Created before the movie starts, as the time is announced only once and a later spy could
    // miss it.
    QSignalSpy time(player.decoder.get(), &Decoder::gotVideoTime);
    const QString file = fixture("av.mp4");
    player.decoder->decoderFile(file, QStringLiteral("video"));
    // Waits for the reported state and not just for the threads, since the signal needs this
    // thread's event loop to arrive.
    ASSERT_TRUE(waitFor([&] { return player.reached(Decoder::FINISH); }, 20s));
    ASSERT_TRUE(player.waitForEnd());

    EXPECT_EQ(player.states.front(), Decoder::PLAYING);
    EXPECT_EQ(player.sink.asks, 1);
    const int videoPackets = packetsInFile(file, AVMEDIA_TYPE_VIDEO);
    const int audioPackets = packetsInFile(file, AVMEDIA_TYPE_AUDIO);
    // Type 66 carries the video packets and 67 the sound. Video has to match exactly, which rules
    // out both lost and repeated packets.
    EXPECT_EQ(static_cast<int>(player.sink.messages(66).size()), videoPackets);
    EXPECT_EQ(player.pictures, videoPackets) << "every picture is shown, the decoder's last ones too";
    // The sound may end the movie a packet or two before its last.
    EXPECT_GE(static_cast<int>(player.sink.messages(67).size()), audioPackets - 2);
    // The upper bound catches packets that were sent twice, which the lower bound alone would let
    // through.
    EXPECT_LE(static_cast<int>(player.sink.messages(67).size()), audioPackets);
    ASSERT_EQ(time.count(), 1);
    // The signal gives microseconds: 2000000 divided by 1e6 is the movie's two seconds.
    EXPECT_NEAR(time.at(0).at(0).toLongLong() / 1e6, 2.0, 0.1);

    const MovieSettings settings = player.decoder->settings();
    EXPECT_EQ(settings.videoCodecId, 27);
    EXPECT_EQ(settings.videoWidth, 320);
    EXPECT_EQ(settings.videoHeight, 240);
    EXPECT_GT(settings.videoExtraSize, 0);
    EXPECT_EQ(settings.audioCodecId, 86018);
    EXPECT_EQ(settings.audioSampleRate, 48000);
    EXPECT_EQ(settings.audioChannels, 2);
    EXPECT_EQ(settings.audioChannelLayout, 3u);
    EXPECT_EQ(player.decoder->getVolume(), 77) << "the volume survives the movie";
    EXPECT_FALSE(player.decoder->currentPicture().isNull());
}

TEST(MoviePlayer, AMovieWithoutSoundPlaysUnpacedAndShowsTimeZero)
{
    PlayerUnderTest player;
    player.decoder->decoderFile(fixture("video_only.mp4"), QStringLiteral("video"));
    ASSERT_TRUE(waitFor([&] { return player.reached(Decoder::FINISH); }, 10s));
    // Nothing may be dropped for being late, so the number of pictures equals the number of video
    // packets.
    EXPECT_EQ(player.pictures, packetsInFile(fixture("video_only.mp4"), AVMEDIA_TYPE_VIDEO));
    // The movie's time comes from the sound clock, and without sound nothing moves it on from 0.
    EXPECT_EQ(player.decoder->getCurrentTime(), 0.0);
    EXPECT_TRUE(player.sink.messages(67).empty());
    EXPECT_TRUE(player.device->attempts.empty()) << "no audio device without sound";
}

TEST(MoviePlayer, MusicPlaysItsSoundAndEndsWithFinishThenStop)
{
    PlayerUnderTest player;
    player.decoder->decoderFile(fixture("tone.mp3"), QStringLiteral("music"));
    // Waits for STOP, the last of the three states, so that the whole list can be compared in
    // order.
    ASSERT_TRUE(waitFor([&] { return player.reached(Decoder::STOP); }, 10s));
    ASSERT_TRUE(player.waitForEnd());
    EXPECT_EQ(player.states,
              (std::vector<Decoder::PlayState>{Decoder::PLAYING, Decoder::FINISH, Decoder::STOP}));
    EXPECT_TRUE(player.sink.messages(66).empty());
    EXPECT_EQ(player.sink.asks, 0) << "the room is asked once a video decoder is open";
    EXPECT_GE(static_cast<int>(player.sink.messages(67).size()),
              packetsInFile(fixture("tone.mp3"), AVMEDIA_TYPE_AUDIO) - 2);
}

TEST(MoviePlayer, StopAndPauseInStopChangeNothing)
{
    PlayerUnderTest player;
    // Pausing reports nothing when no movie is playing, whereas stopping reports STOP even then.
    player.decoder->pauseVideo();
    EXPECT_TRUE(player.states.empty());
    player.decoder->stopVideo();
    EXPECT_EQ(player.states, std::vector<Decoder::PlayState>{Decoder::STOP});
}

TEST(MoviePlayer, StoppingAPlayingMovieEndsItsThreadsAndReportsStop)
{
    PlayerUnderTest player;
    player.decoder->decoderFile(fixture("hd_1080.mp4"), QStringLiteral("video"));
    // A few pictures have to be out first, so that the stop meets threads that are at work and not
    // a movie still being opened.
    ASSERT_TRUE(waitFor([&] { return player.pictures > 3; }, 10s));
    player.decoder->stopVideo();
    // Checked without a wait: stopVideo() returns only after the threads have ended.
    EXPECT_FALSE(player.decoder->isRunning());
    ASSERT_TRUE(waitFor([&] { return player.reached(Decoder::STOP); }, 5s));
    // A stop must not look like a movie that was played to its end.
    EXPECT_FALSE(player.reached(Decoder::FINISH));
    // The same player plays the next movie.
    player.states.clear();
    // No new decoder is made, so whatever the stop left behind in queues or flags would show up
    // here.
    player.decoder->decoderFile(fixture("video_only.mp4"), QStringLiteral("video"));
    EXPECT_TRUE(waitFor([&] { return player.reached(Decoder::FINISH); }, 10s));
}

// Seeking back once the reader has read the whole file: the movie plays on
// from there. (An empty queue while the seek was still to be made, or
// between the seek and its first packets, was taken for the movie's end.)
TEST(MoviePlayer, SeekingBackAfterTheWholeFileWasReadPlaysOn)
{
    PlayerUnderTest player;
    player.decoder->decoderFile(fixture("long.mp4"), QStringLiteral("video"));
    ASSERT_TRUE(waitFor([&] { return player.decoder->getCurrentTime() > 0.3; }, 10s));
    QSignalSpy readToTheEnd(player.decoder.get(), &Decoder::readFinished);
    // Whether the queues are empty at the wrong moment depends on timing, so the seek is repeated
    // to give the error several chances to appear.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // Taken before the seek, because earlier rounds have already raised the count. Only a
        // later rise shows that the reader reached the end after this seek.
        const int finishedBefore = readToTheEnd.count();
        // Seeks are given in microseconds, while getCurrentTime() counts seconds: 57 seconds here,
        // and the clock has to pass 56.
        player.decoder->seekProgress(57LL * 1000000);
        ASSERT_TRUE(waitFor([&] { return readToTheEnd.count() > finishedBefore && player.decoder->getCurrentTime() > 56; },
                            10s));
        player.decoder->seekProgress(5LL * 1000000);
        // The upper bound matters as much as the lower: the old position, beyond 56, is also
        // greater than 5, and only the limit of 7 shows that the seek was made.
        ASSERT_TRUE(waitFor([&] { return player.decoder->getCurrentTime() > 5 && player.decoder->getCurrentTime() < 7; },
                            10s));
        const int pictures = player.pictures;
        // More than two new pictures: from 100 the count has to reach 103. A single picture left
        // over from the old position wouldn't be enough.
        EXPECT_TRUE(waitFor([&] { return player.pictures > pictures + 2; }, 5s)) << "the pictures stopped";
        ASSERT_FALSE(player.reached(Decoder::FINISH)) << "the seek ended the movie";
    }
    player.decoder->stopVideo();
}

// A seek back made while the video thread holds a packet from the old
// position (a slow machine): the picture decoded from it is dropped, not
// waited for until the sound comes round to the old position again.
TEST(MoviePlayer, APictureFromBeforeASeekBackDoesNotHoldThePicturesUp)
{
    PlayerUnderTest player;
    // Whatever way the test leaves, the video thread goes on before the player ends.
    struct ReleaseAtEnd {
        RecordingMovieSink &sink;
        // Declared after player and therefore destroyed first, while the sink and the decoder
        // still exist.
        ~ReleaseAtEnd() { sink.release(); }
    } releaseAtEnd{player.sink};
    player.decoder->decoderFile(fixture("long.mp4"), QStringLiteral("video"));
    // Asked for right after the start. The clock passing 51 shows that the movie really plays from
    // the late position before anything is held.
    player.decoder->seekProgress(50LL * 1000000);
    ASSERT_TRUE(waitFor([&] { return player.decoder->getCurrentTime() > 51; }, 10s));

    // The hold comes before the seek back, so the packet that is caught belongs to the old
    // position, around 51 seconds.
    player.sink.holdNextVideoPacket();
    ASSERT_TRUE(player.sink.waitUntilHeld(5s));
    player.decoder->seekProgress(5LL * 1000000);
    // The sound plays from the new position: the seek is made.
    ASSERT_TRUE(waitFor([&] { return player.decoder->getCurrentTime() > 5 && player.decoder->getCurrentTime() < 7; },
                        10s));
    // Read while the video thread is still held, so the pictures that follow the release are
    // counted from here.
    const int pictures = player.pictures;
    player.sink.release();

    // If the old picture were waited for, its time of about 51 against a clock near 5 would block
    // the pictures for some 46 seconds, far beyond the five allowed here.
    EXPECT_TRUE(waitFor([&] { return player.pictures > pictures + 2; }, 5s)) << "the pictures stopped";
    player.decoder->stopVideo();
}

TEST(MoviePlayer, APlaylistFileCannotReachTheNetwork)
{
    QTcpServer server;
    // Port 0 lets the system choose a free port, which is then written into the playlist.
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QTemporaryDir folder;
    const QString list = folder.filePath(QStringLiteral("movie.m3u8"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\nhttp://127.0.0.1:%1/segment.ts\n"
                              "#EXT-X-ENDLIST\n")
                   .arg(server.serverPort())
                   .toUtf8());
    // Closed before the player opens the list, so that its content is no longer in the file's
    // write buffer.
    file.close();
    PlayerUnderTest player;
    player.decoder->decoderFile(list, QStringLiteral("video"));
    ASSERT_TRUE(player.waitForEnd());
    // Asked after the player has ended. A connection made earlier would still be waiting in the
    // server's queue and would be reported here too.
    EXPECT_FALSE(server.waitForNewConnection(200));
    EXPECT_TRUE(player.sink.messages().empty());
}

// A local list that names another local movie: the movie itself plays,
// the list does not.
TEST(MoviePlayer, ALocalListCannotPullAnotherFile)
{
    struct ListCase {
        const char *name;
        const char *text;
    };
    const ListCase cases[] = {
        {"movie.ffconcat", "ffconcat version 1.0\nfile 'inner.mp4'\n"},
        {"movie.m3u8", "#EXTM3U\n#EXT-X-TARGETDURATION:5\n#EXTINF:5,\ninner.mp4\n#EXT-X-ENDLIST\n"},
    };
    QTemporaryDir folder;
    const QString inner = folder.filePath(QStringLiteral("inner.mp4"));
    // Placed in the same folder as the lists, which name it by its bare file name. A list that was
    // followed would find it.
    ASSERT_TRUE(QFile::copy(fixture("video_only.mp4"), inner));
    {
        // The cross-check for the loop below: the movie can be played by itself, so zero pictures
        // from a list can't be blamed on the movie.
        PlayerUnderTest player;
        player.decoder->decoderFile(inner, QStringLiteral("video"));
        EXPECT_TRUE(waitFor([&] { return player.pictures > 0; }, 10s)) << "the movie itself plays";
        player.decoder->stopVideo();
        ASSERT_TRUE(player.waitForEnd());
    }
    for (const ListCase &c : cases) {
        SCOPED_TRACE(c.name);
        const QString list = folder.filePath(QString::fromLatin1(c.name));
        QFile file(list);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text);
        file.close();
        PlayerUnderTest player;
        player.decoder->decoderFile(list, QStringLiteral("video"));
        ASSERT_TRUE(player.waitForEnd());
        EXPECT_EQ(player.pictures.load(), 0);
    }
}

TEST(MoviePlayer, SourcesOpenOnlyTheirOwnKindOfProtocol)
{
    EXPECT_EQ(Decoder::protocolWhitelist(QStringLiteral("/home/user/movie.mp4")), QStringLiteral("file"));
    // A colon inside a file name must not be taken for the end of a protocol name.
    EXPECT_EQ(Decoder::protocolWhitelist(QStringLiteral("/home/user/a:b.mp4")), QStringLiteral("file"));
    // The network addresses share one list, whatever their own protocol is, and "file" isn't on
    // it.
    for (const char *url : {"rtsp://camera/stream", "http://host/movie.mp4", "udp://239.0.0.1:1234"})
        EXPECT_EQ(Decoder::protocolWhitelist(QString::fromLatin1(url)), QStringLiteral("rtsp,rtp,tcp,udp,tls,http,https"));
}

// ---------------------------------------------------------------------------
// Opening the sound

namespace {

// The sound decoder with a demuxer of its own and no player around it, so a test decides which
// packets are queued and when the device asks for sound.
struct OpenedSound {
    std::shared_ptr<FakeMovieAudioDevice::Shared> shared = std::make_shared<FakeMovieAudioDevice::Shared>();
    AVFormatContext *format = nullptr;
    AudioDecoder decoder;
    // A plain pointer to the device that the decoder owns, valid only as long as the decoder keeps
    // it. It lets a test change the device's behaviour before openAudio().
    FakeMovieAudioDevice *device = nullptr;
    // Stays -1 if the file can't be opened, which is why the tests check it before they use
    // format.
    int streamIndex = -1;

    OpenedSound()
    {
        auto fake = std::make_unique<FakeMovieAudioDevice>(shared);
        // Taken before the move, which leaves the unique_ptr empty.
        device = fake.get();
        decoder.setDevice(std::move(fake));
        const QByteArray path = fixture("av.mp4").toUtf8();
        if (avformat_open_input(&format, path.constData(), nullptr, nullptr) == 0) {
            avformat_find_stream_info(format, nullptr);
            streamIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        }
    }
    ~OpenedSound()
    {
        // The decoder was opened on a stream of format, so it is closed before format is freed.
        decoder.closeAudio();
        avformat_close_input(&format);
    }
    std::vector<std::pair<int, int>> attempts() const
    {
        std::vector<std::pair<int, int>> tried;
        for (const auto &attempt : shared->attempts)
            tried.emplace_back(attempt.channels, attempt.frequency);
        return tried;
    }
};

} // namespace

TEST(MovieSound, RefusedDevicesAreRetriedThroughTheFallbackCombinations)
{
    using Tried = std::vector<std::pair<int, int>>;
    // The file's own stereo at 48000 comes first, then mono at the same rate, then both again at
    // 44100. The search ends at the first combination the device accepts: with 48000 refused, that
    // is the third, {2, 44100}. If all four are refused, the result is -1.
    const struct {
        const char *name;
        std::function<bool(const SDL_AudioSpec &)> refuse;
        int result;
        Tried tried;
    } rows[] = {
        {"stereo refused", [](const SDL_AudioSpec &s) { return s.channels > 1; }, 0, {{2, 48000}, {1, 48000}}},
        {"48 kHz refused", [](const SDL_AudioSpec &s) { return s.freq == 48000; }, 0,
         {{2, 48000}, {1, 48000}, {2, 44100}}},
        {"everything refused", [](const SDL_AudioSpec &) { return true; }, -1,
         {{2, 48000}, {1, 48000}, {2, 44100}, {1, 44100}}},
    };
    for (const auto &row : rows) {
        OpenedSound sound;
        ASSERT_GE(sound.streamIndex, 0);
        sound.device->refuse = row.refuse;
        EXPECT_EQ(sound.decoder.openAudio(sound.format, sound.streamIndex), row.result) << row.name;
        EXPECT_EQ(sound.attempts(), row.tried) << row.name;
        // The combination tried last is the one that was granted, which holds only when the
        // opening succeeded.
        if (row.result == 0)
            EXPECT_EQ(sound.decoder.grantedSpec().channels, row.tried.back().first) << row.name;
    }
}

TEST(MovieSound, AnAdvisedSampleFormatIsTakenAndTheDeviceOpenedAgain)
{
    OpenedSound sound;
    ASSERT_GE(sound.streamIndex, 0);
    // The device answers the request for float samples with 16-bit ones. The decoder has to open
    // it a second time in that format, and a sample then takes two bytes instead of four.
    sound.device->grantedFormat = AUDIO_S16LSB;
    ASSERT_EQ(sound.decoder.openAudio(sound.format, sound.streamIndex), 0);
    ASSERT_EQ(sound.shared->attempts.size(), 2u);
    EXPECT_EQ(sound.shared->attempts[0].format, AUDIO_F32LSB);
    EXPECT_EQ(sound.shared->attempts[1].format, AUDIO_S16LSB);
    EXPECT_EQ(sound.decoder.outputBytesPerSample(), 2);
}

TEST(MovieSound, TheClockFollowsWhatTheDeviceTookAndSilenceKeepsWholeSamples)
{
    OpenedSound sound;
    ASSERT_GE(sound.streamIndex, 0);
    // A device that plays three channels: silence must stay on sample frames.
    sound.device->grantedChannels = 3;
    ASSERT_EQ(sound.decoder.openAudio(sound.format, sound.streamIndex), 0);
    // Three channels of four-byte float samples make 12 bytes for each sample frame.
    const int frameBytes = 3 * 4;
    // Nothing queued: silence, and the clock stands.
    auto bytes = FakeMovieAudioDevice::pull(sound.shared, *sound.device, 100 * frameBytes);
    // The 100 frames pulled above were silence, and they must not count as played time.
    EXPECT_EQ(sound.decoder.getAudioClock(), 0.0);
    // Queue the whole file's sound and play one second of it.
    AVPacket *packet = av_packet_alloc();
    // The whole file is queued before the device asks again, so the sound can't run dry during the
    // measured second.
    while (av_read_frame(sound.format, packet) >= 0) {
        if (packet->stream_index == sound.streamIndex)
            sound.decoder.packetEnqueue(packet);
        // Drops only this loop's reference; the queued sound has to stay usable after it.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    int pulled = 0;
    const int second = 48000 * frameBytes;
    // One second is 48000 * 12 = 576000 bytes, and each pull takes 12000, so the loop runs 48
    // times and ends exactly on the second.
    while (pulled < second) {
        bytes = FakeMovieAudioDevice::pull(sound.shared, *sound.device, 1000 * frameBytes);
        pulled += 1000 * frameBytes;
    }
    // The tone's first sample frames carry sound in the three channels alike.
    EXPECT_NEAR(sound.decoder.getAudioClock(), 1.0, 0.03);
}
