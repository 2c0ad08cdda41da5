#pragma once

// The server's side of a room's conference content (57 asked, 58 changed)
// and of the participants' personal notes (90 asked, 91 saved), kept for
// the length of the run and shared by every client. The content answer is
// the room's own record (the one administration edits, simconfig.h) with
// the room's content text; only a chairman in the room may change it, and
// the room password goes to chairmen only. The record keeps the room's
// department by its id, as administration shows it; the content names it by
// its place in the department list (0 none, k the k-th department). A note belongs to the room and
// the name of the caller, whatever the request names.
//
// Configuration statements (simconfig.h reads them through
// RoomContentConfig::parse; text UTF-8 in the file):
//   content ROOMID TEXT...         the room's conference content
//   note ROOMID NAME TEXT...       NAME's note for the room
// The room's other settings are its "room" and "roomset" statements.
//
// Threads: the server calls it with its own mutex held.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

struct SimDept;
struct SimRoom;

struct RoomContentConfig {
    std::map<int, QByteArray> contents;                     // room -> GBK content
    std::map<std::pair<int, QByteArray>, QByteArray> notes; // (room, GBK name) -> GBK note

    // One statement split in words: true when it is one of the above (an
    // error then goes to *error and makes the statement fail).
    bool parse(const QStringList &words, QString *error, bool *failed);
};

class RoomContent
{
public:
    // The caller as the server knows it.
    struct Caller {
        QByteArray name; // GBK
        bool chairman = false;
        SimRoom *room = nullptr; // the room the caller is in
        // The departments in the order the department list gives them.
        const std::vector<SimDept> *departments = nullptr;
    };
    struct Answer {
        int type = 0;
        QByteArray payload;
    };

    explicit RoomContent(RoomContentConfig config);

    static bool handles(int type);
    // The answers to the caller (none for a change or a save); *roomChanged
    // tells whether the room's record was changed.
    std::vector<Answer> handle(const Caller &caller, int type, const QByteArray &payload, bool *roomChanged);

private:
    QByteArray contentAnswer(const Caller &caller) const;
    bool change(const Caller &caller, const QByteArray &payload);
    QByteArray noteAnswer(const Caller &caller) const;

    std::map<int, QByteArray> contents_;
    std::map<std::pair<int, QByteArray>, QByteArray> notes_;
};
