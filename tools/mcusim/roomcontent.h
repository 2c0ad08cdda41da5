#pragma once

// The server's side of a room's conference content (57 asked, 58 changed),
// the department list (56; the server lists administration's departments
// instead, simadmin.h) and the participants' personal notes (90 asked,
// 91 saved), kept for the length of the run and shared by every client.
// The content belongs to the room the caller is in and only its chairman
// may change it; a note belongs to the room and the name of the caller,
// whatever the request names. The room password goes to chairmen only.
//
// Configuration statements (simconfig.h reads them through
// RoomContentConfig::parse; text UTF-8 in the file):
//   dept ID NAME                   a department of the list (56)
//   content ROOMID TEXT...         the room's conference content
//   roomdept ROOMID DEPTID [SHOW]  the room's department (by id), and
//                                  whether only that department sees it
//   note ROOMID NAME TEXT...       NAME's note for the room
//
// Threads: the server calls it with its own mutex held.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <map>
#include <utility>
#include <vector>

struct RoomContentConfig {
    struct Department {
        QByteArray id;
        QByteArray name; // GBK
    };
    struct RoomPreset {
        QByteArray content; // GBK
        QByteArray deptId = "0";
        QByteArray deptShow = "0";
    };
    std::vector<Department> departments;
    std::map<int, RoomPreset> rooms;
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
        int roomId = 0;
        QByteArray name; // GBK
        bool chairman = false;
        QByteArray roomName;     // GBK
        QByteArray roomPassword; // GBK, empty: none
    };
    struct Answer {
        int type = 0;
        QByteArray payload;
    };

    explicit RoomContent(RoomContentConfig config);

    static bool handles(int type);
    // The answers to the caller (none for a change or a save).
    std::vector<Answer> handle(const Caller &caller, int type, const QByteArray &payload);

private:
    // A room's settings as the content record carries them; names and
    // content GBK, the password UTF-8.
    struct Settings {
        QByteArray content;
        QByteArray isPW, roomPW;
        QByteArray type = "0";
        QByteArray limitVideo = "800", limitFile = "800";
        QByteArray beginTime = "2021-03-10 00:00:00", endTime = "2029-09-01 00:00:00";
        QByteArray attendNum = "0";
        QByteArray roomDeptID = "0", roomDeptShow = "0";
    };

    Settings &settingsOf(const Caller &caller);
    QByteArray departmentList() const;
    QByteArray contentAnswer(const Caller &caller);
    void change(const Caller &caller, const QByteArray &payload);
    QByteArray noteAnswer(const Caller &caller) const;

    RoomContentConfig config_;
    std::map<int, Settings> rooms_;
    std::map<std::pair<int, QByteArray>, QByteArray> notes_;
};
