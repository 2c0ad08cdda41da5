#pragma once

// Configuration and fault script of the simulated server, read from text
// files of one statement per line ('#' starts a comment). Text is UTF-8 in
// the file and GBK on the wire.
//
//   user NAME PASSWORD          an account (no user lines: nobody may log in)
//   room ID NAME [PASSWORD]     a room; with a password the room asks for it
//   limit N                     at most N users logged in at once (33 beyond)
//   assign ROOMID               answer a login with 47 (room assigned at once)
//   keepalive MS                send our own 72 every MS milliseconds (0: never)
//   answer-delay MS             wait MS milliseconds before handling each frame
//   mode CHAIRMAN RECORDING SOUND   the room mode (42) sent after a room entry
//   online NAME [ROOMID] [chairman]   a participant without a connection, logged
//                               in (and in that room): others see it in user lists
//   dept, content, roomdept, note   departments, conference content and notes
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

#include "roomcontent.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct SimUser {
    QByteArray name; // GBK
    QByteArray password; // GBK
};

struct SimRoom {
    int id = 0;
    QByteArray name; // GBK
    QByteArray password; // GBK, empty: none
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
    int keepAliveMs = 5000;
    int answerDelayMs = 0;
    int chairmanControl = 0;
    int recordingPermission = 1;
    int chatSound = 0;
    std::vector<SimTrigger> triggers;
    std::vector<SimParticipant> online;
    RoomContentConfig roomContent;

    // The demo: what `mcusim --port 7300` offers without a configuration.
    static SimConfig demo();
    // Reads statements into this configuration; false with a message on error.
    bool parse(const QString &text, QString *error);
    bool parseFile(const QString &path, QString *error);
};

// Parses an action line ("drop", "send 25 00ff..."); false when unknown.
bool parseAction(const QString &line, SimAction *action, QString *error);
