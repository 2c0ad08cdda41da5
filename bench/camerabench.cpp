// Camera benchmark: the camera road (VideoDevice's capture thread taking
// frames from the scripted camera, converting them, drawing the local
// preview and encoding them into type-12 messages) against the bare
// libraries on the same frames (libavcodec's MJPEG decoder where the frames
// are MJPEG, swscale to YUV 4:2:0, libx264 with the same settings), side by
// side in one run. CPU milliseconds per frame of the whole process, best of
// five. The frames are the ones the build made with ffmpeg.
//
// Run it under xvfb-run to include drawing the preview into a window the
// size of the local video label; --library-log lets the libraries print
// their own notes.
#include "camerahost.h"
#include "ffmpeglink.h"
#include "gbktext.h"
#include "librarylog.h"
#include "mediasink.h"
#include "scriptedcamera.h"
#include "videodevice.h"
#include "wire.h"

#include <SDL.h>
#include <X11/Xlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 640;
constexpr int kHeight = 480;
constexpr int kFrames = 300;
// The machine may be busy with other work: each road's best run counts.
constexpr int kRuns = 5;
// The encoder as the camera opens it: the device grants 30 frames a second,
// quality level 4 ("中质量").
constexpr int kEncoderRate = 30;
constexpr int kQuality = 4;

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// The camera's owner in the benchmark: messages are counted, the preview is
// drawn whenever there is a window.
class BenchCameraHost : public CameraHost, public MediaSink
{
public:
    explicit BenchCameraHost(std::uint64_t window)
    {
        channel.sendVideo = 1;
        channel.SetWindowID(window);
    }

    // ---- CameraHost ----
    CFFmpgLink &cameraChannel() override { return channel; }
    std::atomic<int> &cameraFrameRate() override { return frameRate; }
    int cameraBitrateLimitKbps() const override { return 0; }
    std::int64_t cameraBytesThisSecond() const override { return 0; }
    bool mjpegSetting() const override { return mjpeg; }
    void writeLog(const QString &) override {}
    void storeCameraSize(const QString &) override {}

    // ---- MediaSink ----
    int sendMessage(const char *, int size) override
    {
        ++messages;
        return size;
    }
    void countBytes(Counter, std::int64_t) override {}
    NameField senderName() const override
    {
        NameField name{};
        GbkText::writeField(name.data(), Wire::kNameSize, QStringLiteral("bench"));
        return name;
    }
    bool drawingAllowed() const override { return true; }
    QSize sharePictureSize(ShareKind) const override { return QSize(); }
    void showShareTab(ShareKind) override {}
    void showScreenPicture(const QImage &) override {}
    void showDocumentPicture(const QImage &) override {}

    // Paced at 1000 frames a second: the pacer never holds a frame back.
    std::atomic<int> frameRate{1000};
    bool mjpeg = false;
    std::atomic<int> messages{0};
    CFFmpgLink channel{this};
};

// The camera road: CPU seconds per frame for kFrames frames.
double ourRoad(const QByteArray &frame, bool mjpeg, std::uint64_t window)
{
    cameratest::ScriptedCameraScope scope;
    cameratest::NodeScript node;
    node.sizes = {{kWidth, kHeight}};
    node.frames = {frame};
    scope.camera.addNode(0, node);
    BenchCameraHost host(window);
    host.mjpeg = mjpeg;
    const double start = processCpuSeconds();
    {
        VideoDevice device(host, 0, kWidth, kHeight, 1000, kQuality);
        if (device.OpenV4L2VideoDevice() != 1) {
            std::fprintf(stderr, "the scripted camera did not open\n");
            std::exit(1);
        }
        while (device.framesCaptured() < kFrames)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        device.release();
    }
    const long long frames = kFrames;
    return (processCpuSeconds() - start) / static_cast<double>(frames);
}

// The bare libraries on the same frame, kFrames times.
double bareRoad(const QByteArray &frame, bool mjpeg)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext *encoder = avcodec_alloc_context3(codec);
    encoder->width = kWidth;
    encoder->height = kHeight;
    encoder->time_base = AVRational{1, kEncoderRate};
    encoder->framerate = AVRational{kEncoderRate, 1};
    encoder->gop_size = kEncoderRate;
    encoder->max_b_frames = 0;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->bit_rate = 100000;
    encoder->qmin = 2 * kQuality + 23;
    encoder->qmax = 2 * kQuality + 25;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    avcodec_open2(encoder, codec, &options);
    av_dict_free(&options);

    AVCodecContext *jpegDecoder = nullptr;
    if (mjpeg) {
        const AVCodec *jpeg = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
        jpegDecoder = avcodec_alloc_context3(jpeg);
        avcodec_open2(jpegDecoder, jpeg, nullptr);
    }
    AVFrame *decoded = av_frame_alloc();
    AVFrame *picture = av_frame_alloc();
    picture->format = AV_PIX_FMT_YUV420P;
    picture->width = kWidth;
    picture->height = kHeight;
    av_frame_get_buffer(picture, 0);
    AVPacket *packet = av_packet_alloc();
    AVPacket *jpegPacket = av_packet_alloc();
    SwsContext *scaler = nullptr;
    int sent = 0;

    const double start = processCpuSeconds();
    for (int n = 0; n < kFrames; ++n) {
        const std::uint8_t *planes[4] = {};
        int strides[4] = {};
        AVPixelFormat format = AV_PIX_FMT_YUYV422;
        if (mjpeg) {
            jpegPacket->data = reinterpret_cast<std::uint8_t *>(const_cast<char *>(frame.constData()));
            jpegPacket->size = frame.size();
            if (avcodec_send_packet(jpegDecoder, jpegPacket) < 0 || avcodec_receive_frame(jpegDecoder, decoded) < 0)
                continue;
            for (int i = 0; i < 4; ++i) {
                planes[i] = decoded->data[i];
                strides[i] = decoded->linesize[i];
            }
            format = static_cast<AVPixelFormat>(decoded->format);
        } else {
            av_image_fill_arrays(const_cast<std::uint8_t **>(planes), strides,
                                 reinterpret_cast<const std::uint8_t *>(frame.constData()), format, kWidth, kHeight, 1);
        }
        scaler = sws_getCachedContext(scaler, kWidth, kHeight, format, kWidth, kHeight, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                      nullptr, nullptr, nullptr);
        av_frame_make_writable(picture);
        sws_scale(scaler, planes, strides, 0, kHeight, picture->data, picture->linesize);
        av_frame_unref(decoded);
        picture->pts = n;
        if (avcodec_send_frame(encoder, picture) == 0) {
            while (avcodec_receive_packet(encoder, packet) == 0) {
                ++sent;
                av_packet_unref(packet);
            }
        }
    }
    const double perFrame = (processCpuSeconds() - start) / kFrames;

    sws_freeContext(scaler);
    av_packet_free(&packet);
    av_packet_free(&jpegPacket);
    av_frame_free(&decoded);
    av_frame_free(&picture);
    avcodec_free_context(&jpegDecoder);
    avcodec_free_context(&encoder);
    if (sent == 0)
        std::fprintf(stderr, "the bare encoder produced nothing\n");
    return perFrame;
}

QByteArray frameFile(const char *kind)
{
    const QByteArray frame = cameratest::frameFile(QStringLiteral("640x480"), QString::fromLatin1(kind));
    if (frame.isEmpty()) {
        std::fprintf(stderr, "missing frame 640x480.%s under %s\n", kind, CAMERA_FRAMES_DIR);
        std::exit(1);
    }
    return frame;
}

} // namespace

int main(int argc, char **argv)
{
    // x264 prints its statistics when an encoder closes: not between the
    // results, unless asked for.
    BenchLibraryLog::quietUnlessAsked(argc, argv);

    // The local video label's size, under an X display: the road then draws
    // its preview as in the program.
    Display *display = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    Window label = 0;
    if (display && SDL_Init(SDL_INIT_VIDEO) == 0) {
        label = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 250, 188, 0, 0, 0);
        XMapWindow(display, label);
        XSync(display, False);
    }

    std::printf("Camera benchmark, %dx%d, %d frames (CPU ms per frame, best of %d)\n", kWidth, kHeight, kFrames, kRuns);
    std::printf("%-34s %10s %10s %8s   %s\n", "camera road", "ours", "bare", "ratio",
                label ? "(ours draws the preview into a 250x188 window)" : "(no X display: drawing left out)");
    const struct {
        const char *label;
        const char *kind;
        bool mjpeg;
    } roads[] = {{"  YUYV: convert, draw, encode", "yuyv", false}, {"  MJPEG: decode, convert, draw, encode", "mjpeg", true}};
    for (const auto &road : roads) {
        const QByteArray frame = frameFile(road.kind);
        double ours = 1e9;
        double bare = 1e9;
        for (int run = 0; run < kRuns; ++run) {
            ours = std::min(ours, ourRoad(frame, road.mjpeg, label));
            bare = std::min(bare, bareRoad(frame, road.mjpeg));
        }
        std::printf("%-34s %10.3f %10.3f %7.2fx\n", road.label, ours * 1e3, bare * 1e3, ours / bare);
    }

    if (label) {
        XDestroyWindow(display, label);
        XCloseDisplay(display);
        SDL_Quit();
    }
    return 0;
}
