#pragma once

// Configuration and fault script of the simulated server, read from text
// files of one statement per line ('#' starts a comment). Text is UTF-8 in
// the file and GBK on the wire.
//
//   user NAME PASSWORD [chairman] [dept=ID] [phone=TEXT]
//                               an account (no user lines: nobody may log in)
//   room ID NAME [PASSWORD]     a room; with a password the room asks for it
//   roomset ID KEY=VALUE...     more of that room's record: isPW type limitVideo
//                               limitFile beginTime endTime attendNum roomDeptID
//                               roomDeptShow postUserName
//   dept ID NAME [MANAGER [PHONE]]   a department
//   access ROOMID NAME          NAME may enter that room; a room with access
//                               lines is listed and opened for those names only
//   superpassword PASSWORD      the super administrator's password ("admin")
//   limit N                     at most N users logged in at once (33 beyond)
//   assign ROOMID               answer a login with 47 (room assigned at once)
//   keepalive MS                send our own 72 every MS milliseconds (0: never;
//                               2000 by default, so that a client notices a
//                               killed server within a few of them)
//   answer-delay MS             wait MS milliseconds before handling each frame
//   mode CHAIRMAN RECORDING SOUND   the room mode (42) sent after a room entry
//   online NAME [ROOMID] [chairman]   a participant without a connection, logged
//                               in (and in that room): others see it in user lists
//   content, note               conference content and notes
//                               (roomcontent.h)
//
// Fault script: a trigger followed by an action.
//   on frame N ACTION           before the Nth frame of a connection is handled
//   after frame N ACTION        after it was handled
//   on type T ACTION            before each frame of type T is handled
//   after type T ACTION         after it was handled
//   on login ACTION             after a login was accepted and answered
//
// Actions (also accepted one per line on standard input, optionally
// prefixed by "@ID" to aim at one connection instead of all):
//   drop                        close the connection
//   skip                        do not handle the triggering frame
//   delay MS                    wait before going on
//   send TYPE [HEX]             a well-formed frame with that payload
//   raw HEX                     the bytes as they are
//   keepalive                   one 72
//   chat SENDER TEXT...         a chat line to everybody
//   bad-marker                  a head whose marker is wrong
//   oversize [TOTAL]            a frame of total TOTAL (500001) with its body
//   undersize [TOTAL]           a head announcing total TOTAL (5), below a head
//   truncated TYPE BYTES        a frame of TYPE whose record has only BYTES bytes
//   cut TOTAL SENT              a head announcing TOTAL, then only SENT body bytes
//   join NAME ROOMID            a participant without a connection enters a room
//   leave NAME                  that participant leaves (presence 24 to the room)
//   pause                       stop reading the connection (after the frame being
//                               read): its client's sends back up, as on a stalled network
//   resume                      read it again
//
// Preloaded sign-in records and votes: see signvotes.h.

#include "roomcontent.h"
#include "signvotes.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct SimUser {
    QByteArray name; // GBK
    QByteArray password; // GBK
    bool chairman = false;
    int deptId = 0; // 0: none
    QByteArray phone; // GBK
    int id = 0;       // given when the configuration is complete
};

// The rest of a room's administration record, as its texts travel.
struct SimRoomRecord {
    QByteArray type = "0";
    QByteArray limitVideo = "800";
    QByteArray limitFile = "800";
    QByteArray beginTime = "2021-03-10 00:00:00";
    QByteArray endTime = "2029-09-01 00:00:00";
    QByteArray attendNum = "0";
    QByteArray roomDeptID = "0";
    QByteArray roomDeptShow = "0";
    QByteArray postUserName; // GBK
};

struct SimRoom {
    int id = 0;
    QByteArray name; // GBK
    QByteArray password; // GBK, empty: none
    bool protectedRoom = false; // asks for the password
    SimRoomRecord record;
};

struct SimDept {
    int id = 0;
    QByteArray name;    // GBK
    QByteArray manager; // GBK
    QByteArray phone;   // GBK
};

struct SimAccess {
    int roomId = 0;
    QByteArray userName; // GBK
};

// A participant without a connection.
struct SimParticipant {
    QByteArray name; // GBK
    int roomId = 0;  // 0: in no room
    bool chairman = false;
};

struct SimAction {
    QString verb;
    QStringList arguments;
};

struct SimTrigger {
    enum When { BeforeFrame, AfterFrame, BeforeType, AfterType, AfterLogin };
    When when = BeforeFrame;
    int value = 0;
    SimAction action;
};

struct SimConfig {
    std::vector<SimUser> users;
    std::vector<SimRoom> rooms;
    int limit = 20;
    int assignRoom = 0;
    int keepAliveMs = 2000;
    int answerDelayMs = 0;
    int chairmanControl = 0;
    int recordingPermission = 1;
    int chatSound = 0;
    std::vector<SimTrigger> triggers;
    std::vector<SimParticipant> online;
    // The sign-in records and votes, with what the configuration preloads.
    SignVoteRecords signVotes;
    RoomContentConfig roomContent;
    std::vector<SimDept> depts;
    std::vector<SimAccess> access;
    QByteArray superPassword = "admin"; // GBK
    // Statements other than the administration data, kept as they were read
    // so that a saved configuration keeps them.
    QStringList otherStatements;

    // The demo: what `mcusim --port 7300` offers without a configuration.
    static SimConfig demo();
    // Reads statements into this configuration; false with a message on error.
    bool parse(const QString &text, QString *error);
    bool parseFile(const QString &path, QString *error);
    // Numbers the users in their order (from 1); called once all is read.
    void numberUsers();
    // The configuration as statements: the kept ones, then the users,
    // departments, rooms, room access and the super administrator's password.
    QString save() const;
    bool saveFile(const QString &path, QString *error) const;
};

// Parses an action line ("drop", "send 25 00ff..."); false when unknown.
bool parseAction(const QString &line, SimAction *action, QString *error);
