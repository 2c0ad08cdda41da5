#pragma once

// A crowd of simulated participants in one room: each sends its camera as a
// client does (352x288 at 20 fps, H.264 behind the 40-byte video head, its
// own sequence numbers, key frames where the encoder made them), Opus audio
// every 60 ms (a tone of its own) and a chat line now and then. A member
// sends a stream only while the server lets it (its gate, as a client hears
// 20 to 23), and its camera starts at the clip's key frame. The clip and the tones are encoded once at
// start and looped, so a crowd of 24 costs the simulator little; every
// picture carries its position in the clip (media/latencystripe.h).
//
// Threads: due() runs on the crowd's thread, select() on the server's
// readers; mutex_ guards the members.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

class Crowd
{
public:
    static constexpr int kWidth = 352;
    static constexpr int kHeight = 288;
    static constexpr int kAudioMs = 60;
    static constexpr int kTonePackets = 10;

    struct Message {
        QByteArray sender; // GBK
        int type = 0;
        QByteArray payload; // without the frame head
    };

    // count members in roomId, named "参会者01", "参会者02", ...
    Crowd(int count, int roomId);
    ~Crowd();
    Crowd(const Crowd &) = delete;
    Crowd &operator=(const Crowd &) = delete;

    static QString memberName(int index);

    // Encodes the clip and the tones; false with the reason when an encoder
    // is missing.
    bool prepare(QString *error);

    std::vector<QByteArray> names() const;
    // The user id the server gave a member (its audio head carries it).
    void setUserId(const QByteArray &name, int userId);
    // A member's send gate (the selection record's kinds: 0 camera, 1
    // microphone; the others are not sent by the crowd).
    void select(const QByteArray &name, int kind, bool on);

    // Everything due by wall-clock millisecond nowMs since the last call, in
    // send order; a late call catches up (at most one loop of the clip).
    std::vector<Message> due(long long nowMs);

    // Sends what is due every few milliseconds, for ever.
    void run(const std::function<void(const Message &)> &send);

private:
    struct Member {
        QByteArray name;
        int userId = -1;
        bool video = false;
        bool videoStarted = false; // its first picture, a key frame, went out
        bool audio = false;
        std::int32_t sequence = 0;
        long long lastVideoSlot = -1;
        long long lastAudioSlot = -1;
        long long nextChatMs = -1;
        int chats = 0;
        std::vector<QByteArray> tone;
    };
    struct Picture {
        QByteArray packet;
        bool key = false;
    };

    bool encodeClip(QString *error);
    bool encodeTones(QString *error);
    QByteArray videoPayload(Member &member, const Picture &picture) const;
    QByteArray chatPayload(Member &member) const;

    const int roomId_;
    mutable std::mutex mutex_;
    std::vector<Member> members_;
    std::vector<Picture> clip_;
};
