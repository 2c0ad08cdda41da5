#pragma once

#include "xmldocument.h"

#include <string>
#include <vector>

// Administration records exchanged with the server under the root
// "ConferenceManager": users, departments, rooms, room access, the
// participants offered a stored file, and password changes. Every value is a
// byte string as it travels (GBK names; passwords, room passwords and room
// times as the caller converted them). Passwords are wire values the server
// needs: they are carried, never logged.

// One user ("UserManagerMessage").
struct CUserManager {
    std::string userID = "-1";
    std::string userName;
    std::string password;
    std::string isChairMan;
    std::string deptID;
    std::string phone;
};

// One department ("DeptManagerMessage").
struct CDeptManager {
    std::string deptID = "-1";
    std::string deptName;
    std::string deptManager;
    std::string deptPhone;
};

// One room ("ConfManagerMessage"); the name comes first in the record.
struct CConferenceManager {
    std::string roomName;
    std::string roomID = "-1";
    std::string count;
    std::string isPW;
    std::string roomPW;
    std::string type;
    std::string limitVideo;
    std::string limitFile;
    std::string beginTime;
    std::string endTime;
    std::string attendNum;
    std::string roomDeptID;
    std::string roomDeptShow;
    std::string postUserName;
};

// One user allowed into a room ("UserEnterRoomMessage").
struct UserEnterRoomSettting {
    std::string roomID;
    std::string userName;
    std::string type;
};

// One participant offered a stored file ("FileDownloadMessage"); only ever
// written, with AddFileDownloadSetting.
struct FileDownloadSetting {
    std::string roomID;
    std::string userName;
    std::string fileName;
};

// A password change ("supperManagerPasswordMessage"); only ever written,
// with AddSuperManagerPassword.
struct CSupperManagerPassword {
    std::string oldPassword;
    std::string newPassword;
};

// Writers: Init once, then per record one Add... (which leaves the record
// current) and FininshAdd. Readers parse a document of their own and append
// to the list without clearing it; a filter other than -1 keeps only the
// records of that department.
class CConferenceMangerMessage : public XmlDocument
{
public:
    CConferenceMangerMessage() = default;

    void Init();
    void AddUserInfo(const std::string &userID, const std::string &userName, const std::string &password,
                     const std::string &isChairMan, const std::string &deptID, const std::string &phone);
    void AddDeptInfo(const std::string &deptID, const std::string &deptName, const std::string &deptManager,
                     const std::string &deptPhone);
    void AddConfInfo(const std::string &roomID, const std::string &roomName, const std::string &count,
                     const std::string &isPW, const std::string &roomPW, const std::string &type,
                     const std::string &limitVideo, const std::string &limitFile, const std::string &beginTime,
                     const std::string &endTime, const std::string &attendNum, const std::string &roomDeptID,
                     const std::string &roomDeptShow, const std::string &postUserName);
    void AddUserEnterRoomSettting(const std::string &roomID, const std::string &userName, const std::string &type);
    void AddFileDownloadSetting(const std::string &roomID, const std::string &userName,
                                const std::string &fileName);
    void AddSuperManagerPassword(const std::string &oldPassword, const std::string &newPassword);
    void FininshAdd();

    void GetUserInfo(const std::string &doc, std::vector<CUserManager> &users, int dept = -1);
    void GetDeptInfo(const std::string &doc, std::vector<CDeptManager> &depts, int id = -1);
    void GetConfInfo(const std::string &doc, std::vector<CConferenceManager> &rooms, int dept = -1);
    void GetUserEnterRoomSetting(const std::string &doc, std::vector<UserEnterRoomSettting> &settings);
};
