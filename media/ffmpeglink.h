#pragma once

// CFFmpgLink: one codec channel. The session holds three for the local
// user's outgoing streams (0 camera and microphone, 1 screen, 2 document
// area); every bound video window has one more that receives, decodes and
// draws one remote user's camera.
//
// Threads:
// - senders: encode_video_v4l2 runs on the camera's capture thread,
//   encode_screen / encode_file on the GUI thread (grab timers); the encoder
//   context is guarded by encoderMutex_ because recording reads it from the
//   GUI thread while the capture thread may reopen it;
// - receivers: HandleVideoFrame / HandleScreenFrame run on the receive
//   thread and only queue (queueMutex_); the channel's display thread
//   decodes, filters and draws; Close() joins it before codecs are freed;
// - recording: the muxer is used by the encoding thread, the GUI thread and
//   the audio mixing thread (RecordAudio), always under recordMutex.
// Gates and switches are atomics read without a lock.
// Worker threads never touch widgets: pictures leave as QImage copies
// through calls queued to the GUI thread or a posted event.

#include "mediahead.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavfilter/avfilter.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

struct OpusEncoder;
struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;

// One received frame waiting in a channel's queue.
struct CVideoData {
    std::vector<std::uint8_t> data; // the packet, followed by decoder padding
    int size = 0;
    int codec = 0;    // head byte 2: codec (camera) or orientation (screen, document)
    int sequence = 0;
    bool key = false;
};

class CFFmpgLink
{
public:
    // Which recording a channel runs.
    enum class RecordKind { Camera, Screen };
    // What the display thread does with decoded pictures.
    enum class DisplayKind { None, Camera, Screen, Document };

    // Queue limits: a queue that already holds more than this drops the newest frame.
    static constexpr int kCameraQueueLimit = 10;
    static constexpr int kShareQueueLimit = 5;
    // Items of this size or more are dropped unseen by the display thread.
    static constexpr int kMaxQueuedItemSize = 500000;
    // Largest picture side a receiving channel accepts (the sender picks the size).
    static constexpr int kMaxPictureSide = 4096;
    // Screen packets above this size are not written into a recording.
    static constexpr int kMaxRecordedScreenPacket = 1100000;
    // Largest filter description, in bytes.
    static constexpr int kMaxFilterDescription = 299;

    CFFmpgLink();
    ~CFFmpgLink();
    CFFmpgLink(const CFFmpgLink &) = delete;
    CFFmpgLink &operator=(const CFFmpgLink &) = delete;

    // ---- sending ----
    std::atomic<int> sendVideo{0};    // camera, type 12
    std::atomic<int> sendAudio{0};    // microphone, type 13
    std::atomic<int> sendDocument{0}; // document area, type 38
    std::atomic<int> sendScreen{0};   // screen, type 32 (also gates the screen grabber)
    std::atomic<int> localUserId{-1}; // written into the audio head

    // Opens (or reopens) the H.264 encoder for one picture size; the sequence
    // restarts and the next packet is a key frame. 1 on success, 0 when the
    // encoder is missing or cannot be opened (the senders then produce nothing).
    int encode_init(int width, int height, int fps, int quality);
    int encode_video_v4l2(const std::uint8_t *yuv); // YUV 4:2:0 planar of the encoder's size
    int encode_screen(const std::uint8_t *bgra);    // 32-bit BGRA, width * 4 bytes per row
    int encode_file(const std::uint8_t *bgra);      // as encode_screen, sent upside down as type 38
    int encoderWidth() const { return encoderWidth_.load(); }
    int encoderHeight() const { return encoderHeight_.load(); }
    std::int32_t packetSequence() const { return packetSeq.load(); }

    // Where framed messages go: UDTSendData unless a test or benchmark puts
    // something else here (before the channel is used).
    std::function<int(const char *, int)> sender;

    // ---- Opus: see ffmpeglink_audio.cpp ----
    int InitOpusAudio();
    void ReleaseOpusAudio(); // defined with Close (ffmpeglink.cpp): destroys opusEncoder when there is one
    void SetAGC(bool on);
    int EnCode(const std::int16_t *pcm, unsigned char *scratch);
    OpusEncoder *opusEncoder = nullptr;
    // Channel 0: the mixing thread's 60 ms frame (16 kHz mono, 960 samples).
    std::int16_t *audioFrame = nullptr;
    // ---- end of Opus ----

    // ---- receiving ----
    int HandleVideoFrame(const char *data, int size, std::atomic<std::int64_t> &lostCount,
                         std::atomic<std::int64_t> &overflowCount, int seq, int key, int codec,
                         std::atomic<std::int64_t> &lostInterval);
    int HandleScreenFrame(const char *data, int size, int seq, int key, int orientation);
    void CreateDisplayThread();       // remote camera tile
    void CreateScreenDisplayThread(); // channel 1
    void CreateFileDisplayThread();   // channel 2
    bool displayThreadStarted() const { return threadStarted.load(); }
    void decode_init_videoCodec();
    void SelectCodec(int codec);
    void decode_init(int codec);
    void SetWindowID(std::uint64_t id);
    // The native window was resized (GUI thread, under the layout lock):
    // the next draw makes the SDL window, renderer and texture anew, so SDL
    // draws over the whole new size. Safe from any thread.
    void ResizeDrawing(int width, int height);
    std::uint64_t windowID() const { return windowId.load(); }
    void SetFpPosition(int position) { tilePosition = position; }
    int DrawData(const AVFrame *frame, int width, int height);
    int DrawV4L2Data(const std::uint8_t *yuv, int width, int height);
    int queuedFrames() const;
    // Stops the display thread (waits for it), then frees the codecs. The
    // owner deletes the channel only after Close has returned.
    void Close();

    std::atomic<bool> drawEnabled{false};
    std::atomic<int> tilePosition{0};
    std::atomic<int> showEnabled{1}; // screen and document channels decode only while set
    std::atomic<bool> rotationBinding{false}; // bound by the chairman's rotation

    // Called on the display thread with each decoded camera picture, after
    // the name overlay, before drawing (benchmarks and tests watch it).
    std::function<void(const AVFrame *)> pictureObserver;

    // ---- filters ----
    std::atomic<bool> textLineOn{false}; // receiving: name overlay; channel 0: banner switch
    void setSenderName(const char *gbkName); // 30-byte GBK field or shorter C string
    QByteArray senderNameGbk() const;
    void SetBanner(bool show, int boxVisible, int boxSite, int textSite, int boxColor, int textColor,
                   const QString &text);
    int VideoFilter(AVCodecContext *context, AVFrame *frame);
    int VideoEncodeFilter(AVCodecContext *context, AVFrame *frame);

    // Description builders (also used by the tests).
    static QString fontFile();
    static QByteArray escapeFilterText(const QByteArray &utf8);
    static int fontSizeForWidth(int width); // 0: no text filter at this width
    static QByteArray nameOverlayDescription(const QByteArray &gbkName, int width, const QString &font);
    struct BannerSettings {
        bool show = false;
        int boxVisible = 0;
        int boxSite = 0;  // 0 top, other bottom
        int textSite = 0; // 0 centre, 1 left, 2 right
        int boxColor = 0;
        int textColor = 2;
        QString text = QStringLiteral("测试");
    };
    static QByteArray outgoingDescription(bool mirror, const BannerSettings &banner, int width, const QString &font);

    // ---- recording ----
    int encode_init_audio();
    // Starts the camera (channel 0) or screen (channel 1) recording. askFileName
    // gets the suggested name and returns the chosen one (empty: cancelled).
    // On failure message says why, in words for the user.
    bool RecordLocalVideo(const std::function<QString(const QString &)> &askFileName, QString *message);
    bool RecordLocalScreen(const std::function<QString(const QString &)> &askFileName, QString *message);
    bool startRecording(RecordKind kind, const QString &fileName, QString *message);
    void RecordAudio(const std::int16_t *frame, int samples); // 960 samples, 16 kHz mono
    void CloseRecord();
    bool isRecording() const { return recordVideo.load() || recordScreen.load(); }
    static QString suggestedRecordName(RecordKind kind, const QString &roomName, const QDateTime &time);
    static void Turn16KTo8K(const std::int16_t *src, std::int16_t *dst);

    std::atomic<bool> recordScreen{false};
    std::atomic<bool> recordVideo{false};
    std::mutex recordMutex;

private:
    struct Encoded {
        std::vector<std::uint8_t> data;
        bool key = false;
    };
    int encodeAndSend(AVFrame *frame, std::uint8_t type, std::uint8_t kind, std::uint8_t orientation,
                      bool cameraCounter);
    int encodeBgra(const std::uint8_t *bgra, bool upsideDown, std::uint8_t type, std::uint8_t orientation);
    int sendMessage(const std::vector<char> &message);
    void freeEncoder();

    void startDisplayThread(DisplayKind kind);
    void displayLoop();
    void decode_video(const std::uint8_t *data, int size, int codec);
    void decode_share(const std::uint8_t *data, int size, int orientation, bool document);
    void decode_screenYUV(const std::uint8_t *data, int size, int orientation);
    bool decodePacket(const std::uint8_t *data, int size);
    bool preparePictureBuffer(int width, int height, AVPixelFormat format, AVFrame *target);
    bool convertDecodedPicture(AVPixelFormat format, int tab, int orientation);
    void destroyDrawing();
    void freeDecoders();
    // Queues a copy of a received packet unless the queue is over its limit;
    // a queued packet becomes the last sequence number seen.
    bool enqueueFrame(const char *data, int size, int seq, int key, int codec, int limit);

    int buildFilter(AVCodecContext *context, AVFrame *frame, const QByteArray &description);
    void freeFilter();

    bool writeVideoPacket(const AVPacket *packet, bool screen);
    void encode_audio(const std::int16_t *samples);
    void freeRecording();

    // encoder
    mutable std::mutex encoderMutex_;
    AVCodecContext *encoder_ = nullptr;
    AVFrame *encodeFrame_ = nullptr;
    AVFrame *filteredFrame_ = nullptr;
    AVPacket *encodePacket_ = nullptr;
    std::vector<std::uint8_t> encodeBuffer;
    SwsContext *bgraScaler_ = nullptr;
    std::atomic<int> encoderWidth_{0};
    std::atomic<int> encoderHeight_{0};
    std::int64_t encoderPts_ = 0;
    std::atomic<std::int32_t> packetSeq{0};

    // receive queue
    mutable std::mutex queueMutex_;
    std::condition_variable queueWake_;
    std::deque<std::unique_ptr<CVideoData>> frameQueue;
    int lastSeq = 0;
    bool waitKeyFrame = false;

    // display thread
    std::thread displayThread_;
    std::atomic<bool> threadStarted{false};
    std::atomic<int> stopThread{0};
    DisplayKind displayKind_ = DisplayKind::None;

    // decoders (display thread only, after start)
    AVCodecContext *decoders_[3] = {nullptr, nullptr, nullptr};
    AVCodecContext *decoder_ = nullptr;
    std::atomic<int> decodersOpen{0};
    int codecChosen = 0;
    int currentCodec = -1;
    AVFrame *decodedFrame_ = nullptr;
    AVPacket *decodePacket_ = nullptr;
    AVFrame *outFrame_ = nullptr;
    std::vector<std::uint8_t> pictureBuffer;
    SwsContext *pictureScaler_ = nullptr;
    int outWidth = 0;
    int outHeight = 0;
    AVPixelFormat outSourceFormat_ = AV_PIX_FMT_NONE;
    bool pictureReady = false;

    // drawing (display thread, or the caller of DrawV4L2Data)
    std::atomic<std::uint64_t> windowId{0};
    std::mutex drawMutex_;
    SDL_Window *sdlWindow_ = nullptr;
    SDL_Renderer *sdlRenderer_ = nullptr;
    SDL_Texture *sdlTexture_ = nullptr;
    std::uint64_t sdlWindowFor_ = 0;
    std::atomic<bool> drawingStale_{false};
    int textureWidth = 0;
    int textureHeight = 0;

    // filters (used by one thread: the display thread or the capture thread)
    AVFilterGraph *filterGraph_ = nullptr;
    AVFilterContext *bufferSource_ = nullptr;
    AVFilterContext *bufferSink_ = nullptr;
    int filterOk = 0;
    int filterWidth_ = -1; // size and mirror setting the graph was built for
    int filterHeight_ = -1;
    bool filterMirror_ = false;
    std::atomic<bool> filterStale_{false}; // name or banner changed: rebuild at the next picture
    mutable std::mutex settingsMutex_;
    QByteArray senderName_;
    BannerSettings banner_;

    // recording
    AVFormatContext *recordContext = nullptr;
    AVStream *audioStream = nullptr;
    AVStream *videoStream = nullptr;
    AVRational videoTimeBase_{1, 25};
    std::int64_t videoFramesWritten = 0;
    std::int64_t recordPtsBase_ = 0; // encoder pts of the first recorded frame
    std::int64_t audioSamplesWritten = 0;
    int audioSampleCounter = 0;
    AVCodecContext *audioEncoder_ = nullptr;
    AVFrame *audioEncodeFrame_ = nullptr;
    AVPacket *audioPacket_ = nullptr;
    std::int16_t audioWork_[480] = {};
};
