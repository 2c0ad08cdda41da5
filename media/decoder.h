#pragma once

// The chairman's movie player engine. Decoder opens and demultiplexes a
// movie file or network stream on its own thread (run), decodes, paces and
// draws the video on an SDL thread "video_thread", and leaves the audio to
// its AudioDecoder, which decodes inside the audio device's callback. Every
// packet goes to the room (CSendMovieData) just before it is decoded here,
// so the room receives the compressed stream at the pace it plays locally.
//
// A source plays as "video" (a video stream is required; its audio plays
// when present) or "music" (an audio stream is required; video packets are
// dropped).
//
// Threads: the object lives on the GUI thread, where its slots run and the
// player dialog calls it. run() is the reader thread; videoThread the SDL
// video thread; the audio callback SDL's audio thread. They share the flags,
// the clocks and the play state as atomics; the packet queues have their own
// locks; the pictures go out through display(), which the dialog sets and
// clears. Signals reach the dialog queued. stopVideo and decoderFile wait
// on the GUI thread until the reader (and with it the video thread) has
// ended; a network read is interrupted by the stop.

#include "SendMovieData.h"
#include "audiodecoder.h"
#include "avpacketqueue.h"
#include "moviedisplay.h"

#include <QImage>
#include <QString>
#include <QThread>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

struct AVCodecContext;
struct AVFilterContext;
struct AVFilterGraph;
struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct SDL_Thread;
struct SwsContext;

class Decoder : public QThread, public CSendMovieData
{
    Q_OBJECT

public:
    enum PlayState { STOP = 0, PAUSE = 1, PLAYING = 2, FINISH = 3 };
    Q_ENUM(PlayState)

    explicit Decoder(MovieSink &sink, QObject *parent = nullptr);
    ~Decoder() override;

    // Where the pictures are drawn (the player dialog once it is bound).
    MovieDisplaySlot &display() { return display_; }
    AudioDecoder *audio() { return audioDecoder; }
    PlayState state() const { return playState; }

    int getVolume() const;
    void setVolume(int volume);
    // Seconds played: the audio clock, 0 for a movie without audio.
    double getCurrentTime() const;
    // The picture shown last (empty when none was shown yet).
    QImage currentPicture() const;
    // Seeks to pos microseconds; ignored while a seek is pending.
    void seekProgress(qint64 pos);

    static int isRealtime(AVFormatContext *formatContext);
    // The room's limits for a video stream: a declared bit rate of 4 Mb/s or
    // more, or a picture larger than 1920 x 1080.
    static MovieRefusal checkLimits(std::int64_t bitRate, int width, int height);
    // The protocols a source may open: the file alone for a local movie, the
    // streaming ones for a network address.
    static QString protocolWhitelist(const QString &source);

    // Each shown picture (YUV 4:2:0), on the video thread, before drawing;
    // for tests and the benchmark.
    std::function<void(const AVFrame *)> pictureObserver;

public slots:
    void decoderFile(QString file, QString type);
    void stopVideo();
    void pauseVideo();
    void audioFinished();

signals:
    void readFinished();
    void gotVideoTime(qint64 time);
    void playStateChanged(Decoder::PlayState state);
    void gotVideo(QImage image);

protected:
    void run() override;

private:
    void clearData();
    void setPlayState(PlayState state);
    void stopRunning();
    bool openVideoDecoder();
    int initFilter();
    void readLoop();
    void seek();
    void cleanUp();
    static int interruptCallback(void *opaque);
    static int videoThreadEntry(void *opaque);
    void videoThread();
    void showPictures(AVFrame *frame);
    void synchronize(const AVFrame *frame, double &pts);
    // Waits until the picture is due; false when a seek made it stale.
    bool pace();
    void showPicture(const AVFrame *frame);
    bool isMusic() const { return currentType == QLatin1String("music"); }

    int videoIndex = -1;
    int audioIndex = -1;
    int subtitleIndex = -1;
    QString currentFile;
    QString currentType;
    std::atomic<std::int64_t> totalTime{0};
    std::atomic<std::int64_t> seekPos{0};
    std::atomic<PlayState> playState{STOP};
    std::atomic<bool> isStop{false};
    std::atomic<bool> isStopByUser{false};
    std::atomic<bool> isPause{false};
    std::atomic<bool> isSeek{false};
    std::atomic<bool> isReadFinished{false};
    std::atomic<bool> isVideoFinished{false};
    // Counts the seeks made: a picture waited for across one is dropped.
    std::atomic<int> seekGeneration_{0};
    // The seek whose flush packet the video thread took last: its pictures
    // are from before any later seek (video thread; the reader sets it
    // before starting that thread).
    int videoGeneration_ = 0;

    AVFormatContext *formatContext = nullptr;
    AVCodecContext *videoCodecContext = nullptr;
    AvPacketQueue videoQueue;
    AVStream *videoStream = nullptr;
    double videoClock = 0.0; // video thread only
    AudioDecoder *audioDecoder = nullptr;
    AVFilterGraph *filterGraph = nullptr;
    AVFilterContext *filterSource = nullptr;
    AVFilterContext *filterSink = nullptr;
    SDL_Thread *videoThreadHandle = nullptr;
    bool demuxerPaused_ = false; // reader thread only

    // The picture drawn (video thread; serves one movie after another). The
    // video thread writes it under pictureMutex_, currentPicture reads it so.
    mutable std::mutex pictureMutex_;
    SwsContext *scaler = nullptr;
    int scalerWidth = 0;
    int scalerHeight = 0;
    int scalerFormat = -1;
    std::vector<std::uint8_t> pictureBuffer;
    AVFrame *picture = nullptr;

    MovieDisplaySlot display_;
};

Q_DECLARE_METATYPE(Decoder::PlayState)
