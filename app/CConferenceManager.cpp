/*
 * Builds the administration messages as XML and reads them back into structs. Each Add method
 * passes the object itself to XmlRecord::add with an element name and attribute pairs, so the
 * object is the document being written and holds the current position in it. FininshAdd moves that
 * position out again before the next record. The Get methods work from the text they are given,
 * not from the object's own document: they copy the attributes of a matching record into a new
 * struct and append it to the caller's vector if it passes the filter. Attribute names are what
 * join writers and readers, so a name must change on both sides together.
 */
#include "CConferenceManager.h"

#include "xmlrecord.h"

// The defaulted constructor does not open the root, unlike the constructors of CConfContent and
// CNote, so a caller has to do it here before the first Add.
void CConferenceMangerMessage::Init()
{
    AddElem("ConferenceManager");
}

// There is no OutOfElem here: the new record stays current until the caller runs FininshAdd. Two
// users therefore take Init, AddUserInfo, FininshAdd, AddUserInfo, FininshAdd.
void CConferenceMangerMessage::AddUserInfo(const std::string &userID, const std::string &userName,
                                           const std::string &password, const std::string &isChairMan,
                                           const std::string &deptID, const std::string &phone)
{
    XmlRecord::add(*this, "UserManagerMessage",
                   {{"userID", userID},
                    {"userName", userName},
                    {"password", password},
                    {"isChairMan", isChairMan},
                    {"deptID", deptID},
                    {"phone", phone}});
}

void CConferenceMangerMessage::AddDeptInfo(const std::string &deptID, const std::string &deptName,
                                           const std::string &deptManager, const std::string &deptPhone)
{
    XmlRecord::add(*this, "DeptManagerMessage",
                   {{"deptID", deptID}, {"deptName", deptName}, {"deptManager", deptManager}, {"deptPhone", deptPhone}});
}

// Fourteen parameters of one type follow each other, so the compiler cannot catch two swapped
// arguments. The list starts with roomID, while CConferenceManager starts with roomName;
// GetConfInfo looks attributes up by name, so that difference has no effect.
void CConferenceMangerMessage::AddConfInfo(const std::string &roomID, const std::string &roomName,
                                           const std::string &count, const std::string &isPW,
                                           const std::string &roomPW, const std::string &type,
                                           const std::string &limitVideo, const std::string &limitFile,
                                           const std::string &beginTime, const std::string &endTime,
                                           const std::string &attendNum, const std::string &roomDeptID,
                                           const std::string &roomDeptShow, const std::string &postUserName)
{
    XmlRecord::add(*this, "ConfManagerMessage",
                   {{"roomID", roomID},
                    {"roomName", roomName},
                    {"count", count},
                    {"isPW", isPW},
                    {"roomPW", roomPW},
                    {"type", type},
                    {"limitVideo", limitVideo},
                    {"limitFile", limitFile},
                    {"beginTime", beginTime},
                    {"endTime", endTime},
                    {"attendNum", attendNum},
                    {"roomDeptID", roomDeptID},
                    {"roomDeptShow", roomDeptShow},
                    {"postUserName", postUserName}});
}

void CConferenceMangerMessage::AddUserEnterRoomSettting(const std::string &roomID, const std::string &userName,
                                                        const std::string &type)
{
    XmlRecord::add(*this, "UserEnterRoomMessage", {{"roomID", roomID}, {"userName", userName}, {"type", type}});
}

void CConferenceMangerMessage::AddFileDownloadSetting(const std::string &roomID, const std::string &userName,
                                                      const std::string &fileName)
{
    XmlRecord::add(*this, "FileDownloadMessage", {{"roomID", roomID}, {"userName", userName}, {"fileName", fileName}});
}

void CConferenceMangerMessage::AddSuperManagerPassword(const std::string &oldPassword,
                                                       const std::string &newPassword)
{
    // The element name is part of the message as sent, so its spelling and lower-case start cannot
    // be changed on this side alone.
    XmlRecord::add(*this, "supperManagerPasswordMessage",
                   {{"oldPassword", oldPassword}, {"newPassword", newPassword}});
}

// Needed once per record, not once per document: it leaves the record the last Add made current,
// so that the next one becomes its sibling instead of its child.
void CConferenceMangerMessage::FininshAdd()
{
    OutOfElem();
}

void CConferenceMangerMessage::GetUserInfo(const std::string &doc, std::vector<CUserManager> &users, int dept)
{
    XmlRecord::forEach(doc, "UserManagerMessage", [&](const XmlDocument &record) {
        // A new struct for each record keeps values from leaking from one user to the next. The
        // "-1" default of userID does not survive here, since each field is assigned from the
        // record.
        CUserManager user;
        user.userID = record.GetAttrib("userID");
        user.userName = record.GetAttrib("userName");
        user.password = record.GetAttrib("password");
        user.isChairMan = record.GetAttrib("isChairMan");
        user.deptID = record.GetAttrib("deptID");
        user.phone = record.GetAttrib("phone");
        // The filter compares numbers, not text: with dept 3, a deptID of "3" is kept and "12" is
        // dropped. The -1 passed to decimal cannot match a real filter, because dept == -1 has
        // already accepted the record. The test must come before the move, which may empty deptID.
        if (dept == -1 || XmlRecord::decimal(user.deptID, -1) == dept)
            users.push_back(std::move(user));
    });
}

// Here the filter is the department's own deptID. It does not stop at the first match, so records
// that share an id are all appended.
void CConferenceMangerMessage::GetDeptInfo(const std::string &doc, std::vector<CDeptManager> &depts, int id)
{
    XmlRecord::forEach(doc, "DeptManagerMessage", [&](const XmlDocument &record) {
        CDeptManager dept;
        dept.deptID = record.GetAttrib("deptID");
        dept.deptName = record.GetAttrib("deptName");
        dept.deptManager = record.GetAttrib("deptManager");
        dept.deptPhone = record.GetAttrib("deptPhone");
        if (id == -1 || XmlRecord::decimal(dept.deptID, -1) == id)
            depts.push_back(std::move(dept));
    });
}

void CConferenceMangerMessage::GetConfInfo(const std::string &doc, std::vector<CConferenceManager> &rooms, int dept)
{
    XmlRecord::forEach(doc, "ConfManagerMessage", [&](const XmlDocument &record) {
        CConferenceManager room;
        room.roomName = record.GetAttrib("roomName");
        room.roomID = record.GetAttrib("roomID");
        room.count = record.GetAttrib("count");
        room.isPW = record.GetAttrib("isPW");
        room.roomPW = record.GetAttrib("roomPW");
        room.type = record.GetAttrib("type");
        room.limitVideo = record.GetAttrib("limitVideo");
        room.limitFile = record.GetAttrib("limitFile");
        room.beginTime = record.GetAttrib("beginTime");
        room.endTime = record.GetAttrib("endTime");
        room.attendNum = record.GetAttrib("attendNum");
        room.roomDeptID = record.GetAttrib("roomDeptID");
        room.roomDeptShow = record.GetAttrib("roomDeptShow");
        room.postUserName = record.GetAttrib("postUserName");
        // Only roomDeptID decides whether a room is kept; roomDeptShow is copied but plays no part
        // in the choice.
        if (dept == -1 || XmlRecord::decimal(room.roomDeptID, -1) == dept)
            rooms.push_back(std::move(room));
    });
}

// Without a filter, entries for different rooms end up in one list, and the caller has to tell
// them apart by roomID.
void CConferenceMangerMessage::GetUserEnterRoomSetting(const std::string &doc,
                                                       std::vector<UserEnterRoomSettting> &settings)
{
    XmlRecord::forEach(doc, "UserEnterRoomMessage", [&](const XmlDocument &record) {
        UserEnterRoomSettting setting;
        setting.roomID = record.GetAttrib("roomID");
        setting.userName = record.GetAttrib("userName");
        setting.type = record.GetAttrib("type");
        settings.push_back(std::move(setting));
    });
}
