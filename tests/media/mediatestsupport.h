#pragma once

// Synthetic pictures, a message recorder standing in for the socket, and a
// stand-in main window for the video channel's tests.

#include "eventtarget.h"
#include "ffmpeglink.h"
#include "mediahead.h"
#include "sessionwindow.h"
#include "wire.h"

#include <QCoreApplication>
#include <QImage>
#include <QObject>
#include <QThread>

#include <atomic>
#include <cstring>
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

// One sent message, split into frame head, video head and packet.
struct SentMessage {
    CMsgHead frame;
    CVideoHead head;
    std::vector<char> packet;
    std::vector<char> raw;
};

class MessageRecorder
{
public:
    std::function<int(const char *, int)> sender()
    {
        return [this](const char *data, int size) {
            SentMessage message{};
            message.raw.assign(data, data + size);
            std::memcpy(&message.frame, data, sizeof(message.frame));
            if (size >= Wire::kHeadSize + MediaHead::kVideoHeadSize) {
                std::memcpy(&message.head, data + Wire::kHeadSize, sizeof(message.head));
                message.packet.assign(data + Wire::kHeadSize + MediaHead::kVideoHeadSize, data + size);
            }
            std::lock_guard<std::mutex> lock(mutex_);
            messages_.push_back(std::move(message));
            return size;
        };
    }
    std::vector<SentMessage> messages() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return messages_;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<SentMessage> messages_;
};

// The session's view of a main window, recording what the video channel asks of it.
class FakeWindow : public QObject, public SessionWindow
{
public:
    void showInformation(const QString &) override {}
    bool askYesNo(const QString &, const QString &) override { return false; }
    void setModeActions(bool) override {}
    void setRoomModeLabel(const QString &) override {}
    void SetUserStatus() override {}
    void OnPlaySound() override {}

    void setVideoWindowUpdates(int window, bool enabled) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        updatesChanged.emplace_back(window, enabled);
    }
    void showNoVideoPicture(int window) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        noVideo.push_back(window);
    }
    void showShareTab(int tab) override { lastTab = tab; }
    void handleSetPixmap(const QImage &picture) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        screenPicture = picture;
        pictureOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        ++screenPictures;
    }

    bool event(QEvent *e) override
    {
        if (e->type() >= QEvent::User) {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(static_cast<int>(e->type()));
            if (static_cast<int>(e->type()) == ZEvent::DocumentPictureReady)
                documentPicture = ZEvent::payloadOf<QImage>(e);
            return true;
        }
        return QObject::event(e);
    }

    std::mutex mutex;
    std::vector<std::pair<int, bool>> updatesChanged;
    std::vector<int> noVideo;
    std::vector<int> events;
    std::atomic<int> lastTab{0};
    QImage screenPicture;
    QImage documentPicture; // carried by the last event 1108
    bool pictureOnGuiThread = false;
    std::atomic<int> screenPictures{0};
};

} // namespace mediatest
