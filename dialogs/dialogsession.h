#pragma once

// What a meeting dialog takes from the session: the road to the server, who
// the user is and in which room, the meeting's notices, and the parts it
// shows and fills (the ends of the road for the server's answers, the
// meeting records, what the window shows and what the user switched on).
// A dialog that does more in the session takes an interface of its own,
// declared next to it, that adds what it does.
//
// The session's side (sessionside.h) implements them. The meeting window
// makes them and passes them to the dialogs it opens; each dialog keeps its
// own as long as it lives (a dialog may outlive the window's members: Qt
// deletes a window's children after them). GUI thread only.

#include "sessionrecords.h"
#include "wireframe.h"

#include <QString>

#include <memory>
#include <vector>

class MeetingRecords;
class Zembrica;
struct DialogReceivers;
struct MeetingState;

class DialogSession
{
public:
    virtual ~DialogSession() = default;

    // The program's session behind a dialog.
    static std::shared_ptr<DialogSession> of(Zembrica &session);

    // Frames the payload as a message of that type and queues it: the size,
    // 0 when not connected.
    virtual int send(const char *payload, int length, int type) = 0;

    // The own name as it travels (GBK), the room entered and the user's role.
    virtual Wire::NameField ownName() const = 0;
    virtual int roomId() const = 0;
    virtual bool isChairman() const = 0;
    // The room's participants in the user list's order (a copy).
    virtual std::vector<CPlayerData> users() const = 0;

    // A line in the meeting's notices.
    virtual void showNotice(const QString &text) = 0;

    // Where the server's answers go: each dialog registers itself there.
    virtual DialogReceivers &receivers() = 0;
    // Chat, sign-in, administration lists and notes.
    virtual MeetingRecords &records() = 0;
    // What the meeting window shows and what the user switched on.
    virtual MeetingState &meeting() = 0;
};
