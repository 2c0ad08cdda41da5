#pragma once

// A second participant for tests that go through the simulated server: a
// UDT connection of its own that logs in, enters a room, sends framed
// messages under its own name ("bob") and receives the room's video, which
// it keeps and decodes with a codec channel of its own.

#include "ffmpeglink.h"
#include "gbktext.h"
#include "mcusimprocess.h"
#include "mediahead.h"
#include "waitfor.h"
#include "wire.h"
#include "zembrica.h"

#include <udt/udt.h>

#include <arpa/inet.h>
#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace mediatest {

// The second participant: one UDT connection, its own channels.
class SecondClient
{
public:
    ~SecondClient() { stop(); }

    bool connect(int port)
    {
        // UDT counts its start-ups: this client's own, ended in stop(), so
        // that the last clean-up in the process frees every closed socket.
        if (!udtStarted_) {
            UDT::startup();
            udtStarted_ = true;
        }
        socket_ = UDT::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (UDT::connect(socket_, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == UDT::ERROR)
            return false;
        reader_ = std::thread([this] { readLoop(); });
        return true;
    }

    void send(std::uint8_t type, const void *payload, int length)
    {
        const std::vector<char> frame = Wire::buildFrame(type, payload, static_cast<std::size_t>(length));
        sendRaw(frame.data(), static_cast<int>(frame.size()));
    }

    // Logs in as bob (audience) and enters the room once the room list came.
    bool enterRoom(int roomId, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000))
    {
        CUserNameData login{};
        GbkText::writeField(login.userName, Wire::kNameSize, QStringLiteral("bob"));
        GbkText::writeField(login.password, Wire::kNameSize, QStringLiteral("pw"));
        login.role = '0';
        send(Wire::Login, &login, sizeof(login));
        if (!waitFor([this] { return roomListComplete.load(); }, timeout))
            return false;
        CSelRoomData room{roomId};
        send(Wire::EnterRoom, &room, sizeof(room));
        return true;
    }

    // Asks the server for every stream of the named user (the server
    // sends a member only the streams he selected).
    void selectAllOf(const QString &user)
    {
        for (std::uint8_t kind : {Wire::KindVideo, Wire::KindAudio, Wire::KindDocument, Wire::KindScreen}) {
            CUserLoginData record{};
            record.roomId = 1;
            GbkText::writeField(record.userName, Wire::kNameSize, user);
            record.kind = kind;
            send(Wire::SelectStream, &record, sizeof(record));
        }
    }

    // A framed message from one of our channels, carrying our own name.
    int sendAsSelf(const char *data, int size)
    {
        std::vector<char> message(data, data + size);
        if (size >= Wire::kHeadSize + MediaHead::kVideoHeadSize)
            GbkText::writeField(message.data() + Wire::kHeadSize + 8, Wire::kNameSize, QStringLiteral("bob"));
        sendRaw(message.data(), size);
        return size;
    }

    void stop()
    {
        stopping_ = true;
        if (socket_ > 0) {
            UDT::close(socket_);
            socket_ = 0;
        }
        if (reader_.joinable())
            reader_.join();
        if (udtStarted_) {
            UDT::cleanup();
            udtStarted_ = false;
        }
    }

    std::atomic<bool> roomListComplete{false};
    CFFmpgLink camera; // receives alice's camera

    // The video packets received so far, as the sender encoded them.
    std::vector<std::vector<char>> videoPackets() const
    {
        std::lock_guard<std::mutex> lock(receivedMutex_);
        return videoPackets_;
    }

private:
    void sendRaw(const char *data, int size)
    {
        std::lock_guard<std::mutex> lock(sendMutex_);
        int sent = 0;
        while (sent < size) {
            const int n = UDT::send(socket_, data + sent, size - sent, 0);
            if (n <= 0)
                return;
            sent += n;
        }
    }

    bool receive(char *buffer, int length)
    {
        int received = 0;
        while (received < length) {
            const int n = UDT::recv(socket_, buffer + received, length - received, 0);
            if (n <= 0)
                return false;
            received += n;
        }
        return true;
    }

    void readLoop()
    {
        std::vector<char> body(Wire::kMaxFrameSize);
        std::atomic<std::int64_t> lost{0}, overflow{0}, interval{0};
        while (!stopping_) {
            CMsgHead head;
            if (!receive(reinterpret_cast<char *>(&head), sizeof(head)))
                return;
            const int length = head.totalLength - Wire::kHeadSize;
            if (length < 0 || length > Wire::kMaxFrameSize || !receive(body.data(), length))
                return;
            if (head.type == Wire::RoomRecord && length >= static_cast<int>(sizeof(CRoomData))
                && Wire::readRecord<CRoomData>(body.data(), length).endOfList) {
                roomListComplete = true;
            }
            MediaHead::VideoPayload video;
            if (head.type == Wire::Video && MediaHead::readVideoPayload(body.data(), length, &video)) {
                {
                    std::lock_guard<std::mutex> lock(receivedMutex_);
                    videoPackets_.emplace_back(video.packet, video.packet + video.packetSize);
                }
                camera.HandleVideoFrame(video.packet, video.packetSize, lost, overflow, video.head.sequence,
                                        video.head.key, video.head.codec, interval);
            }
        }
    }

    UDTSOCKET socket_ = 0;
    std::thread reader_;
    std::mutex sendMutex_;
    std::atomic<bool> stopping_{false};
    bool udtStarted_ = false;
    mutable std::mutex receivedMutex_;
    std::vector<std::vector<char>> videoPackets_;
};

// The session logs in to the simulated server as "alice" and enters room 1;
// bob enters the same room. False when either is not in the room in time.
inline bool enterRoomWithBob(McuSimProcess &server, SecondClient &bob)
{
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("alice"),
                             QStringLiteral("pw"), QStringLiteral("0"));
    if (!waitFor([] { return zembrica->roomState().ownUserId.load() != -1; }))
        return false;
    zembrica->sendSelRoomID(1);
    if (!bob.connect(server.port()) || !bob.enterRoom(1) || !server.waitForFrames(Wire::EnterRoom, 2))
        return false;
    // Each takes every stream of the other.
    char bobName[Wire::kNameSize];
    GbkText::writeField(bobName, Wire::kNameSize, QStringLiteral("bob"));
    for (int kind : {Wire::KindVideo, Wire::KindAudio, Wire::KindDocument, Wire::KindScreen})
        zembrica->selectPlayer(bobName, kind);
    bob.selectAllOf(QStringLiteral("alice"));
    return server.waitForFrames(Wire::SelectStream, 8);
}

} // namespace mediatest
