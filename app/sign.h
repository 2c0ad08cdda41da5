#pragma once

#include "xmldocument.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// One sign-in (attendance check): the main window's running sign-in, or one
// record of the room's history read from the server. Names and content are
// GBK byte strings.
//
// Threads: the running record is changed by the GUI thread (commands,
// dialogs) and by the receive thread (a participant who logs in while it
// runs), and read once a second by the sign-in views; every member function
// takes the record's own mutex. Readers get copies.
class CSignData
{
public:
    CSignData() = default;
    // Copies the values under the other record's lock; the copy raises no
    // refresh flag.
    CSignData(const CSignData &other);
    CSignData &operator=(const CSignData &other);
    ~CSignData() = default;

    // The flag that the views poll to refresh (the main window's); raised by
    // AddUser when a name is added and by FinishSign. May stay unset.
    void setRefreshFlag(std::atomic<int> *flag);

    void AddContent(const std::string &content);
    // Running from now on; the time becomes the current local time.
    void BeginSign();
    void FinishSign();
    // Empties names and content; the time, user names and room id stay.
    void Clear();
    // Adds a name once; a chairman's name carries "(主席)" behind it.
    void AddUser(std::string name, int isChairman);
    void setRoomID(int roomID);

    std::string signTime() const;
    // -1 not begun (new, cleared, or read from the history), 1 running, 0 finished.
    int state() const;
    int number() const;
    int roomID() const;
    std::string content() const;
    // The names as one text; only records read from the history carry it.
    std::string userNames() const;
    std::vector<std::string> names() const;

private:
    friend class CSignDataMessage;
    void raiseRefreshFlag();

    mutable std::mutex mutex_;
    std::string signTime_;
    int state_ = -1;
    int number_ = 0;
    int roomID_ = 0;
    std::string content_;
    std::string userNames_;
    std::vector<std::string> names_;
    std::atomic<int> *refreshFlag_ = nullptr;
};

// The sign-in the chairman runs. The window starts and ends it on the GUI
// thread; the receive thread adds whoever logs in while it runs. The state
// flags are atomic and the record takes its own lock: safe from any thread.
class RunningSign
{
public:
    RunningSign() { record_.setRefreshFlag(&changed); }
    RunningSign(const RunningSign &) = delete;
    RunningSign &operator=(const RunningSign &) = delete;

    // -1 no sign-in running, 1 running.
    std::atomic<int> state{-1};
    // Raised by the record when it changes, cleared by the record view.
    std::atomic<int> changed{0};
    CSignData &record() { return record_; }
    bool isRunning() const { return state.load() == 1; }

private:
    CSignData record_;
};

// Sign-in documents under the root "SignData", one "SignMessage" per
// sign-in: the upload of a finished sign-in and the room's history.
class CSignDataMessage : public XmlDocument
{
public:
    CSignDataMessage() = default;

    void Init();
    // Adds one sign-in and stays in it; FininshAdd steps back out.
    void AddSignInfo(const std::string &roomID, const std::string &signTime, const std::string &number,
                     const std::string &content, const std::string &userNames);
    void FininshAdd();
    // Appends one history record per "SignMessage" of doc; a room id or
    // number that is not decimal text reads as 0.
    void GetSignInfo(const std::string &doc, std::vector<CSignData> &records);

    // The upload of a finished sign-in: one consistent copy of the record,
    // its names joined with ",".
    static std::string UploadDocument(const CSignData &record);
};
