/*
 * Keeps the state that decides whose streams reach whom in a room and answers routing questions
 * from it. Selections and impositions say who takes a stream, the floor and chairman control say
 * who may send it, and receives() and maySend() combine these for gateOpen() and deliver(). The
 * answers are worked out afresh on each call, so after a change the caller has to ask gateOpen()
 * again. Of all this state, deliver() changes only flowing_.
 */
#include "roomrouting.h"

#include "wire.h"

#include <algorithm>

int RoomRouting::streamOfMessage(int type)
{
    switch (type) {
    case Wire::Video:
        return Video;
    case Wire::Audio:
        return Audio;
    case Wire::Document:
        return Document;
    case Wire::Screen:
        return Screen;
    default:
        return -1;
    }
}

// This numbering skips 2, so the values past the gap move down by one: 3 becomes Document (2) and
// 4 becomes Screen (3).
int RoomRouting::streamOfChairmanKind(int kind)
{
    switch (kind) {
    case 0:
        return Video;
    case 1:
        return Audio;
    case 3:
        return Document;
    case 4:
        return Screen;
    default:
        return -1;
    }
}

// Any value outside the first three cases, -1 included, gets the screen pair, so a caller has to
// rule out -1 first.
std::array<int, 2> RoomRouting::gateMessages(int stream)
{
    switch (stream) {
    case Video:
        return {Wire::CameraAllowed, Wire::CameraStopped};
    case Audio:
        return {Wire::AudioAllowed, Wire::AudioStopped};
    case Document:
        return {Wire::DocumentAllowed, Wire::DocumentStopped};
    default:
        return {Wire::ScreenAllowed, Wire::ScreenStopped};
    }
}

void RoomRouting::select(int room, const QByteArray &viewer, const QByteArray &source, int stream)
{
    // Nobody is sent his own streams back.
    if (viewer != source)
        selections_.insert({room, viewer, source, stream});
}

void RoomRouting::unselect(int room, const QByteArray &viewer, const QByteArray &source, int stream)
{
    selections_.erase({room, viewer, source, stream});
    // The flow ends even if an imposition still carries the stream, so a video then waits for its
    // next key frame.
    flowing_.erase({room, viewer, source, stream});
}

void RoomRouting::impose(int room, const QByteArray &source, int stream, bool on, int window)
{
    if (on) {
        // Assignment rather than insertion lets a repeated imposition replace the window index.
        impositions_[{room, source, stream}] = window;
        return;
    }
    impositions_.erase({room, source, stream});
    // Whoever takes it again starts at a key frame.
    for (auto it = flowing_.begin(); it != flowing_.end();) {
        // The imposition is already gone here, so only viewers without a selection of their own
        // lose the flow; the others go on without a break.
        const bool lifted = std::get<0>(*it) == room && std::get<2>(*it) == source && std::get<3>(*it) == stream
                            && !selections_.count(*it);
        it = lifted ? flowing_.erase(it) : std::next(it);
    }
}

void RoomRouting::setFloor(int room, const QByteArray &name, bool holds)
{
    if (holds)
        floor_.insert({room, name});
    else
        floor_.erase({room, name});
}

bool RoomRouting::holdsFloor(int room, const QByteArray &name) const
{
    return floor_.count({room, name}) != 0;
}

void RoomRouting::setChairmanControl(int room, bool on)
{
    if (on)
        chairmanControl_.insert(room);
    else
        chairmanControl_.erase(room);
}

void RoomRouting::left(int room, const QByteArray &name)
{
    // The name is matched as viewer and as source, so both directions are forgotten.
    const auto involves = [room, &name](const Key &key) {
        return std::get<0>(key) == room && (std::get<1>(key) == name || std::get<2>(key) == name);
    };
    for (std::set<Key> *keys : {&selections_, &flowing_}) {
        for (auto it = keys->begin(); it != keys->end();)
            it = involves(*it) ? keys->erase(it) : std::next(it);
    }
}

std::vector<RoomRouting::Imposition> RoomRouting::impositions(int room) const
{
    std::vector<Imposition> result;
    for (const auto &imposition : impositions_) {
        if (std::get<0>(imposition.first) == room)
            result.push_back({std::get<1>(imposition.first), std::get<2>(imposition.first), imposition.second});
    }
    return result;
}
bool RoomRouting::maySend(int room, const Member &source, int stream) const
{
    // Free mode is the absence of the room from the set, so a room nobody switched starts free.
    if (!chairmanControl_.count(room) || source.chairman || holdsFloor(room, source.name))
        return true;
    // Speaking takes the floor; a picture the chairman shows everybody is his decision.
    return stream != Audio && impositions_.count({room, source.name, stream}) != 0;
}

bool RoomRouting::receives(int room, const QByteArray &viewer, const QByteArray &source, int stream) const
{
    return viewer != source
           && (selections_.count({room, viewer, source, stream}) != 0
               || impositions_.count({room, source, stream}) != 0);
}

bool RoomRouting::gateOpen(int room, const Member &source, int stream, const std::vector<Member> &members) const
{
    if (!maySend(room, source, stream))
        return false;
    return std::any_of(members.begin(), members.end(), [&](const Member &viewer) {
        return receives(room, viewer.name, source.name, stream);
    });
}

// For a video just selected, a picture that is no key frame finds no entry in flowing_ and is held
// back, the next key frame is entered and passes, and the pictures after it pass on the flowing_
// test alone.
bool RoomRouting::deliver(int room, const Member &source, const QByteArray &viewer, int stream, bool keyFrame)
{
    const Key key{room, viewer, source.name, stream};
    if (!maySend(room, source, stream) || !receives(room, viewer, source.name, stream)) {
        // Forgetting the flow makes a later resumption start at a key frame again.
        flowing_.erase(key);
        return false;
    }
    if (flowing_.count(key))
        return true;
    // Document and screen wait for a key frame just like the camera; audio may start anywhere.
    if (stream != Audio && !keyFrame)
        return false;
    flowing_.insert(key);
    return true;
}

void RoomRouting::announce(const QByteArray &sender, int kind, const QByteArray &message)
{
    announcements_[{sender, kind}] = message;
}

std::vector<QByteArray> RoomRouting::announcementsOf(const QByteArray &sender) const
{
    std::vector<QByteArray> result;
    // The map is ordered by sender and then kind, so the messages come out in ascending kind.
    for (const auto &announcement : announcements_) {
        if (announcement.first.first == sender)
            result.push_back(announcement.second);
    }
    return result;
}
