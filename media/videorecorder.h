#pragma once

// Local recording of a codec channel: the H.264 packets the channel's
// encoder sends, plus the room's audio (the mixing thread's 60 ms frames)
// as G.726 at 8 kHz, written by the muxer the file name asks for (".wmv":
// ASF).
//
// Threads: the muxer is used by the encoding thread (packets), the GUI
// thread (start, stop) and the audio mixing thread (RecordAudio); every use
// is under recordMutex_. The flags are atomics read without the lock as a
// quick test. Lock order: the encoder's lock (VideoSender) before this one.

#include <QDateTime>
#include <QString>

#include <atomic>
#include <cstdint>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

class VideoRecorder
{
public:
    enum class Kind { Camera, Screen };

    // Screen packets above this size are not written into a recording.
    static constexpr int kMaxRecordedScreenPacket = 1100000;

    VideoRecorder() = default;
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder &) = delete;
    VideoRecorder &operator=(const VideoRecorder &) = delete;

    // The G.726 encoder; 1 when it is ready.
    int encode_init_audio();
    // Opens fileName and writes its header. encoder: the channel's H.264
    // encoder (null while none is open), nextPts: the presentation time of
    // the next picture it encodes; both read under the encoder's lock. On
    // failure message says why, in words for the user.
    bool start(Kind kind, const QString &fileName, const AVCodecContext *encoder, std::int64_t nextPts,
               QString *message);
    void RecordAudio(const std::int16_t *frame, int samples); // 960 samples, 16 kHz mono
    void CloseRecord();
    bool isRecording() const { return recordVideo.load() || recordScreen.load(); }

    // ---- from the encoder, under its lock ----
    // A picture goes into the encoder: the video time moves on.
    void frameEncoding();
    // Writes one encoded packet; false when it was not written.
    bool writeVideoPacket(const AVPacket *packet, bool screen);

    static QString suggestedRecordName(Kind kind, const QString &roomName, const QDateTime &time);
    static void Turn16KTo8K(const std::int16_t *src, std::int16_t *dst);

    std::atomic<bool> recordScreen{false};
    std::atomic<bool> recordVideo{false};

private:
    void encode_audio(const std::int16_t *samples);
    void freeRecording();

    std::mutex recordMutex_;
    AVFormatContext *recordContext = nullptr;
    AVStream *audioStream = nullptr;
    AVStream *videoStream = nullptr;
    AVRational videoTimeBase_{1, 25};
    std::int64_t videoFramesWritten = 0;
    std::int64_t recordPtsBase_ = 0; // encoder pts of the first recorded picture
    std::int64_t audioSamplesWritten = 0;
    int audioSampleCounter = 0;
    AVCodecContext *audioEncoder_ = nullptr;
    AVFrame *audioEncodeFrame_ = nullptr;
    AVPacket *audioPacket_ = nullptr;
    std::int16_t audioWork_[480] = {};
};
