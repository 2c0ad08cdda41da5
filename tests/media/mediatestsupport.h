#pragma once

// Synthetic pictures and a media sink that records what a codec channel
// sends and shows: the media library's tests need no session.

#include "ffmpeglink.h"
#include "gbktext.h"
#include "mediahead.h"
#include "mediasink.h"
#include "wire.h"

#include <QCoreApplication>
#include <QImage>
#include <QThread>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace mediatest {

// A YUV 4:2:0 picture with a moving diagonal gradient (frame n).
inline std::vector<std::uint8_t> syntheticYuv(int width, int height, int n)
{
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width * height * 3 / 2));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture[static_cast<std::size_t>(y * width + x)] = static_cast<std::uint8_t>((x + y + 4 * n) & 0xFF);
    std::memset(picture.data() + width * height, 128, static_cast<std::size_t>(width * height / 2));
    return picture;
}

// A BGRA picture: white above the middle, black below.
inline std::vector<std::uint8_t> whiteOverBlackBgra(int width, int height)
{
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width * height * 4), 0);
    for (int y = 0; y < height / 2; ++y)
        std::memset(picture.data() + y * width * 4, 0xFF, static_cast<std::size_t>(width * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture[static_cast<std::size_t>((y * width + x) * 4 + 3)] = 0xFF;
    return picture;
}

// A YUV 4:2:0 picture of one colour.
inline std::vector<std::uint8_t> solidYuv(int width, int height, std::uint8_t y, std::uint8_t u, std::uint8_t v)
{
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(width * height * 3 / 2));
    std::memset(picture.data(), y, static_cast<std::size_t>(width * height));
    std::memset(picture.data() + width * height, u, static_cast<std::size_t>(width * height / 4));
    std::memset(picture.data() + width * height * 5 / 4, v, static_cast<std::size_t>(width * height / 4));
    return picture;
}

// One sent message, split into frame head, video head and packet.
struct SentMessage {
    CMsgHead frame;
    CVideoHead head;
    std::vector<char> packet;
    std::vector<char> raw;
};

// The owner's side of a channel: records what it sends, counts and hands
// over. Safe from any thread, as a sink must be.
class FakeMediaSink : public MediaSink
{
public:
    // Sent messages go on here too when set (to a socket, another channel).
    std::function<int(const char *, int)> forward;
    std::atomic<bool> drawing{true};

    int sendMessage(const char *data, int size) override
    {
        SentMessage message{};
        message.raw.assign(data, data + size);
        std::memcpy(&message.frame, data, sizeof(message.frame));
        if (size >= Wire::kHeadSize + MediaHead::kVideoHeadSize) {
            std::memcpy(&message.head, data + Wire::kHeadSize, sizeof(message.head));
            message.packet.assign(data + Wire::kHeadSize + MediaHead::kVideoHeadSize, data + size);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(std::move(message));
        }
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            ++sentOnGuiThread;
        return forward ? forward(data, size) : size;
    }
    // The message type whose next picture the send path asks to be a key
    // frame (as after a dropped one); 0: none. Taken once.
    std::atomic<int> keyFrameWantedFor{0};
    bool takeKeyFrameRequest(std::uint8_t messageType) override
    {
        int wanted = messageType;
        return keyFrameWantedFor.compare_exchange_strong(wanted, 0);
    }
    void countBytes(Counter counter, std::int64_t bytes) override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        counted_[counter] += bytes;
    }
    NameField senderName() const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return name_;
    }
    bool drawingAllowed() const override { return drawing; }
    QSize sharePictureSize(ShareKind kind) const override
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return kind == ShareKind::Document ? documentSize_ : screenSize_;
    }
    void showShareTab(ShareKind kind) override { lastTab = static_cast<int>(kind); }
    void showScreenPicture(const QImage &picture) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            screenPicture_ = picture;
            screenPictureOnGuiThread_ = QThread::currentThread() == QCoreApplication::instance()->thread();
        }
        ++screenPictures;
    }
    void showDocumentPicture(const QImage &picture) override
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            documentPicture_ = picture;
        }
        ++documentPictures;
    }

    void setSenderName(const QString &name)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        GbkText::writeField(name_.data(), Wire::kNameSize, name);
    }
    void setPictureSize(ShareKind kind, QSize size)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        (kind == ShareKind::Document ? documentSize_ : screenSize_) = size;
    }
    std::vector<SentMessage> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    int messageCount() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(messages_.size());
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }
    std::int64_t counted(Counter counter) const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const auto found = counted_.find(counter);
        return found == counted_.end() ? 0 : found->second;
    }
    QImage screenPicture() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return screenPicture_;
    }
    QImage documentPicture() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return documentPicture_;
    }
    bool screenPictureOnGuiThread() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return screenPictureOnGuiThread_;
    }

    std::atomic<int> sentOnGuiThread{0};
    std::atomic<int> lastTab{0};
    std::atomic<int> screenPictures{0};
    std::atomic<int> documentPictures{0};

private:
    mutable std::mutex mutex_;
    std::vector<SentMessage> messages_;
    std::map<Counter, std::int64_t> counted_;
    NameField name_{};
    QSize screenSize_;
    QSize documentSize_;
    QImage screenPicture_;
    QImage documentPicture_;
    bool screenPictureOnGuiThread_ = false;
};

} // namespace mediatest
