#pragma once

// The server's side of administration: the super administrator's login
// (89), the lists of departments, users, rooms and room access (56, 70, 83,
// 88) and their changes (76-78, 80-82, 84-86, 88), and the change of the
// super administrator's password (87). The state is the server's
// configuration, changed for the length of the run; with a save path every
// change is written back there, so a demo set-up survives a restart.
//
// Only a connection whose super administrator's password was accepted may
// change anything, read the room access or see passwords: the user list
// (which the file offer needs too) goes to everybody else without them.
// Changes are answered with the list they changed. Called with the server's
// lock held; it prints what it did, never a password.

#include "simconfig.h"

#include <QByteArray>
#include <QString>

#include <vector>

class SimAdministration
{
public:
    struct Asker {
        int connection = 0;
        bool loggedIn = false;
        bool &manager; // the super administrator's password was accepted
    };
    struct Reply {
        int type = 0;
        QByteArray payload;
    };

    explicit SimAdministration(SimConfig &state);
    void setSavePath(const QString &path) { savePath_ = path; }

    static bool handles(int type);
    std::vector<Reply> handle(int type, const QByteArray &payload, const Asker &asker);
    // Writes the state to the save path, if there is one.
    void save();

    // Whether the user may see and enter the room: a room with an access
    // list is for those users only, a room shown to its department only is
    // for that department's users.
    static bool roomOpenTo(const SimConfig &state, const SimRoom &room, const QByteArray &userName);

private:
    std::vector<Reply> changeDepartments(int type, const QByteArray &payload);
    std::vector<Reply> changeUsers(int type, const QByteArray &payload);
    std::vector<Reply> changeRooms(int type, const QByteArray &payload);
    std::vector<Reply> roomAccess(const QByteArray &payload);
    Reply superPassword(const QByteArray &payload);

    Reply departmentList() const;
    Reply userList(bool withPasswords) const;
    Reply roomList(bool withPasswords) const;
    Reply accessList(int roomId) const;

    SimConfig &state_;
    QString savePath_;
    int connection_ = 0; // the asker, for what is printed
};
