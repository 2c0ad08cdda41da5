#pragma once

#include "xmldocument.h"

#include <QString>

#include <mutex>
#include <set>
#include <string>
#include <vector>

// The local chat history "chatMessage.xml" in the data folder: per login
// name, the notice and chat lines this client has shown, each stamped with
// the local date and time of storing.
//
//   <chatMessage>
//   <ITEM>
//   <USER NAME="login name">
//   <MESSAGE TXT="yyyy-MM-dd hh:mm:ss line"/>
//   </USER>
//   </ITEM>
//   </chatMessage>
//
// Threads: the session's ChatHistoryWriter stores the lines on a thread of
// its own; the history dialog reads and deletes on the GUI thread. Every
// operation holds one mutex for its whole load-change-save, so calls never
// overlap.
// Every operation reloads the file, so the file is the state that counts.
// A file that cannot be read whole is never written over: the operation
// stores nothing and logs why, and the user's history stays as it was.
class CChatMessage
{
public:
    CChatMessage();
    ~CChatMessage();
    CChatMessage(const CChatMessage &) = delete;
    CChatMessage &operator=(const CChatMessage &) = delete;

    // Creates the file (root and one ITEM) when none exists yet.
    void Init();
    // Selects the login name (UTF-8) whose lines are read and written; adds
    // its USER element when the name is new on this machine.
    void SetUser(const std::string &name);
    // Stores one line (UTF-8, may hold line breaks) for the current user,
    // stamped with the current local time.
    void AddMessage(const std::string &line);
    // One line and the local time it was added, "yyyy-MM-dd hh:mm:ss".
    struct StampedLine {
        std::string stamp;
        std::string line;
    };
    // Stores the lines in order with one load and one save of the file; the
    // file reads as if each had been stored on its own.
    void AddMessages(const std::vector<StampedLine> &lines);
    static std::string stampNow();
    // The current user's stored texts ("date time line"), in byte order.
    std::set<std::string> GetData();
    // Removes the first stored element whose text equals text byte for byte.
    void DelMessage(const std::string &text);
    // Removes every stored line of the current user.
    void DelAllMessage();

    static QString filePath();

private:
    bool loadLocked();
    void saveLocked();
    void logOnce(const QString &message);
    // Calls visit() with each USER element of the current user as the
    // current element, through every ITEM, until visit() returns true.
    template <typename Visit>
    void forEachOwnUserLocked(Visit visit);

    std::mutex mutex_;
    XmlDocument document_;
    std::string currentUser_;
    // No line is stored before a login name has been chosen; notices of the
    // login phase would otherwise go to a user with an empty name.
    bool hasUser_ = false;
    std::set<std::string> texts_;
    QString lastProblem_;
};
