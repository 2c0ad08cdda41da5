#pragma once

// CFFmpgLink: one codec channel, composed of one small class per role:
//
//   VideoSender     encodes local pictures (H.264) and sends them as media messages
//   VideoReceiver   takes received frames in (gate, queue), runs the display thread, decodes
//   VideoPresenter  draws pictures into a native window or hands them to the GUI
//   VideoFilters    name overlay on received pictures; mirror and banner on outgoing ones
//   VideoRecorder   writes the sent packets and the room's audio into a local file
//   CAudioSender    encodes the microphone's frames (Opus) and sends them (channel 0)
//
// The session holds three channels for the local user's outgoing streams
// (0 camera and microphone, 1 screen, 2 document area); every bound video
// window has one more that receives, decodes and draws one remote camera.
// Everything a channel sends, counts or shows goes through the MediaSink its
// owner hands it; settings the owner changes at run time are the switches
// and gates below (atomics, read by the channel's threads without a lock).
//
// A new video source (a camera, a movie) opens the encoder with encode_init
// at its picture size and hands each picture to encode_video_v4l2 (YUV 4:2:0)
// or encode_screen / encode_file (BGRA), from a thread of its own; the
// channel sends only while the stream's gate is set. A new receiver binds a
// channel to a native window (SetWindowID, decode_init_videoCodec,
// CreateDisplayThread, drawEnabled) and feeds it HandleVideoFrame.
//
// Threads: see each role's header. Close() stops the display thread and
// waits for it before the codecs are freed; the owner deletes a channel only
// after Close() has returned. Worker threads never touch widgets: pictures
// leave as QImage copies through the sink.

#include "audiosender.h"
#include "mediahead.h"
#include "mediasink.h"
#include "sendgate.h"
#include "videofilters.h"
#include "videopresenter.h"
#include "videoreceiver.h"
#include "videorecorder.h"
#include "videosender.h"

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QString>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

class CFFmpgLink
{
public:
    using RecordKind = VideoRecorder::Kind;
    using BannerSettings = VideoFilters::BannerSettings;

    // sink: where the channel sends, counts and shows; it must outlive the
    // channel. nullptr: nothing goes anywhere (a channel that only decodes).
    explicit CFFmpgLink(MediaSink *sink = nullptr);
    ~CFFmpgLink();
    CFFmpgLink(const CFFmpgLink &) = delete;
    CFFmpgLink &operator=(const CFFmpgLink &) = delete;

    // ---- sending (VideoSender) ----
    SendGate sendVideo;               // camera, type 12
    std::atomic<int> sendDocument{0}; // document area, type 38
    SendGate sendScreen;              // screen, type 32 (also gates the screen grabber)
    // sendAudio (microphone, type 13) and localUserId: below, with the
    // other members the roles own.

    // Opens (or reopens) the H.264 encoder for one picture size; the sequence
    // restarts and the next packet is a key frame. 1 on success, 0 when the
    // encoder is missing or cannot be opened (the senders then produce nothing).
    int encode_init(int width, int height, int fps, int quality);
    int encode_video_v4l2(const std::uint8_t *yuv); // YUV 4:2:0 planar of the encoder's size
    int encode_screen(const std::uint8_t *bgra);    // 32-bit BGRA, width * 4 bytes per row
    int encode_file(const std::uint8_t *bgra);      // as encode_screen, sent upside down as type 38
    int encoderWidth() const { return sender_.width(); }
    int encoderHeight() const { return sender_.height(); }
    std::int32_t packetSequence() const { return sender_.packetSequence(); }

    // ---- Opus, the microphone (CAudioSender) ----
    int InitOpusAudio();
    void ReleaseOpusAudio();
    void SetAGC(bool on);
    int EnCode(const std::int16_t *pcm, unsigned char *scratch);
    bool hasOpusEncoder() const { return audioSender_.hasEncoder(); }
    // Channel 0: the mixing thread's 60 ms frame (16 kHz mono, 960 samples).
    std::int16_t *audioFrame = nullptr;
    // ---- end of Opus ----

    // ---- receiving (VideoReceiver) ----
    int HandleVideoFrame(const char *data, int size, std::atomic<std::int64_t> &lostCount,
                         std::atomic<std::int64_t> &overflowCount, int seq, int key, int codec,
                         std::atomic<std::int64_t> &lostInterval)
    {
        return receiver_.HandleVideoFrame(data, size, lostCount, overflowCount, seq, key, codec, lostInterval);
    }
    int HandleScreenFrame(const char *data, int size, int seq, int key, int orientation)
    {
        return receiver_.HandleScreenFrame(data, size, seq, key, orientation);
    }
    int queuedFrames() const { return receiver_.queuedFrames(); }
    void CreateDisplayThread();       // remote camera tile
    void CreateScreenDisplayThread(); // channel 1
    void CreateFileDisplayThread();   // channel 2
    bool displayThreadStarted() const { return receiver_.started(); }
    void decode_init_videoCodec() { receiver_.decode_init_videoCodec(); }
    void SelectCodec(int codec) { receiver_.SelectCodec(codec); }
    void decode_init(int codec) { receiver_.decode_init(codec); }
    // How long a stream may pause before the channel frees its decoder and
    // pictures (before the display thread starts; tests shorten it).
    void setStreamEndDelay(std::chrono::milliseconds delay) { receiver_.setStreamEndDelay(delay); }
    bool hasOpenDecoder() const { return receiver_.hasOpenDecoder(); }
    // The channel is bound to another user (any thread): decoding starts
    // afresh at the new stream's next key frame.
    void restartStream() { receiver_.restartStream(); }
    // Stops the display thread (waits for it), then frees the codecs. The
    // owner deletes the channel only after Close has returned.
    void Close();

    std::atomic<bool> drawEnabled{false};     // the bound tile is shown: draw into it
    std::atomic<int> tilePosition{0};
    std::atomic<int> showEnabled{1};          // screen and document channels decode only while set
    std::atomic<bool> rotationBinding{false}; // bound by the chairman's rotation

    // ---- showing (VideoPresenter) ----
    void SetWindowID(std::uint64_t id) { presenter_.SetWindowID(id); }
    std::uint64_t windowID() const { return presenter_.windowID(); }
    // The native window was resized (GUI thread, under the layout lock):
    // the next picture is drawn over the whole new size. Safe from any thread.
    void ResizeDrawing(int width, int height) { presenter_.ResizeDrawing(width, height); }
    // Whether the window can be seen now (GUI thread): pictures for a window
    // nobody sees are decoded but neither converted nor drawn.
    void setWindowSeen(bool seen) { presenter_.setWindowSeen(seen); }
    bool windowSeen() const { return presenter_.windowSeen(); }
    // Whether the window shows this channel's pictures; binding another
    // stream makes the channel wait for its first picture again.
    bool showsPicture() const { return presenter_.showsPicture(); }
    void awaitFirstPicture() { presenter_.awaitPicture(); }
    void setSharedMemoryAllowed(bool allowed) { presenter_.setSharedMemoryAllowed(allowed); }
    void SetFpPosition(int position) { tilePosition = position; }
    int DrawData(const AVFrame *frame, int width, int height) { return presenter_.DrawData(frame, width, height); }
    int DrawV4L2Data(const std::uint8_t *yuv, int width, int height)
    {
        return presenter_.DrawV4L2Data(yuv, width, height);
    }
    // A shared screen is either handed to the GUI as a picture (0) or drawn
    // into the channel's window (1, the efficiency mode). The GUI
    // thread switches it; a picture being handed over finishes first.
    void SetScreenPictureMode(int mode) { presenter_.SetScreenPictureMode(mode); }
    int screenPictureMode() const { return presenter_.screenPictureMode(); }
    // pictureObserver and latencyStripe: below, with the other members the roles own.
    std::int64_t drawnPictures() const { return presenter_.drawnPictures(); }
    std::vector<int> takeLatencies() { return presenter_.takeLatencies(); }

    // ---- cameras ----
    // A thread that drew into the window without being the display thread
    // (a camera's capture thread, the network camera's reader) lets go of
    // its drawing objects as it ends: SDL's belong to the thread that
    // made them.
    void ReleaseDrawing() { presenter_.destroyDrawing(); }
    // Decodes one camera packet on the calling thread and shows it as a
    // display thread would (name overlay, then drawn while drawEnabled).
    // For a channel that runs no display thread: the network camera's
    // preview, fed by its reader.
    // key: the packet holds a key frame (decoding starts at one).
    int decode_video(const char *data, int size, int codec, bool key);
    // ---- end of cameras ----

    // ---- filters (VideoFilters) ----
    std::atomic<bool> textLineOn{false}; // receiving: name overlay; channel 0: banner switch
    std::atomic<int> isMirrorVideo{0};   // channel 0: outgoing camera picture mirrored
    void setSenderName(const char *gbkName) { filters_.setSenderName(gbkName); }
    QByteArray senderNameGbk() const { return filters_.senderNameGbk(); }
    void SetBanner(bool show, int boxVisible, int boxSite, int textSite, int boxColor, int textColor,
                   const QString &text);
    // The banner as last set; show is the banner switch.
    BannerSettings bannerSettings() const
    {
        BannerSettings banner = filters_.banner();
        banner.show = textLineOn;
        return banner;
    }
    // The name overlay (while textLineOn) on a received picture, and mirror
    // and banner on the outgoing one; the frame is filtered in place. Each
    // returns whether its switch was on.
    int VideoFilter(AVCodecContext *context, AVFrame *frame);
    int VideoEncodeFilter(AVCodecContext *context, AVFrame *frame);

    // ---- recording (VideoRecorder) ----
    int encode_init_audio() { return recorder_.encode_init_audio(); }
    // Starts the camera (channel 0) or screen (channel 1) recording: its
    // stream's gate is held open and askFileName gets the suggested name
    // (made with roomName) and returns the chosen one (empty: cancelled). On
    // failure message says why, in words for the user, and the gate is put
    // back.
    bool RecordLocalVideo(const QString &roomName, const std::function<QString(const QString &)> &askFileName,
                          QString *message);
    bool RecordLocalScreen(const QString &roomName, const std::function<QString(const QString &)> &askFileName,
                           QString *message);
    bool startRecording(RecordKind kind, const QString &fileName, QString *message);
    void RecordAudio(const std::int16_t *frame, int samples) { recorder_.RecordAudio(frame, samples); }
    // Ends the recording; the gate it held goes back to what the room or
    // the user asked for.
    void CloseRecord();
    bool isRecording() const { return recorder_.isRecording(); }
    // recordScreen, recordVideo: below, with the other members the roles own.

private:
    enum class DisplayKind { None, Camera, Screen, Document };
    void startDisplayThread(DisplayKind kind);
    // The display thread's work on one received frame.
    void showItem(const CVideoData &item);
    // A decoded camera picture: the name overlay, then drawn while the bound
    // tile is shown and seen.
    void showDecoded(AVCodecContext *decoder, AVFrame *picture);
    bool recordWithGate(RecordKind kind, SendGate &gate, const QString &roomName,
                        const std::function<QString(const QString &)> &askFileName, QString *message);

    MediaSink &sink_;
    VideoRecorder recorder_;
    VideoSender sender_;
    CAudioSender audioSender_;
    VideoFilters filters_;
    VideoPresenter presenter_;
    VideoReceiver receiver_; // after the others: its display thread uses them
    DisplayKind displayKind_ = DisplayKind::None;

public:
    // Members the roles own, named here as callers know them (declared after
    // the roles, which must exist first).
    // Called on the display thread with each shown camera picture, before
    // drawing (benchmarks and tests watch it).
    std::function<void(const AVFrame *)> &pictureObserver = presenter_.pictureObserver;
    // Benchmark runs: keep each drawn picture's send-to-draw time (see
    // VideoPresenter::latencyStripe; takeLatencies reads them).
    std::atomic<bool> &latencyStripe = presenter_.latencyStripe;
    std::atomic<bool> &recordScreen = recorder_.recordScreen; // the running recording's kind
    std::atomic<bool> &recordVideo = recorder_.recordVideo;
    std::atomic<int> &sendAudio = audioSender_.sendAudio;     // microphone, type 13
    std::atomic<int> &localUserId = audioSender_.localUserId; // written into the audio head
};
