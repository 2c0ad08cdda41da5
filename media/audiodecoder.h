#pragma once

// The movie player's sound: AudioDecoder decodes the movie's audio packets
// inside the audio device's callback, resamples them to what the device
// plays and mixes them in at the player's volume. Its clock is the clock the
// player's video is paced on.
//
// Threads: opened and closed on the player's reader thread, packets queued
// there; the callback and decodeAudio run on the audio device's thread,
// which owns the buffer fields. Another thread resets them only under the
// device's lock (emptyAudioData). The flags, the volume and the clock are
// atomics read from any thread.

#include "avpacketqueue.h"

#include <QObject>
#include <QString>

#include <SDL_audio.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/channel_layout.h>
}

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVStream;
struct SwrContext;
class CSendMovieData;

// The device the movie's sound is played on: SDL's single legacy device in
// the program; tests bring one that grants what they choose and whose
// callback they run themselves.
class MovieAudioDevice
{
public:
    virtual ~MovieAudioDevice() = default;
    // Opens the device with wanted (callback included); granted is what it
    // plays. False, with errorText(), when it refuses.
    virtual bool open(const SDL_AudioSpec &wanted, SDL_AudioSpec *granted) = 0;
    virtual QString errorText() const = 0;
    // Starts calling the callback (the device opens paused).
    virtual void start() = 0;
    virtual void close() = 0;
    // Held while another thread changes what the callback uses.
    virtual void lock() = 0;
    virtual void unlock() = 0;
};

class SdlMovieAudioDevice : public MovieAudioDevice
{
public:
    bool open(const SDL_AudioSpec &wanted, SDL_AudioSpec *granted) override;
    QString errorText() const override { return error_; }
    void start() override;
    void close() override;
    void lock() override;
    void unlock() override;

private:
    QString error_;
    bool open_ = false;
};

class AudioDecoder : public QObject
{
    Q_OBJECT

public:
    explicit AudioDecoder(QObject *parent = nullptr);
    ~AudioDecoder() override;

    // The device for the next openAudio (SDL's unless a test sets another).
    void setDevice(std::unique_ptr<MovieAudioDevice> device);

    // 0 when the stream's decoder and the device are open, -1 otherwise.
    int openAudio(AVFormatContext *formatContext, int streamIndex);
    void packetEnqueue(AVPacket *packet);
    void pauseAudio(bool pause) { isPause = pause; }
    void stopAudio() { isStop = true; }
    // Forgets what is buffered and queued (a seek, a new movie).
    void emptyAudioData();
    // emptyAudioData, the device closed, the decoder freed.
    void closeAudio();

    int getVolume() const { return volume; }
    void setVolume(int value);
    // Seconds of audio handed to the device so far.
    double getAudioClock() const;
    // Any thread: a stream is open and playing on the device.
    bool hasStream() const { return bytesPerSecond_.load() > 0; }
    // The queue ran dry after the end of the file since the last openAudio
    // (a late report of an earlier movie finds it clear).
    bool hasPlayedToEnd() const { return playedToEnd_; }
    int queuedPackets() const { return packetQueue.queueSize(); }
    // What the device granted (valid after openAudio).
    const SDL_AudioSpec &grantedSpec() const { return spec; }
    int outputBytesPerSample() const { return bytesPerSample; }

    // Decodes one packet into the output buffer; its size in bytes, or a
    // negative value for nothing this time.
    int decodeAudio();
    static void audioCallback(void *userdata, std::uint8_t *stream, int len);

    // The movie sender the packets are handed to before decoding.
    CSendMovieData *sender = nullptr;

public slots:
    void readFileFinished() { isReadFinished = true; }
    // A seek: the reader reads the file again (the reader's thread).
    void readFileResumed() { isReadFinished = false; }
    // A seek was asked for and is not made yet: an empty queue is no end.
    void setSeekPending(bool pending) { seekPending_ = pending; }

signals:
    // The queue ran dry after the end of the file.
    void playFinished();

private:
    void fill(std::uint8_t *stream, int len);
    bool makeResampler(const AVFrame *frame, const AVChannelLayout &inputLayout);
    void freeDecoder();

    std::atomic<bool> isStop{false};
    std::atomic<bool> isPause{false};
    std::atomic<bool> isReadFinished{false};
    std::atomic<bool> seekPending_{false};
    std::atomic<bool> playedToEnd_{false};
    std::int64_t totalTime = 0;
    std::atomic<double> audioClock{0.0};
    std::atomic<int> volume{SDL_MIX_MAXVOLUME};
    AVStream *audioStream = nullptr;

    // The device thread's buffer (see the header comment).
    const std::uint8_t *audioBuf = nullptr;
    // audioBuf holds samples (not silence): what is left of it is not yet played.
    std::atomic<bool> audioBufHoldsSamples_{false};
    // The device's bytes per second while a stream is open, 0 otherwise: what
    // other threads read of the stream (the decoder thread opens and frees it).
    std::atomic<int> bytesPerSecond_{0};
    std::atomic<int> audioBufSize{0};
    std::vector<std::uint8_t> audioBuf1;
    std::atomic<int> audioBufIndex{0};

    SDL_AudioSpec spec{};
    int wantedFormat = AUDIO_F32LSB;
    std::uint8_t bytesPerSample = 4;

    SwrContext *swrContext = nullptr;
    AVChannelLayout outChannelLayout{};
    int outSampleFormat = -1;
    AVChannelLayout srcChannelLayout{};
    int srcSampleFormat = -1;
    int srcSampleRate = 0;

    AVCodecContext *codecContext = nullptr;
    AVFrame *frame_ = nullptr;
    AVPacket *packet = nullptr;
    AvPacketQueue packetQueue;
    int sendReturn = 0;

    std::unique_ptr<MovieAudioDevice> device_;
    bool deviceOpen_ = false;
};
