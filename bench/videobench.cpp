// Video channel benchmark: our paths against the bare libraries on the same
// synthetic pictures, printed side by side.
//
//   encode:  CFFmpgLink (picture -> framed type-12 messages) vs bare libx264
//            through libavcodec with the same settings;
//   receive: CFFmpgLink (gate, queue, display thread, decode, filter check,
//            copy, SDL draw into a tile when an X display is there) vs bare
//            libavcodec decoding;
//   how many 352x288 streams at 20 fps one core decodes and shows.
//
// Run it under xvfb-run to include drawing into a tile window; --library-log
// lets the libraries print their own notes.
#include "ffmpeglink.h"
#include "gbktext.h"
#include "librarylog.h"
#include "mediasink.h"
#include "wire.h"

#include <SDL.h>
#include <X11/Xlib.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock doesn't jump when the system time is set, so a difference can't go negative.
double seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Sums the CPU time of every thread in the process, so a difference between two calls is one
// path's cost only while no other thread is busy.
double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// A slowly moving gradient under a moving checkerboard: roughly what a
// camera stream costs the codec (its bit rate is printed with the results).
std::vector<std::uint8_t> picture(int width, int height, int n)
{
    // Planar 4:2:0 without row padding: a full luma plane, then two quarter-size chroma planes.
    // 352x288 gives 101376 + 25344 + 25344 = 152064 bytes. Width and height must be even for the
    // planes to add up.
    std::vector<std::uint8_t> yuv(static_cast<std::size_t>(width * height * 3 / 2));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Squares of 32 pixels that move 3 left and 2 up with each picture. At n = 0 the
            // square at x = 0..31, y = 0..31 is bright and the one to its right is not.
            const bool block = ((x + 3 * n) / 32 + (y + 2 * n) / 32) % 2 == 0;
            // The gradient passes 255 in the larger coordinates and wraps to dark: at x = 351, y =
            // 287, n = 0 it is 638 / 3 = 212, and the 60 of a bright square makes 272, stored as
            // 16.
            yuv[static_cast<std::size_t>(y * width + x)] =
                static_cast<std::uint8_t>(((x + y + n * 2) / 3 + (block ? 60 : 0)) & 0xFF);
        }
    }
    const int chroma = width * height / 4;
    for (int i = 0; i < chroma; ++i) {
        // The first chroma plane runs through 128..159 and the second through 97..128. Their
        // patterns shift by one and two samples per picture, so chroma changes between pictures
        // too.
        yuv[static_cast<std::size_t>(width * height + i)] = static_cast<std::uint8_t>(128 + (i + n) % 32);
        yuv[static_cast<std::size_t>(width * height + chroma + i)] = static_cast<std::uint8_t>(128 - (i + 2 * n) % 32);
    }
    return yuv;
}

// One compressed picture with the key flag and sequence number from its message head. ourReceive
// hands both back to the link; bareDecode needs only the bytes.
struct Encoded {
    std::vector<std::uint8_t> data;
    bool key;
    int seq;
};

// The channels' owner in the benchmark: messages go to a function, tiles
// are drawn whenever there is a window.
class BenchSink : public MediaSink
{
public:
    // Receives each message the link sends. Left empty, as in ourReceive, sendMessage reports the
    // whole size as sent.
    std::function<int(const char *, int)> forward;
    bool drawing = false;

    int sendMessage(const char *data, int size) override { return forward ? forward(data, size) : size; }
    void countBytes(Counter, std::int64_t) override {}
    NameField senderName() const override
    {
        NameField name{};
        GbkText::writeField(name.data(), Wire::kNameSize, QStringLiteral("bench"));
        return name;
    }
    bool drawingAllowed() const override { return drawing; }
    QSize sharePictureSize(ShareKind) const override { return QSize(); }
    void showShareTab(ShareKind) override {}
    void showScreenPicture(const QImage &) override {}
    void showDocumentPicture(const QImage &) override {}
};

// ---- encode ----

double ourEncode(int width, int height, const std::vector<std::vector<std::uint8_t>> &frames,
                 std::vector<Encoded> *packets)
{
    // Declared before the link, which is given its address, so that it is destroyed after the
    // link.
    BenchSink sink;
    CFFmpgLink link(&sink);
    // Takes a message apart: the wire head, 40 bytes that begin with the video head, then the
    // packet. A message of kHeadSize + 1040 bytes thus yields a 1000-byte packet. The head is
    // copied out with memcpy because the character buffer need not be aligned for it. Without a
    // packets vector nothing is stored and the call costs almost nothing.
    sink.forward = [packets](const char *data, int size) {
        if (packets) {
            CVideoHead head;
            std::memcpy(&head, data + Wire::kHeadSize, sizeof(head));
            const auto *packet = reinterpret_cast<const std::uint8_t *>(data + Wire::kHeadSize + 40);
            packets->push_back({std::vector<std::uint8_t>(packet, packet + size - Wire::kHeadSize - 40), head.key != 0,
                                head.sequence});
        }
        return size;
    };
    link.sendVideo = 1;
    // Done before the clock starts, so opening the encoder isn't counted in the time per frame.
    link.encode_init(width, height, 25, 2);
    const auto start = Clock::now();
    for (const auto &frame : frames)
        link.encode_video_v4l2(frame.data());
    return seconds(start) / frames.size();
}

// Times libx264 alone. No B-frames and the zerolatency tune let each picture's packet come out
// right after it is sent, so the loop needs no flush at the end.
double bareEncode(int width, int height, const std::vector<std::vector<std::uint8_t>> &frames)
{
    const AVCodec *codec = avcodec_find_encoder_by_name("libx264");
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->width = width;
    context->height = height;
    // One tick is 1/25 s, which is why pts simply goes up by one per picture.
    context->time_base = AVRational{1, 25};
    context->framerate = AVRational{25, 1};
    context->gop_size = 25;
    context->max_b_frames = 0;
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    context->bit_rate = 100000;
    // Rate control may move the quantizer only within 27..29, so the real bit rate can miss the
    // 100000 asked for when the picture is harder or easier than that.
    context->qmin = 27;
    context->qmax = 29;
    AVDictionary *options = nullptr;
    // These are options of the encoder itself and must be in the dictionary when the codec is
    // opened. avcodec_open2 leaves the entries it didn't use in it, and the caller frees them.
    av_dict_set(&options, "preset", "superfast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    avcodec_open2(context, codec, &options);
    av_dict_free(&options);
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    std::int64_t pts = 0;
    const auto start = Clock::now();
    for (const auto &yuv : frames) {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width;
        frame->height = height;
        // Only points the frame at the vector's bytes, with alignment 1 because the rows have no
        // padding. The frame owns none of them, so freeing it leaves the pictures intact for the
        // next run.
        av_image_fill_arrays(frame->data, frame->linesize, yuv.data(), AV_PIX_FMT_YUV420P, width, height, 1);
        frame->pts = pts++;
        avcodec_send_frame(context, frame);
        while (avcodec_receive_packet(context, packet) == 0)
            av_packet_unref(packet);
    }
    // Read before the cleanup, so that freeing the encoder isn't timed.
    const double perFrame = seconds(start) / frames.size();
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&context);
    return perFrame;
}

// ---- receive ----

struct ReceiveResult {
    double wallPerFrame = 0;
    double cpuPerFrame = 0;
};

// Feeds the packets to a link the given number of times and measures its display thread from
// inside, through the picture observer. A zero tileWindow turns drawing off.
ReceiveResult ourReceive(const std::vector<Encoded> &packets, int rounds, std::uint64_t tileWindow)
{
    BenchSink sink;
    sink.drawing = tileWindow != 0;
    CFFmpgLink link(&sink);
    std::atomic<int> shown{0};
    // CPU time of the display thread itself (the feeding thread is not ours).
    std::atomic<double> firstCpu{0};
    std::atomic<double> lastCpu{0};
    // The thread CPU clock belongs to whichever thread reads it, so the reading has to be taken
    // inside this callback and not in the feeding loop.
    link.pictureObserver = [&](const AVFrame *) {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        const double now = t.tv_sec + t.tv_nsec / 1e9;
        // fetch_add returns the count before the addition, so only the first picture sets
        // firstCpu. Thread start-up and the first picture's own decoding stay out of the result.
        if (shown.fetch_add(1) == 0)
            firstCpu = now;
        lastCpu = now;
    };
    // Window, drawing flag, observer and decoder are all set before the display thread is created,
    // so it can't start on half-set fields.
    link.SetWindowID(tileWindow);
    link.drawEnabled = tileWindow != 0;
    link.decode_init_videoCodec();
    link.CreateDisplayThread();
    std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
    int expected = 0;
    const double cpuStart = processCpuSeconds();
    const auto start = Clock::now();
    // Keeps sequence numbers rising over the rounds. With 200 packets, the one numbered 5 goes in
    // as 205 in the second round; without the base the numbers would jump back at each round.
    int seqBase = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const Encoded &e : packets) {
            // Keep the queue short, as a live stream does.
            while (link.queuedFrames() > 4)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            link.HandleVideoFrame(reinterpret_cast<const char *>(e.data.data()), static_cast<int>(e.data.size()), lost,
                                  overflow, seqBase + e.seq, e.key, 1, interval);
            ++expected;
        }
        seqBase += static_cast<int>(packets.size());
    }
    // The first picture after the size is learnt is not shown.
    while (shown.load() < expected - 1 && overflow.load() == 0 && lost.load() == 0)
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    ReceiveResult result;
    // The clock runs until the wait above ends, so pictures still queued after the last feed are
    // counted too.
    result.wallPerFrame = seconds(start) / expected;
    (void)cpuStart;
    // Two readings n pictures apart span n pictures of work, hence shown - 1: 999 pictures shown
    // are divided by 998. The max avoids a division by zero when one picture or none was shown.
    result.cpuPerFrame = (lastCpu.load() - firstCpu.load()) / std::max(shown.load() - 1, 1);
    // Called while the counters are still alive: the observer refers to them, and being declared
    // after the link they are destroyed before it.
    link.Close();
    return result;
}

// Decodes with one thread, so that the process CPU time is comparable with the single display
// thread measured in ourReceive.
ReceiveResult bareDecode(const std::vector<Encoded> &packets, int rounds)
{
    const AVCodec *codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext *context = avcodec_alloc_context3(codec);
    context->thread_count = 1;
    context->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(context, codec, nullptr);
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    int frames = 0;
    const double cpuStart = processCpuSeconds();
    const auto start = Clock::now();
    for (int round = 0; round < rounds; ++round) {
        for (const Encoded &e : packets) {
            // The packet borrows the stored bytes and has no buffer of its own, so freeing it
            // leaves them alone. The cast is needed only because the field isn't const.
            packet->data = const_cast<std::uint8_t *>(e.data.data());
            packet->size = static_cast<int>(e.data.size());
            avcodec_send_packet(context, packet);
            while (avcodec_receive_frame(context, frame) == 0) {
                ++frames;
                av_frame_unref(frame);
            }
        }
    }
    ReceiveResult result;
    // Divides by the pictures that came out, not the packets sent in; max covers a stream that
    // gave none.
    result.wallPerFrame = seconds(start) / std::max(frames, 1);
    result.cpuPerFrame = (processCpuSeconds() - cpuStart) / std::max(frames, 1);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&context);
    return result;
}

} // namespace

// Encoding runs first because its output is the input of the receive part: the first run at
// 352x288 and at 1280x720 fills cif and hd.
int main(int argc, char **argv)
{
    BenchLibraryLog::quietUnlessAsked(argc, argv);
    std::printf("Video channel benchmark (same synthetic pictures for both columns; ms per frame, best of 3)\n\n");

    struct Size {
        int width, height, frames;
    };
    const Size sizes[] = {{352, 288, 200}, {1280, 720, 75}, {1920, 1080, 50}};

    std::printf("%-28s %12s %12s %8s\n", "encode (x264 superfast)", "ours", "bare", "ratio");
    std::vector<Encoded> cif;
    std::vector<Encoded> hd;
    for (const Size &size : sizes) {
        // All pictures of a size are made before timing, so drawing them isn't measured. They are
        // held in memory together: 50 pictures of 1920x1080 take about 156 MB.
        std::vector<std::vector<std::uint8_t>> frames;
        for (int n = 0; n < size.frames; ++n)
            frames.push_back(picture(size.width, size.height, n));
        double ours = 1e9;
        double bare = 1e9;
        for (int run = 0; run < 3; ++run) {
            // Packets are kept from one run only. ourEncode appends, so keeping all three would
            // put the same stream in the vector three times.
            std::vector<Encoded> *keep = nullptr;
            if (run == 0 && size.width == 352)
                keep = &cif;
            if (run == 0 && size.width == 1280)
                keep = &hd;
            ours = std::min(ours, ourEncode(size.width, size.height, frames, keep));
            bare = std::min(bare, bareEncode(size.width, size.height, frames));
        }
        char label[64];
        std::snprintf(label, sizeof(label), "  %dx%d", size.width, size.height);
        std::printf("%-28s %12.3f %12.3f %7.2fx\n", label, ours * 1e3, bare * 1e3, ours / bare);
    }

    // Tile windows under an X display: the receive path then draws as in the program.
    Display *display = std::getenv("DISPLAY") ? XOpenDisplay(nullptr) : nullptr;
    // Stays 0 without a display or when SDL fails to start, and 0 is what switches drawing off in
    // ourReceive.
    Window tile = 0;
    if (display && SDL_Init(SDL_INIT_VIDEO) == 0) {
        tile = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 384, 288, 0, 0, 0);
        XMapWindow(display, tile);
        // Waits until the server has carried out the creation and mapping, so the window exists
        // before its id is handed on.
        XSync(display, False);
    }

    std::printf("\n%-28s %12s %12s %8s   %s\n", "receive (CPU ms per frame)", "ours", "bare", "ratio",
                tile ? "(ours draws into a 384x288 tile via SDL)" : "(no X display: drawing left out)");
    ReceiveResult cifOurs{1e9, 1e9};
    ReceiveResult cifBare{1e9, 1e9};
    const struct {
        const char *label;
        const std::vector<Encoded> *packets;
        int rounds;
    } streams[] = {{"  352x288", &cif, 5}, {"  1280x720", &hd, 3}};
    for (const auto &stream : streams) {
        ReceiveResult ours{1e9, 1e9};
        ReceiveResult bare{1e9, 1e9};
        for (int run = 0; run < 3; ++run) {
            const ReceiveResult o = ourReceive(*stream.packets, stream.rounds, tile);
            const ReceiveResult b = bareDecode(*stream.packets, stream.rounds);
            // Each figure keeps its own minimum, so wall and CPU time may come from different
            // runs. The table prints only the CPU time.
            ours.wallPerFrame = std::min(ours.wallPerFrame, o.wallPerFrame);
            ours.cpuPerFrame = std::min(ours.cpuPerFrame, o.cpuPerFrame);
            bare.wallPerFrame = std::min(bare.wallPerFrame, b.wallPerFrame);
            bare.cpuPerFrame = std::min(bare.cpuPerFrame, b.cpuPerFrame);
        }
        std::printf("%-28s %12.3f %12.3f %7.2fx\n", stream.label, ours.cpuPerFrame * 1e3, bare.cpuPerFrame * 1e3,
                    ours.cpuPerFrame / bare.cpuPerFrame);
        if (tile) {
            // The same stream without a window; the gap to the line above it is the cost of
            // drawing.
            ReceiveResult undrawn{1e9, 1e9};
            for (int run = 0; run < 3; ++run)
                undrawn.cpuPerFrame = std::min(undrawn.cpuPerFrame, ourReceive(*stream.packets, stream.rounds, 0).cpuPerFrame);
            std::printf("%-28s %12.3f %12s %7.2fx\n", "    ours without drawing", undrawn.cpuPerFrame * 1e3, "",
                        undrawn.cpuPerFrame / bare.cpuPerFrame);
        }
        if (stream.packets == &cif) {
            cifOurs = ours;
            cifBare = bare;
        }
    }

    // One display thread per tile, each busy one frame at a time: the CPU
    // time per picture says how many 20 fps streams fit in one core.
    const double perCoreOurs = 1.0 / cifOurs.cpuPerFrame / 20.0;
    // At 1 ms of CPU per picture a core handles 1000 pictures a second, which is 50 streams at 20
    // fps.
    const double perCoreBare = 1.0 / cifBare.cpuPerFrame / 20.0;
    std::size_t cifBytes = 0;
    for (const Encoded &e : cif)
        cifBytes += e.data.size();
    // Average packet size turned into a rate at 20 fps: 200 packets of 125000 bytes in total
    // average 625 bytes, or 5000 bits, giving 100 kbit/s.
    std::printf("\n%-28s %12s %12s   (stream of %.0f kbit/s at 20 fps)\n", "352x288 @ 20 fps per core", "ours", "bare",
                cif.empty() ? 0.0 : cifBytes * 8.0 * 20 / cif.size() / 1000);
    std::printf("%-28s %12.0f %12.0f\n", "  streams one core carries", perCoreOurs, perCoreBare);
    // With 50 streams per core, 25 tiles use 50%, just at the target printed below.
    std::printf("%-28s %11.0f%% %11.0f%%\n", "  25 tiles use of one core", 25.0 / perCoreOurs * 100, 25.0 / perCoreBare * 100);
    std::printf("\nTargets: ours within 1.15x of bare; 25 tiles of 352x288 at 20 fps within 50%% of one core.\n");

    if (tile)
        XDestroyWindow(display, tile);
    if (display)
        XCloseDisplay(display);
    return 0;
}
