#pragma once

// A member's side of the movie stream: the chairman's settings (message 65)
// open the decoders, his video and audio packets (66, 67) wait in two short
// queues, and two threads decode them: the video thread draws each picture
// into the received-movie window, the audio thread converts the sound to
// 16-bit stereo and plays it on the movie output, paced by the chairman's
// measured packet spacing.
//
// Only a stream this client asked for is taken: settings only after it sent
// its consent (message 64), packets only from the chairman it consented to.
//
// Threads: the session's receive thread calls applySettings and
// receivePacket; the GUI thread gives and withdraws the consent and binds
// the window (display()); the two threads, started by the first settings,
// run until stop(). The decoders are swapped as a whole under a lock and
// shared with the threads, so new settings never free a decoder a thread
// still uses. Neither thread decodes, sleeps or plays while holding the
// queue lock the receive thread needs.

#include "SendMovieData.h"
#include "moviedisplay.h"

#include <QByteArray>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct AVFrame;

// One queued packet of message 66 (data padded for the decoder).
struct CMovieVideoData {
    std::vector<std::uint8_t> data;
    int size = 0;
    std::int32_t sequence = 0;
    bool key = false;
};

// One queued packet of message 67.
struct CMovieAudioData {
    std::vector<std::uint8_t> data;
    int size = 0;
    std::int32_t lengthField = 0;
    int delay = 0; // the head's delay byte read as a signed byte
};

class CReceiveMovieData
{
public:
    // Plays converted sound (16-bit stereo at sampleRate()); true when played.
    using SoundOutput = std::function<bool(const char *pcm, int bytes)>;

    static constexpr int kMaxVideoPacket = 500000;
    static constexpr int kMaxAudioPacket = 50000;
    static constexpr int kVideoQueueLimit = 10;
    static constexpr int kAudioQueueLimit = 30;
    static constexpr int kAudioBacklog = 10;
    static constexpr int kConversionBytes = 50000;
    // The largest picture taken (its YUV 4:2:0 bytes); a larger one is dropped.
    static constexpr int kMaxPictureBytes = 16604160;

    CReceiveMovieData();
    ~CReceiveMovieData();
    CReceiveMovieData(const CReceiveMovieData &) = delete;
    CReceiveMovieData &operator=(const CReceiveMovieData &) = delete;

    // Where the sound goes; set before the first settings arrive.
    void setSoundOutput(SoundOutput output);
    // Ends and joins the threads (at the end of the session).
    void stop();

    // ---- consent (GUI thread) ----
    // This client answered sender's movie request with 64.
    void acceptFrom(const QByteArray &gbkSender);
    // This client closed the received movie (68): nothing more is taken.
    void acceptNothing();
    bool isAccepting() const;
    QByteArray acceptedSender() const;

    // ---- the dispatcher (receive thread) ----
    // Message 65's settings block: opens the decoders (new ones unless the
    // streams are the same as before). False when this client did not ask
    // for a stream.
    bool applySettings(const char *block, int length);
    void decode_init_audio(int codecId, int bitRate, int sampleRate, int channels, const std::uint8_t *extra,
                           int extraSize, int frameSize, std::uint32_t channelLayout);
    void decode_init_video(int codecId, int width, int height, const std::uint8_t *extra, int extraSize);
    // A 66 or 67 payload: the head's sender checked, the packet queued.
    // False when it is refused.
    bool receivePacket(std::uint8_t type, const char *payload, int length);
    int Receive_video(const char *data, int size, std::int32_t sequence, int key);
    int Receive_audio(const char *data, int size, std::int32_t lengthField, int delay);

    // ---- showing ----
    // The received-movie window, bound and cleared by the GUI thread.
    MovieDisplaySlot &display() { return display_; }
    // The rate the sound is played at (the settings' audio rate).
    int sampleRate() const { return sampleRate_; }
    bool hasVideoDecoder() const;
    bool hasAudioDecoder() const;
    // The audio decoder's channel layout mask (0 without one).
    std::uint64_t audioLayoutMask() const;
    int queuedVideo() const;
    int queuedAudio() const;
    // Video packets the video thread has finished with (shown or dropped).
    int videoPacketsHandled() const { return videoPacketsHandled_; }

    // Each picture as drawn (YUV 4:2:0) and each converted stretch of sound
    // (16-bit stereo), on the movie threads; for tests and the benchmark.
    std::function<void(const AVFrame *)> pictureObserver;
    std::function<void(const std::int16_t *samples, int frames)> soundObserver;

private:
    struct VideoCodec;
    struct AudioCodec;

    void startThreads();
    void MovieVideoFrameThread();
    void MovieAudioFrameThread();
    void decode_video(const CMovieVideoData &packet);
    void decode_audio(const CMovieAudioData &packet);
    bool createFrameRGB(int width, int height, int format);
    void showPicture(const AVFrame *frame);
    void playSound(AudioCodec &codec, const AVFrame *frame);

    // Consent.
    mutable std::mutex consentMutex_;
    bool accepting_ = false;
    QByteArray acceptedSender_;

    // Decoders: replaced as a whole under codecMutex_, used through copies.
    mutable std::mutex codecMutex_;
    std::shared_ptr<VideoCodec> videoCodec_;
    std::shared_ptr<AudioCodec> audioCodec_;
    MovieSettings settings_;
    bool hasSettings_ = false;
    std::atomic<int> sampleRate_{0};
    int videoGeneration_ = 0; // under codecMutex_

    // Queues.
    mutable std::mutex videoMutex_;
    std::condition_variable videoWake_;
    std::deque<CMovieVideoData> videoQueue;
    mutable std::mutex audioMutex_;
    std::condition_variable audioWake_;
    std::deque<CMovieAudioData> audioQueue;

    // Video thread state.
    std::int32_t lastVideoSeq = 0;
    bool waitVideoKey = false;
    bool scalerReady = false;
    int decodingGeneration_ = 0; // the video decoder last used
    int lastWidth = 0;
    int lastHeight = 0;
    int lastFormat = -1;
    std::vector<std::uint8_t> pictureBuffer;
    AVFrame *outFrame_ = nullptr;
    struct SwsContext *scaler_ = nullptr;

    std::atomic<int> videoPacketsHandled_{0};

    // Audio thread state.
    std::vector<std::uint8_t> conversionBuffer;

    MovieDisplaySlot display_;
    SoundOutput soundOutput_;

    std::mutex threadsMutex_;
    std::thread videoThread_;
    std::thread audioThread_;
    std::atomic<bool> stop_{false};
};
