#pragma once

// The records a meeting keeps in the session: the chat history with its
// writer, the running sign-in, the administration lists and the text of the
// last notes answer.
//
// Threads: the receive thread (the dispatcher) refills the administration
// lists and the notes text and adds notices to the chat history; the GUI
// thread (the meeting window and its dialogs) reads copies of the lists,
// adds its own chat lines and runs the sign-in; the chat history's writer
// stores lines on a thread of its own. Every function is safe from any
// thread: the lists and the notes text are guarded by this object's own
// mutexes and handed out only as copies; the chat history, its writer and
// the sign-in guard themselves (see their headers).

#include "CConferenceManager.h"
#include "chatMessage.h"
#include "chathistorywriter.h"
#include "sign.h"

#include <mutex>
#include <string>
#include <vector>

class MeetingRecords
{
public:
    MeetingRecords() = default;
    MeetingRecords(const MeetingRecords &) = delete;
    MeetingRecords &operator=(const MeetingRecords &) = delete;

    // The chat history that notices and chat lines are added to. Lines are
    // stored through chatWriter, off the receive and GUI threads; the main
    // window selects its login name there too. The history dialog reads the
    // file (after chatWriter().flush()).
    CChatMessage &chatHistory() { return chatHistory_; }
    ChatHistoryWriter &chatWriter() { return chatWriter_; }

    // The running sign-in.
    RunningSign &sign() { return sign_; }

    // The administration lists, refilled whole by the dispatcher from types
    // 56, 70, 83 and 88 and read by the administration dialogs.
    std::vector<CDeptManager> departments() const;
    std::vector<CUserManager> adminUsers() const;
    std::vector<CConferenceManager> adminRooms() const;
    std::vector<UserEnterRoomSettting> roomAccess() const;
    void setDepartments(std::vector<CDeptManager> list);
    void setAdminUsers(std::vector<CUserManager> list);
    void setAdminRooms(std::vector<CConferenceManager> list);
    void setRoomAccess(std::vector<UserEnterRoomSettting> list);

    // The third text of the last notes answer, kept while the notes dialog exists.
    std::string noteText() const;
    void setNoteText(std::string text);

private:
    RunningSign sign_;
    CChatMessage chatHistory_;
    // Declared after the history: freed first, having written what it holds.
    ChatHistoryWriter chatWriter_{chatHistory_};

    mutable std::mutex adminListsMutex_;
    std::vector<CDeptManager> departments_;
    std::vector<CUserManager> adminUsers_;
    std::vector<CConferenceManager> adminRooms_;
    std::vector<UserEnterRoomSettting> roomAccess_;

    mutable std::mutex noteMutex_;
    std::string noteText_;
};
