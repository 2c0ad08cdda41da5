#pragma once

// The framed messages a connection has still to write, in the order they
// were given, within bounds, except that audio goes before the pictures
// waiting (never before a control message given earlier): voice is what a
// meeting cannot lose, and it costs little. When the network stalls the
// queue grows: a video frame (types 12, 32, 38 and the movie's 66) that
// would take the queued video past its bound is dropped, and so is one that
// waited longer than a picture is worth (dropStaleVideo), so that what is
// drawn stays current. After a drop the stream's frames are dropped up to its
// next key frame, since a receiver can decode nothing before one; the
// stream's encoder is asked for one (takeKeyFrameRequest). Audio (13, 67)
// keeps its newest frames: the oldest queued one gives way. Everything else
// (control messages, the file store's data) is kept up to its bound; beyond
// it the connection is not worth keeping and push says so.
//
// Not thread-safe: the connection guards it with its own lock.

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

class SendQueue
{
public:
    using Clock = std::chrono::steady_clock;

    struct Limits {
        std::size_t videoBytes = 1024 * 1024;
        std::chrono::milliseconds videoAge{1000};
        std::size_t audioFrames = 50; // 3 s of microphone
        std::size_t controlBytes = 8 * 1024 * 1024;
    };
    // The largest control message nextIsPrompt counts as short.
    static constexpr std::size_t kShortControlBytes = 4096;
    enum class Kind { Control, Audio, Video };
    enum class Result {
        Queued,
        VideoDropped,    // the frame, a video frame, was dropped
        ControlOverflow, // nothing was queued: the control bound is reached
    };

    SendQueue() = default;
    explicit SendQueue(Limits limits);

    static Kind kindOf(std::uint8_t type);

    // frame: one whole message, frame head included; now: when it was given.
    Result push(std::vector<char> frame, Clock::time_point now);
    bool empty() const { return frames_.empty(); }
    // The next frame is voice or a short control message: little, and
    // nothing a meeting can do without (the pictures and the file store's
    // data are what fill a path).
    bool nextIsPrompt() const;
    // The next frame to write; the queue must not be empty.
    std::vector<char> pop();
    // Drops the video frames queued longer than the age bound, and their
    // streams' frames up to the next key frame. The message types of the
    // frames dropped, one per frame.
    std::vector<std::uint8_t> dropStaleVideo(Clock::time_point now);
    // A closing connection sends what was said, not the pictures queued.
    void dropVideo();
    void clear();

    // True once after a frame of that video type was dropped.
    bool takeKeyFrameRequest(std::uint8_t type);

    // Bytes of control messages waiting (what the file upload paces itself by).
    std::size_t controlBytes() const { return controlBytes_; }
    std::size_t videoBytes() const { return videoBytes_; }
    std::size_t audioFrames() const { return audioFrames_; }

private:
    struct Entry {
        std::vector<char> frame;
        Kind kind;
        Clock::time_point queuedAt;
        bool key = false;          // video: a key frame
        std::int32_t sequence = 0; // video: 0 when the sender numbers nothing
    };
    struct VideoStream {
        bool waitingForKey = false;
        bool keyFrameRequested = false;
    };
    static int streamIndex(std::uint8_t type);
    Result pushVideo(std::vector<char> frame, Clock::time_point now);
    void dropOldestAudio();
    void forget(const Entry &entry);

    Limits limits_;
    std::deque<Entry> frames_;
    std::size_t videoBytes_ = 0;
    std::size_t audioFrames_ = 0;
    std::size_t controlBytes_ = 0;
    std::array<VideoStream, 4> streams_{};
};
