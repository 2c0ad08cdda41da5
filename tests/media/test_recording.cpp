// Local recording: a 5-second recording of synthetic pictures and mix
// frames reopened with libavformat, the file name, and a file that cannot
// be created.
#include "mediatestsupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QTemporaryDir>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cmath>
#include <cstdint>
#include <vector>

using namespace mediatest;

namespace {

// firstSeconds stays at -1 until a packet with a timestamp arrives, and endSeconds keeps the
// largest end seen, so their difference is the stream's length. packets leaves out packets that
// carry no timestamp.
struct StreamSummary {
    AVCodecID codec = AV_CODEC_ID_NONE;
    double firstSeconds = -1;
    double endSeconds = 0; // pts + duration of the last packet
    int packets = 0;
};

// opened stays false both when the file can't be opened and when reading its stream information
// fails, so the tests assert it before they look at the other fields.
struct FileSummary {
    bool opened = false;
    StreamSummary video;
    StreamSummary audio;
    int streams = 0;
    std::string format;
};

// Reads the file packet by packet to its end and adds each one to the summary of its stream's
// kind. Anything that is not video counts as audio, which fits files with one stream of each.
FileSummary readBack(const QString &path)
{
    FileSummary summary;
    AVFormatContext *context = nullptr;
    // On failure libavformat frees the context itself, so there is nothing to close before the
    // early return.
    if (avformat_open_input(&context, path.toUtf8().constData(), nullptr, nullptr) < 0)
        return summary;
    summary.opened = avformat_find_stream_info(context, nullptr) >= 0;
    summary.streams = static_cast<int>(context->nb_streams);
    summary.format = context->iformat->name;
    AVPacket *packet = av_packet_alloc();
    while (av_read_frame(context, packet) >= 0) {
        AVStream *stream = context->streams[packet->stream_index];
        StreamSummary &s = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? summary.video : summary.audio;
        s.codec = stream->codecpar->codec_id;
        // A packet may carry only a decoding time, which then stands in for the presentation time.
        const std::int64_t time = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        // The packet holds a reference to its data, so this path has to release it too before the
        // next read.
        if (time == AV_NOPTS_VALUE) {
            av_packet_unref(packet);
            continue;
        }
        // Timestamps count in units of the stream's time base: with a base of 1/1000, a pts of 40
        // is 0.04 s.
        const double start = time * av_q2d(stream->time_base);
        if (s.firstSeconds < 0)
            s.firstSeconds = start;
        // Packets come in decoding order, where a later one may be shown earlier, so the maximum
        // is kept rather than the last value.
        s.endSeconds = std::max(s.endSeconds, start + packet->duration * av_q2d(stream->time_base));
        ++s.packets;
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&context);
    return summary;
}

// A 60 ms mix frame of a 440 Hz tone at 16 kHz.
std::vector<std::int16_t> toneFrame(int index)
{
    // The phase runs on from index * 960, so successive frames join without a jump: frame 1 starts
    // at sample 960, 0.06 s into the tone.
    std::vector<std::int16_t> frame(960);
    for (int i = 0; i < 960; ++i)
        frame[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440 * (index * 960 + i) / 16000.0));
    return frame;
}

class Recording : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        ASSERT_EQ(channel.encode_init(352, 288, 25, 2), 1);
    }

    QTemporaryDir folder;
    FakeMediaSink recorder;
    // The channel is given a pointer to recorder, so recorder is declared before it and outlives
    // it.
    CFFmpgLink channel{&recorder};
};

// Two 60 ms audio frames go in per 40 ms picture, 15 s of sound against 5 s of video, so the
// checks on the audio's length hold only if RecordAudio drops what runs ahead.
TEST_F(Recording, FiveSecondsReopenWithBothStreamsAndAudioNotAhead)
{
    const QString path = folder.filePath(QStringLiteral("会议(本地音视频录像).WMV"));
    QString message;
    QString suggested;
    const auto askFileName = [&](const QString &name) {
        suggested = name;
        return path;
    };
    ASSERT_TRUE(channel.RecordLocalVideo(QStringLiteral("会议"), askFileName, &message)) << message.toStdString();
    EXPECT_TRUE(suggested.startsWith(QStringLiteral("./会议(本地音视频录像)"))) << suggested.toStdString();
    EXPECT_TRUE(channel.recordVideo);
    EXPECT_EQ(channel.sendVideo.load(), 1) << "the camera runs while it records";

    // 5 s of pictures at 25 fps; the mixing thread's 60 ms frames arrive
    // faster than the pictures in between, as they do when the camera lags.
    int audioIndex = 0;
    for (int n = 0; n < 125; ++n) {
        const auto picture = syntheticYuv(352, 288, n);
        channel.encode_video_v4l2(picture.data());
        for (int extra = 0; extra < 2; ++extra) {
            const auto mix = toneFrame(audioIndex++);
            channel.RecordAudio(mix.data(), 960);
        }
    }
    // The recording has to be closed before readBack opens the same path.
    channel.CloseRecord();
    EXPECT_FALSE(channel.isRecording());
    EXPECT_EQ(recorder.messages().size(), 125u) << "every recorded picture was also sent";

    const FileSummary file = readBack(path);
    ASSERT_TRUE(file.opened);
    EXPECT_EQ(file.format, "asf");
    EXPECT_EQ(file.streams, 2);
    EXPECT_EQ(file.video.codec, AV_CODEC_ID_H264);
    EXPECT_EQ(file.audio.codec, AV_CODEC_ID_ADPCM_G726);
    EXPECT_EQ(file.video.packets, 125);
    EXPECT_NEAR(file.video.endSeconds - file.video.firstSeconds, 5.0, 0.1)
        << file.video.firstSeconds << " to " << file.video.endSeconds;
    // 83 frames of 60 ms make 4.98 s and 84 make 5.04 s; the tolerance admits either.
    EXPECT_NEAR(file.audio.endSeconds - file.audio.firstSeconds, 5.0, 0.15);
    // The margin is one 60 ms audio frame plus 1 ms for rounding.
    EXPECT_LE(file.audio.endSeconds, file.video.endSeconds + 0.061) << "audio ran ahead of the video";
}

// Offers 1.2 s of sound after a single picture. One audio packet may still be written, as the
// frame that crosses the end of the video.
TEST_F(Recording, AudioWithoutPicturesIsDropped)
{
    const QString path = folder.filePath(QStringLiteral("still.wmv"));
    QString message;
    ASSERT_TRUE(channel.startRecording(CFFmpgLink::RecordKind::Camera, path, &message));
    // startRecording is called directly here, without RecordLocalVideo, so the test sets the
    // camera's gate itself.
    channel.sendVideo = 1;
    const auto picture = syntheticYuv(352, 288, 0);
    channel.encode_video_v4l2(picture.data()); // 40 ms of video
    for (int i = 0; i < 20; ++i) {
        const auto mix = toneFrame(i);
        channel.RecordAudio(mix.data(), 960);
    }
    channel.CloseRecord();
    const FileSummary file = readBack(path);
    ASSERT_TRUE(file.opened);
    EXPECT_LE(file.audio.packets, 1) << "the camera stopped, the audio stops with it";
}

// An empty name from the callback means the user cancelled. The gate must return to its earlier
// value, not simply to 0, so both starting values are tried.
TEST_F(Recording, CancelledDialogPutsTheGateBack)
{
    channel.sendScreen = 0;
    QString message;
    EXPECT_FALSE(channel.RecordLocalScreen(QStringLiteral("会议"), [](const QString &) { return QString(); }, &message));
    EXPECT_EQ(channel.sendScreen.load(), 0);
    channel.sendVideo = 1; // the server asked for the camera before
    EXPECT_FALSE(channel.RecordLocalVideo(QStringLiteral("会议"), [](const QString &) { return QString(); }, &message));
    EXPECT_EQ(channel.sendVideo.load(), 1) << "cancelling a recording must not stop the camera for the room";
}

// The parent folder does not exist, so creating the file fails after a name was chosen. That must
// leave no recording open and the camera's gate at 0.
TEST_F(Recording, FileThatCannotBeCreatedFailsWithAMessage)
{
    QString message;
    const QString path = folder.filePath(QStringLiteral("no-such-folder/x.wmv"));
    EXPECT_FALSE(channel.RecordLocalVideo(QStringLiteral("会议"), [&](const QString &) { return path; }, &message));
    EXPECT_FALSE(channel.isRecording());
    EXPECT_TRUE(message.contains(QStringLiteral("无法创建录像文件"))) << message.toStdString();
    EXPECT_EQ(channel.sendVideo.load(), 0);
    // The channel goes on sending.
    channel.sendVideo = 1;
    const auto picture = syntheticYuv(352, 288, 0);
    EXPECT_GT(channel.encode_video_v4l2(picture.data()), 0);
}

TEST(RecordingName, RoomTimeAndKind)
{
    const QDateTime time(QDate(2026, 3, 4), QTime(5, 6, 7));
    EXPECT_EQ(VideoRecorder::suggestedRecordName(VideoRecorder::Kind::Camera, QStringLiteral("第一会议室"), time),
              QStringLiteral("./第一会议室(本地音视频录像)20260304050607.wmv"));
    // Each slash becomes an underscore while the dots stay, so "../etc/a" turns into ".._etc_a", a
    // plain file name.
    EXPECT_EQ(VideoRecorder::suggestedRecordName(VideoRecorder::Kind::Screen, QStringLiteral("../etc/a"), time),
              QStringLiteral("./.._etc_a(屏幕音视频录像)20260304050607.wmv"))
        << "a room name from the server stays inside the folder";
}

// The source is a ramp whose values equal their indexes, so target[i] must be 2 * i, up to 958 at
// index 479.
TEST(RecordingAudio, EverySecondSampleMakes8kHz)
{
    std::int16_t source[960];
    std::int16_t target[480];
    for (int i = 0; i < 960; ++i)
        source[i] = static_cast<std::int16_t>(i);
    VideoRecorder::Turn16KTo8K(source, target);
    EXPECT_EQ(target[0], 0);
    EXPECT_EQ(target[1], 2);
    EXPECT_EQ(target[479], 958);
}

} // namespace
