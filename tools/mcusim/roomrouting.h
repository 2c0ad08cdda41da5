#pragma once

// Who receives which stream in a room, and who may send which, as the
// conference server decides it from the messages of the room's members.
// Everything is kept by user name (GBK), so it outlives a connection: a
// member who comes back after a reconnection finds the room as he left it.
//
// Where each rule comes from:
// - A member receives another member's camera (12), microphone (13),
//   document area (38) or screen (32) only while he selected it: the client
//   selects with 14 and unselects with 26; 39 closes a video. The stream
//   kind is the selection record's (0 video, 1 audio, 2 document, 3 screen).
// - The chairman's 29 (on) imposes a stream on everybody in the room; his
//   29 (off) and his 40 (a closed video window) lift it. A member who holds
//   the floor imposes his own streams the same way (the 29 a client sends
//   for itself when its request to speak is granted with 45); his 29 (off)
//   for his own audio gives the floor back.
// - 43 switches the room between free mode and chairman control (42 tells
//   the members). In free mode every member may send; under chairman
//   control the chairmen and whoever holds the floor (the chairman's 45
//   with "granted"), and a member whose camera, screen or document area
//   the chairman shows everybody (his 29) sends that; what the others send
//   is dropped.
// - The server opens a member's own stream with 20 (camera), 22 (audio), 34
//   (document area) and 36 (screen) when he may send it and somebody
//   receives it, and closes it with 21, 23, 35 and 37 otherwise: the client
//   sends a stream only between the two.
// - A receiver's first picture of a video stream is a key frame (the head's
//   key flag): pictures before it could not be decoded.
// - 61 announces that a member has (or has not) a stream: it reaches the
//   addressee (all zero: the whole room), and a member entering the room is
//   told every present member's last announcement of each kind.
// - A member who leaves the room forgets his selections (his client selects
//   again once it is back) and the others' selections of him (their clients
//   dropped him on his 24 "left"). The chairman's impositions stay: a member
//   entering the room is told those of the members present with 30 (as the
//   chairman tells a newcomer), and when the member they name comes back the
//   room is told them again with 29, so the windows that showed him show him
//   again, also after a reconnection on either side.
//
// Not thread-safe: the server calls it under its own lock.

#include <QByteArray>

#include <array>
#include <map>
#include <set>
#include <tuple>
#include <vector>

class RoomRouting
{
public:
    // The selection record's numbering.
    enum Stream { Video = 0, Audio = 1, Document = 2, Screen = 3 };
    static constexpr int kStreams = 4;
    // The stream of a media message type (12, 13, 38, 32); -1 for others.
    static int streamOfMessage(int type);
    // The stream of a chairman's outgoing kind (0 video, 1 audio, 3
    // document, 4 screen); -1 for the announcements (5, 6) and others.
    static int streamOfChairmanKind(int kind);
    // The gate messages of a stream: {allow, stop}.
    static std::array<int, 2> gateMessages(int stream);

    struct Member {
        QByteArray name;
        bool chairman = false;
    };

    // 14, 26 and 39 of a viewer.
    void select(int room, const QByteArray &viewer, const QByteArray &source, int stream);
    void unselect(int room, const QByteArray &viewer, const QByteArray &source, int stream);
    // The chairman's 29 or 40 (or a floor holder's about himself); window:
    // the video window index, kept to tell the room again.
    void impose(int room, const QByteArray &source, int stream, bool on, int window);
    void setFloor(int room, const QByteArray &name, bool holds);
    bool holdsFloor(int room, const QByteArray &name) const;
    void setChairmanControl(int room, bool on);

    // A member left the room: see above.
    void left(int room, const QByteArray &name);
    // What the chairman imposed in a room.
    struct Imposition {
        QByteArray source;
        int stream = 0;
        int window = 0;
    };
    std::vector<Imposition> impositions(int room) const;

    // Whether a member may send a stream now.
    bool maySend(int room, const Member &source, int stream) const;
    // Whether viewer takes source's stream (selected or imposed).
    bool receives(int room, const QByteArray &viewer, const QByteArray &source, int stream) const;
    // Whether one of members other than source receives it and he may send
    // it: the state of his gate.
    bool gateOpen(int room, const Member &source, int stream, const std::vector<Member> &members) const;
    // Whether a media message from source goes to viewer now; a video
    // stream starts at a key frame.
    bool deliver(int room, const Member &source, const QByteArray &viewer, int stream, bool keyFrame);

    // 61: the last announcement of each kind (the announcement's own
    // numbering) by each member, as relayed (the control message's payload).
    void announce(const QByteArray &sender, int kind, const QByteArray &message);
    std::vector<QByteArray> announcementsOf(const QByteArray &sender) const;

private:
    using Key = std::tuple<int, QByteArray, QByteArray, int>; // room, viewer, source, stream
    using SourceKey = std::tuple<int, QByteArray, int>;       // room, source, stream

    std::set<Key> selections_;
    std::map<SourceKey, int> impositions_; // the window index
    // The streams a viewer is being sent: a video stream enters at a key frame.
    std::set<Key> flowing_;
    std::set<std::pair<int, QByteArray>> floor_;
    std::set<int> chairmanControl_;
    std::map<std::pair<QByteArray, int>, QByteArray> announcements_;
};
