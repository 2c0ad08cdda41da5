#include "sendqueue.h"

#include "wire.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {
// Byte offsets in a framed video message (video or movie head after the frame head).
constexpr std::size_t kKeyOffset = Wire::kHeadSize + 3;
constexpr std::size_t kSequenceOffset = Wire::kHeadSize + 4;
} // namespace

SendQueue::SendQueue(Limits limits)
    : limits_(limits)
{
}

SendQueue::Kind SendQueue::kindOf(std::uint8_t type)
{
    switch (type) {
    case Wire::Video:
    case Wire::Screen:
    case Wire::Document:
    case Wire::MovieVideo:
        return Kind::Video;
    case Wire::Audio:
    case Wire::MovieAudio:
        return Kind::Audio;
    default:
        return Kind::Control;
    }
}

int SendQueue::streamIndex(std::uint8_t type)
{
    switch (type) {
    case Wire::Video:
        return 0;
    case Wire::Screen:
        return 1;
    case Wire::Document:
        return 2;
    default:
        return 3; // the movie
    }
}

SendQueue::Result SendQueue::push(std::vector<char> frame, Clock::time_point now)
{
    const std::uint8_t type = frame.size() > 8 ? static_cast<std::uint8_t>(frame[8]) : 0;
    switch (kindOf(type)) {
    case Kind::Video:
        return pushVideo(std::move(frame), now);
    case Kind::Audio: {
        if (audioFrames_ >= limits_.audioFrames)
            dropOldestAudio();
        ++audioFrames_;
        // Before the pictures at the back; after everything else, so that
        // no control message (the login record first of all) is overtaken.
        auto place = frames_.end();
        while (place != frames_.begin() && std::prev(place)->kind == Kind::Video)
            --place;
        frames_.insert(place, Entry{std::move(frame), Kind::Audio, now});
        return Result::Queued;
    }
    case Kind::Control:
        break;
    }
    // One message always fits, however large.
    if (controlBytes_ > 0 && controlBytes_ + frame.size() > limits_.controlBytes)
        return Result::ControlOverflow;
    controlBytes_ += frame.size();
    frames_.push_back(Entry{std::move(frame), Kind::Control, now});
    return Result::Queued;
}

SendQueue::Result SendQueue::pushVideo(std::vector<char> frame, Clock::time_point now)
{
    VideoStream &stream = streams_[static_cast<std::size_t>(streamIndex(static_cast<std::uint8_t>(frame[8])))];
    const bool key = frame.size() > kKeyOffset && frame[kKeyOffset] == 1;
    std::int32_t sequence = 0;
    if (frame.size() >= kSequenceOffset + sizeof(sequence))
        std::memcpy(&sequence, frame.data() + kSequenceOffset, sizeof(sequence));
    // A frame without a sequence number (the test video's) leaves no gap a
    // receiver could see: only the bound applies to it.
    if (stream.waitingForKey && !key && sequence != 0)
        return Result::VideoDropped; // its key frame was asked for at the drop
    if (videoBytes_ > 0 && videoBytes_ + frame.size() > limits_.videoBytes) {
        if (sequence != 0)
            stream.waitingForKey = true;
        stream.keyFrameRequested = true;
        return Result::VideoDropped;
    }
    if (key)
        stream.waitingForKey = false;
    videoBytes_ += frame.size();
    frames_.push_back(Entry{std::move(frame), Kind::Video, now, key, sequence});
    return Result::Queued;
}

std::vector<std::uint8_t> SendQueue::dropStaleVideo(Clock::time_point now)
{
    std::vector<std::uint8_t> dropped;
    // Streams that lost a frame here: their frames go up to their next key frame.
    std::array<bool, 4> cut{};
    bool anyCut = false;
    for (auto entry = frames_.begin(); entry != frames_.end();) {
        if (entry->kind != Kind::Video) {
            ++entry;
            continue;
        }
        const auto type = static_cast<std::uint8_t>(entry->frame[8]);
        const auto index = static_cast<std::size_t>(streamIndex(type));
        const bool stale = now - entry->queuedAt > limits_.videoAge;
        // Video keeps its order: the pictures after a fresh one are fresh too.
        if (!stale && !anyCut)
            break;
        if (stale || (cut[index] && !entry->key)) {
            // A frame without a sequence number leaves no gap a receiver could see.
            if (entry->sequence != 0) {
                cut[index] = true;
                anyCut = true;
            }
            videoBytes_ -= entry->frame.size();
            dropped.push_back(type);
            entry = frames_.erase(entry);
            continue;
        }
        cut[index] = false;
        anyCut = std::find(cut.begin(), cut.end(), true) != cut.end();
        ++entry;
    }
    for (std::size_t index = 0; index < cut.size(); ++index) {
        if (cut[index]) {
            streams_[index].waitingForKey = true;
            streams_[index].keyFrameRequested = true;
        }
    }
    return dropped;
}

bool SendQueue::nextIsPrompt() const
{
    if (frames_.empty())
        return false;
    const Entry &next = frames_.front();
    return next.kind == Kind::Audio || (next.kind == Kind::Control && next.frame.size() <= kShortControlBytes);
}

void SendQueue::dropOldestAudio()
{
    const auto oldest =
        std::find_if(frames_.begin(), frames_.end(), [](const Entry &entry) { return entry.kind == Kind::Audio; });
    if (oldest == frames_.end())
        return;
    forget(*oldest);
    frames_.erase(oldest);
}

void SendQueue::forget(const Entry &entry)
{
    switch (entry.kind) {
    case Kind::Video:
        videoBytes_ -= entry.frame.size();
        break;
    case Kind::Audio:
        --audioFrames_;
        break;
    case Kind::Control:
        controlBytes_ -= entry.frame.size();
        break;
    }
}

std::vector<char> SendQueue::pop()
{
    Entry entry = std::move(frames_.front());
    frames_.pop_front();
    forget(entry);
    return std::move(entry.frame);
}

void SendQueue::dropVideo()
{
    frames_.erase(std::remove_if(frames_.begin(), frames_.end(),
                                 [](const Entry &entry) { return entry.kind == Kind::Video; }),
                  frames_.end());
    videoBytes_ = 0;
}

void SendQueue::clear()
{
    frames_.clear();
    videoBytes_ = 0;
    audioFrames_ = 0;
    controlBytes_ = 0;
    streams_ = {};
}

bool SendQueue::takeKeyFrameRequest(std::uint8_t type)
{
    if (kindOf(type) != Kind::Video)
        return false;
    VideoStream &stream = streams_[static_cast<std::size_t>(streamIndex(type))];
    const bool requested = stream.keyFrameRequested;
    stream.keyFrameRequested = false;
    return requested;
}
