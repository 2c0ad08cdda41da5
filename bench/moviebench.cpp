// Movie road benchmark: a movie file the way a member receives it from the
// chairman's player (read, framed as messages 66 and 67, received, queued,
// decoded and scaled to the picture the window is drawn from) against bare
// libavcodec decoding of the same file, in one run, both on one core.
//
//   moviebench [--library-log] [FILE]   (default: the 1080p30 H.264 test
//       file made by tests/media/makemoviefixtures.sh in the build tree)
#include "librarylog.h"
#include "moviesource.h"
#include "receivemoviedata.h"
#include "wire.h"

#include <sched.h>

#include <QString>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

namespace {

using Clock = std::chrono::steady_clock;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

struct Result {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    int pictures = 0;
};

// Demuxing and decoding the file's pictures with libavcodec alone.
Result bareDecode(const QString &path)
{
    const Clock::time_point start = Clock::now();
    const double cpu = processCpuSeconds();
    Result result;
    AVFormatContext *format = nullptr;
    if (avformat_open_input(&format, path.toUtf8().constData(), nullptr, nullptr) != 0)
        return result;
    avformat_find_stream_info(format, nullptr);
    const int video = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec *codec = avcodec_find_decoder(format->streams[video]->codecpar->codec_id);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(context, format->streams[video]->codecpar);
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    auto drain = [&] {
        while (avcodec_receive_frame(context, frame) == 0) {
            ++result.pictures;
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        if (packet->stream_index == video && avcodec_send_packet(context, packet) == 0)
            drain();
        av_packet_unref(packet);
    }
    avcodec_send_packet(context, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    avformat_close_input(&format);
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.cpuSeconds = processCpuSeconds() - cpu;
    return result;
}

// Read and framed by the sender, then received, decoded and scaled.
Result road(const QString &path, int expectedPictures)
{
    const Clock::time_point start = Clock::now();
    const double cpu = processCpuSeconds();
    moviesource::MovieMessages movie;
    moviesource::readMovieMessages(path, &movie);
    CReceiveMovieData receiver;
    std::atomic<int> pictures{0};
    receiver.pictureObserver = [&pictures](const AVFrame *) { ++pictures; };
    receiver.acceptFrom("chair");
    receiver.applySettings(movie.settings.data(), MovieWire::kSettingsSize);
    for (const auto &message : movie.messages) {
        const auto type = static_cast<std::uint8_t>(message[8]);
        const bool video = type == Wire::MovieVideo;
        // Sent as fast as the receiver's short queues take them.
        while (video ? receiver.queuedVideo() >= CReceiveMovieData::kVideoQueueLimit
                     : receiver.queuedAudio() >= CReceiveMovieData::kAudioQueueLimit)
            std::this_thread::yield();
        receiver.receivePacket(type, message.data() + Wire::kHeadSize,
                               static_cast<int>(message.size()) - Wire::kHeadSize);
    }
    // The decoder keeps its reordering delay of pictures back; the stream
    // does not end for a receiver.
    const int delay = 4;
    while (pictures < expectedPictures - delay)
        std::this_thread::yield();
    Result result;
    result.pictures = pictures;
    result.wallSeconds = std::chrono::duration<double>(Clock::now() - start).count();
    receiver.stop();
    result.cpuSeconds = processCpuSeconds() - cpu;
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    BenchLibraryLog::quietUnlessAsked(argc, argv);
    QString path = QStringLiteral(MOVIE_BENCH_FILE);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--library-log") != 0)
            path = QString::fromLocal8Bit(argv[i]);
    }
    // One core for everything: the reader, the receiver's threads, the decoder.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    sched_setaffinity(0, sizeof(one), &one);

    const Result warm = bareDecode(path);
    if (warm.pictures <= 0) {
        std::fprintf(stderr, "cannot decode %s (make it with tests/media/makemoviefixtures.sh)\n",
                     path.toLocal8Bit().constData());
        return 1;
    }
    Result bare{1e9, 1e9, 0}, ours{1e9, 1e9, 0};
    for (int run = 0; run < 3; ++run) {
        const Result b = bareDecode(path);
        const Result o = road(path, warm.pictures);
        if (b.wallSeconds < bare.wallSeconds)
            bare = b;
        if (o.wallSeconds < ours.wallSeconds)
            ours = o;
    }
    std::printf("Movie road benchmark, %s, %d pictures, one core, best of 3\n\n", path.toLocal8Bit().constData(),
                warm.pictures);
    std::printf("%-44s %10s %10s %8s\n", "", "ours", "bare", "ratio");
    std::printf("%-44s %10.2f %10.2f %7.2fx\n", "wall ms per picture", ours.wallSeconds * 1e3 / ours.pictures,
                bare.wallSeconds * 1e3 / bare.pictures,
                (ours.wallSeconds / ours.pictures) / (bare.wallSeconds / bare.pictures));
    std::printf("%-44s %10.2f %10.2f %7.2fx\n", "CPU ms per picture", ours.cpuSeconds * 1e3 / ours.pictures,
                bare.cpuSeconds * 1e3 / bare.pictures,
                (ours.cpuSeconds / ours.pictures) / (bare.cpuSeconds / bare.pictures));
    std::printf("%-44s %10.1f %10.1f\n", "pictures per second on one core", ours.pictures / ours.wallSeconds,
                bare.pictures / bare.wallSeconds);
    std::printf("\nOurs: read, framed as 66/67, received, queued, decoded and scaled (sound too).\n"
                "Bare: libavcodec decoding the file's pictures alone.\n"
                "Targets: ours within 1.15x of bare; 30 pictures per second or more (real time at 1080p30).\n");
    return 0;
}
