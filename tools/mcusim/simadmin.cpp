/*
 * Answers the administration requests of logged-in connections by reading and changing the shared
 * SimConfig. handle() settles who is asking: the management password sets asker.manager, the three
 * lists are open to every logged-in asker, and everything else needs that flag. The change methods
 * parse XML records, check and apply them one by one, and reply with the full list as it then
 * stands, so a refused record shows by its absence. After each request past the manager check the
 * state is saved.
 */
#include "simadmin.h"

#include "gbktext.h"
#include "simxml.h"
#include "wire.h"

#include <algorithm>
#include <initializer_list>
#include <utility>
#include <cstdint>
#include <cstdio>

namespace {
// This name has two uses that must agree: the management login expects it, and changeUsers()
// refuses it for ordinary accounts.
const QByteArray kSuperAdministrator = "adm";

// The flush brings each line out at once even when stdout is a pipe or a file, which the C library
// would otherwise buffer in blocks.
void say(int connection, const QString &text)
{
    std::printf("connection %d: %s\n", connection, text.toUtf8().constData());
    std::fflush(stdout);
}

QString shown(const QByteArray &gbk)
{
    return GbkText::toUnicode(gbk);
}

// A decimal id as the bare-id payloads and the records carry it.
bool decimal(const QByteArray &text, int *value)
{
    // On failure *value is overwritten with 0, so a caller has to go by the result and not expect
    // its old value to survive.
    bool ok = false;
    *value = text.trimmed().toInt(&ok);
    return ok;
}

int decimalOr(const QByteArray &text, int fallback)
{
    int value = 0;
    return decimal(text, &value) ? value : fallback;
}

// Room passwords and the super administrator's password travel as UTF-8 but are kept in GBK; this
// and gbkToUtf8() convert at that border.
QByteArray utf8ToGbk(const QByteArray &utf8)
{
    return GbkText::fromUnicode(QString::fromUtf8(utf8));
}

QByteArray gbkToUtf8(const QByteArray &gbk)
{
    return GbkText::toUnicode(gbk).toUtf8();
}

// One above the highest id in use: 1, 2 and 5 give 6, an empty list gives 1. The number of a
// deleted last item is handed out again, so whatever refers to an item by id has to go with it.
template <typename T>
int nextId(const std::vector<T> &items)
{
    int id = 0;
    for (const T &item : items)
        id = std::max(id, item.id);
    return id + 1;
}

// The pointer leads into the vector and is void once items are added or removed.
template <typename T>
T *byId(std::vector<T> &items, int id)
{
    const auto found = std::find_if(items.begin(), items.end(), [id](const T &item) { return item.id == id; });
    return found == items.end() ? nullptr : &*found;
}

// Account names must fit the login record's name field whole.
bool fitsLogin(const QByteArray &name)
{
    // The strict comparison leaves one byte of the field for a terminating zero. The size is in
    // GBK bytes, so a Chinese character counts as two.
    return name.size() < Wire::kNameSize;
}

// A record of the administration documents: root "ConferenceManager".
class Records
{
public:
    // The element is turned into bytes at once, so the attribute values need not outlive the call.
    // Elements are kept in the order they were added.
    void add(const char *element, std::initializer_list<std::pair<const char *, QByteArray>> attributes)
    {
        SimXml::Attributes record;
        for (const auto &attribute : attributes)
            record.add(attribute.first, attribute.second);
        elements_.push_back(SimXml::element(element, record));
    }
    QByteArray document() const { return SimXml::document("ConferenceManager", elements_); }

private:
    std::vector<QByteArray> elements_;
};
} // namespace

// ---------------------------------------------------------------------------
// Requests

SimAdministration::SimAdministration(SimConfig &state)
    : state_(state)
{
}

// Has to list the same types that handle() deals with; a new request needs an entry in both.
bool SimAdministration::handles(int type)
{
    switch (type) {
    case Wire::DepartmentList:
    case Wire::DepartmentAdd:
    case Wire::DepartmentDelete:
    case Wire::DepartmentAlter:
    case Wire::AdminUserList:
    case Wire::UserAdd:
    case Wire::UserDelete:
    case Wire::UserAlter:
    case Wire::AdminRoomList:
    case Wire::RoomAdd:
    case Wire::RoomDelete:
    case Wire::RoomAlter:
    case Wire::SuperPassword:
    case Wire::RoomAccess:
    case Wire::ManagementPassword:
        return true;
    default:
        return false;
    }
}

// Handles one request and returns the replies for its sender. asker.manager is set only by the
// management password and read by the later requests, so the caller has to carry it from one
// message to the next.
std::vector<SimAdministration::Reply> SimAdministration::handle(int type, const QByteArray &payload,
                                                                const Asker &asker)
{
    if (!asker.loggedIn)
        return {};
    // Kept for the log lines of the methods called below, which do not get the asker.
    connection_ = asker.connection;
    switch (type) {
    case Wire::ManagementPassword: {
        const CUserNameData record = Wire::readRecord<CUserNameData>(payload.constData(), payload.size());
        // Every attempt assigns the flag, so a failed one also takes the right away from a
        // connection that had it. A payload shorter than the record is refused whatever it holds.
        asker.manager = payload.size() >= static_cast<int>(sizeof(CUserNameData))
                        && GbkText::readField(record.userName, Wire::kNameSize) == kSuperAdministrator
                        && GbkText::readField(record.password, Wire::kNameSize) == state_.superPassword;
        say(connection_, asker.manager ? QStringLiteral("super administrator accepted")
                                       : QStringLiteral("super administrator refused"));
        // The answer is the character '1' or '0', not a binary number.
        return {{type, QByteArray(1, asker.manager ? '1' : '0')}};
    }
    case Wire::DepartmentList:
        return {departmentList()};
    case Wire::AdminUserList:
        // Everybody logged in gets the list, but the passwords in it are filled in only for the
        // manager; the same goes for the rooms.
        return {userList(asker.manager)};
    case Wire::AdminRoomList:
        return {roomList(asker.manager)};
    default:
        break;
    }
    // Every request that changes something lies behind this check, so the methods below do not
    // test the right again.
    if (!asker.manager) {
        say(connection_, QStringLiteral("type %1 needs the super administrator, dropped").arg(type));
        // Eight zero bytes have the shape of superPassword()'s own refusal, two int32 of which the
        // second is 0. The other types get no answer.
        if (type == Wire::SuperPassword)
            return {{type, QByteArray(8, '\0')}};
        return {};
    }
    std::vector<Reply> replies;
    switch (type) {
    case Wire::DepartmentAdd:
    case Wire::DepartmentDelete:
    case Wire::DepartmentAlter:
        replies = changeDepartments(type, payload);
        break;
    case Wire::UserAdd:
    case Wire::UserDelete:
    case Wire::UserAlter:
        replies = changeUsers(type, payload);
        break;
    case Wire::RoomAdd:
    case Wire::RoomDelete:
    case Wire::RoomAlter:
        replies = changeRooms(type, payload);
        break;
    case Wire::RoomAccess:
        replies = roomAccess(payload);
        break;
    case Wire::SuperPassword:
        replies = {superPassword(payload)};
        break;
    default:
        break;
    }
    // Runs for refused and purely reading requests too, because the change methods do not report
    // whether anything changed.
    save();
    return replies;
}

// With no path set, changes live only in memory. A failed save is reported on stderr, but the
// change stays in force and the client gets its normal reply.
void SimAdministration::save()
{
    QString error;
    if (!savePath_.isEmpty() && !state_.saveFile(savePath_, &error))
        std::fprintf(stderr, "mcusim: %s\n", error.toUtf8().constData());
}

// Applies two conditions, both of which must hold: the room's access list by name, then its
// department.
bool SimAdministration::roomOpenTo(const SimConfig &state, const SimRoom &room, const QByteArray &userName)
{
    bool restricted = false;
    bool listed = false;
    // A room without entries is open to every name. The first entry closes it to all others, and
    // removing the last one opens it again.
    for (const SimAccess &entry : state.access) {
        if (entry.roomId == room.id) {
            restricted = true;
            listed = listed || entry.userName == userName;
        }
    }
    if (restricted && !listed)
        return false;
    // The department counts only if roomDeptShow is exactly "1".
    if (room.record.roomDeptShow != "1")
        return true;
    const auto user = std::find_if(state.users.begin(), state.users.end(),
                                   [&userName](const SimUser &u) { return u.name == userName; });
    // An unknown user belongs to no department and is refused. The ids are compared as text, so
    // "3" matches department 3 and "03" does not.
    return user != state.users.end() && QByteArray::number(user->deptId) == room.record.roomDeptID.trimmed();
}

// ---------------------------------------------------------------------------
// Changes

std::vector<SimAdministration::Reply> SimAdministration::changeDepartments(int type, const QByteArray &payload)
{
    int id = 0;
    // A deletion carries a bare id as its payload, while adding and altering carry XML records.
    if (type == Wire::DepartmentDelete) {
        if (decimal(payload, &id) && byId(state_.depts, id)) {
            state_.depts.erase(std::remove_if(state_.depts.begin(), state_.depts.end(),
                                              [id](const SimDept &d) { return d.id == id; }),
                               state_.depts.end());
            say(connection_, QStringLiteral("department %1 deleted").arg(id));
        }
        return {departmentList()};
    }
    for (const SimXml::Attributes &record : SimXml::elements(payload, "DeptManagerMessage")) {
        SimDept dept{0, record.value("deptName"), record.value("deptManager"), record.value("deptPhone")};
        if (type == Wire::DepartmentAdd) {
            // Departments added earlier in the same document are already in the list, so a name
            // repeated within it is refused as well.
            const bool taken = std::any_of(state_.depts.begin(), state_.depts.end(),
                                           [&dept](const SimDept &d) { return d.name == dept.name; });
            if (dept.name.isEmpty() || taken) {
                say(connection_, QStringLiteral("department %1 refused").arg(shown(dept.name)));
                continue;
            }
            dept.id = nextId(state_.depts);
            state_.depts.push_back(dept);
            say(connection_, QStringLiteral("department %1 added as %2").arg(shown(dept.name)).arg(dept.id));
        } else if (SimDept *stored = decimal(record.value("deptID"), &id) ? byId(state_.depts, id) : nullptr) {
            // The new record was built with id 0, so the stored id has to be put in before the
            // whole entry is overwritten.
            dept.id = id;
            *stored = dept;
            say(connection_, QStringLiteral("department %1 changed").arg(id));
        }
    }
    return {departmentList()};
}

std::vector<SimAdministration::Reply> SimAdministration::changeUsers(int type, const QByteArray &payload)
{
    auto &users = state_.users;
    int id = 0;
    // Access entries refer to users by name, so a rename has to be carried over to them. An empty
    // new name marks the entries for removal, which is how a deletion uses this.
    const auto renameAccess = [this](const QByteArray &from, const QByteArray &to) {
        for (SimAccess &entry : state_.access) {
            if (entry.userName == from)
                entry.userName = to;
        }
        state_.access.erase(std::remove_if(state_.access.begin(), state_.access.end(),
                                           [](const SimAccess &entry) { return entry.userName.isEmpty(); }),
                            state_.access.end());
    };
    if (type == Wire::UserDelete) {
        if (SimUser *user = decimal(payload, &id) ? byId(users, id) : nullptr) {
            // Copied before the erase, because user points into the vector and the name is still
            // needed for the access list and the log.
            const QByteArray name = user->name;
            // The pointer difference is the user's index: the third user gives begin() + 2.
            users.erase(users.begin() + (user - users.data()));
            renameAccess(name, QByteArray());
            say(connection_, QStringLiteral("user %1 deleted").arg(shown(name)));
        }
        return {userList(true)};
    }
    for (const SimXml::Attributes &record : SimXml::elements(payload, "UserManagerMessage")) {
        SimUser user;
        user.name = record.value("userName");
        user.password = record.value("password");
        user.chairman = record.value("isChairMan") == "1";
        // A missing or unreadable department becomes 0, an id nextId() never hands out.
        user.deptId = decimalOr(record.value("deptID"), 0);
        user.phone = record.value("phone");
        const bool alter = type == Wire::UserAlter;
        // Stays null when adding and when the id is unknown; the refusal below tells the two apart
        // by alter.
        SimUser *stored = alter && decimal(record.value("userID"), &id) ? byId(users, id) : nullptr;
        // Comparing addresses lets an altered user keep its own name. When adding, stored is null,
        // so every existing user counts.
        const bool taken = user.name == kSuperAdministrator
                           || std::any_of(users.begin(), users.end(), [&](const SimUser &u) {
                                  return u.name == user.name && &u != stored;
                              });
        // Two accounts of one name could not both log in.
        if (user.name.isEmpty() || !fitsLogin(user.name) || taken || (alter && !stored)) {
            say(connection_, QStringLiteral("user %1 refused").arg(shown(user.name)));
            continue;
        }
        if (alter) {
            user.id = stored->id;
            // Has to come before the assignment, which overwrites the old name that the access
            // entries are found by.
            renameAccess(stored->name, user.name);
            *stored = user;
            say(connection_, QStringLiteral("user %1 changed").arg(shown(user.name)));
        } else {
            user.id = nextId(users);
            users.push_back(user);
            say(connection_, QStringLiteral("user %1 added as %2").arg(shown(user.name)).arg(user.id));
        }
    }
    return {userList(true)};
}

std::vector<SimAdministration::Reply> SimAdministration::changeRooms(int type, const QByteArray &payload)
{
    auto &rooms = state_.rooms;
    int id = 0;
    if (type == Wire::RoomDelete) {
        if (decimal(payload, &id) && byId(rooms, id)) {
            rooms.erase(std::remove_if(rooms.begin(), rooms.end(), [id](const SimRoom &r) { return r.id == id; }),
                        rooms.end());
            // The room's access entries go with it because its id may return: after deleting room
            // 3 of 1 to 3, the next room is 3 again and would inherit them.
            state_.access.erase(std::remove_if(state_.access.begin(), state_.access.end(),
                                               [id](const SimAccess &entry) { return entry.roomId == id; }),
                                state_.access.end());
            say(connection_, QStringLiteral("room %1 deleted").arg(id));
        }
        return {roomList(true)};
    }
    for (const SimXml::Attributes &record : SimXml::elements(payload, "ConfManagerMessage")) {
        SimRoom room;
        room.name = record.value("roomName");
        room.protectedRoom = record.value("isPW") == "1";
        // Only the password is converted; the name and the other fields are stored as the record
        // delivers them.
        room.password = utf8ToGbk(record.value("roomPW"));
        SimRoomRecord &r = room.record;
        r.type = record.value("type");
        r.limitVideo = record.value("limitVideo");
        r.limitFile = record.value("limitFile");
        r.beginTime = record.value("beginTime");
        r.endTime = record.value("endTime");
        r.attendNum = record.value("attendNum");
        r.roomDeptID = record.value("roomDeptID");
        r.roomDeptShow = record.value("roomDeptShow");
        r.postUserName = record.value("postUserName");
        const bool alter = type == Wire::RoomAlter;
        SimRoom *stored = alter && decimal(record.value("roomID"), &id) ? byId(rooms, id) : nullptr;
        const bool taken = !alter && std::any_of(rooms.begin(), rooms.end(),
                                                 [&room](const SimRoom &r) { return r.name == room.name; });
        // The room list carries the name in a 30-byte field.
        if (room.name.isEmpty() || !fitsLogin(room.name) || taken || (alter && !stored)) {
            say(connection_, QStringLiteral("room %1 refused").arg(shown(room.name)));
            continue;
        }
        if (alter) {
            // Keeping the id keeps the room's access entries valid. Everything else is replaced by
            // what the record says, so an alteration has to carry all fields.
            room.id = stored->id;
            *stored = room;
            say(connection_, QStringLiteral("room %1 changed").arg(room.id));
        } else {
            room.id = nextId(rooms);
            rooms.push_back(room);
            say(connection_, QStringLiteral("room %1 added as %2").arg(shown(room.name)).arg(room.id));
        }
    }
    return {roomList(true)};
}

// Acts on the first record only: type "1" adds a user to the room's list, "2" removes him, and
// anything else just reads the list. No record means no reply.
std::vector<SimAdministration::Reply> SimAdministration::roomAccess(const QByteArray &payload)
{
    const std::vector<SimXml::Attributes> records = SimXml::elements(payload, "UserEnterRoomMessage");
    if (records.empty())
        return {};
    const SimXml::Attributes &record = records.front();
    // An unreadable id becomes 0. Adding then still depends on a room of that id, as the check
    // below demands.
    const int roomId = decimalOr(record.value("roomID"), 0);
    const QByteArray name = record.value("userName");
    const QByteArray what = record.value("type");
    // The iterator is used before anything is added, and push_back() would void it, so it must not
    // be used after the first branch.
    const auto entry = std::find_if(state_.access.begin(), state_.access.end(), [&](const SimAccess &a) {
        return a.roomId == roomId && a.userName == name;
    });
    const bool knownUser = std::any_of(state_.users.begin(), state_.users.end(),
                                       [&name](const SimUser &u) { return u.name == name; });
    // The room and the user must exist and the pair must be new, so this request never stores a
    // duplicate. A request that fails here changes nothing and still gets the current list.
    if (what == "1" && byId(state_.rooms, roomId) && knownUser && entry == state_.access.end()) {
        state_.access.push_back({roomId, name});
        say(connection_, QStringLiteral("%1 may enter room %2").arg(shown(name)).arg(roomId));
    } else if (what == "2" && entry != state_.access.end()) {
        state_.access.erase(entry);
        say(connection_, QStringLiteral("%1 taken off room %2").arg(shown(name)).arg(roomId));
    }
    return {accessList(roomId)};
}

SimAdministration::Reply SimAdministration::superPassword(const QByteArray &payload)
{
    // The passwords of this request are UTF-8.
    const std::vector<SimXml::Attributes> records = SimXml::elements(payload, "supperManagerPasswordMessage");
    bool done = false;
    QString refusal = QStringLiteral("no request");
    if (!records.empty()) {
        // Converted first because the stored password is GBK; comparing the raw UTF-8 would fail
        // for anything beyond ASCII.
        const QByteArray oldPassword = utf8ToGbk(records.front().value("oldPassword"));
        const QByteArray newPassword = utf8ToGbk(records.front().value("newPassword"));
        // The client sends an empty new password as it is: the server keeps
        // administration closed to an empty password.
        if (oldPassword != state_.superPassword)
            refusal = QStringLiteral("wrong password");
        else if (newPassword.isEmpty())
            refusal = QStringLiteral("empty new password");
        else
            done = true;
        if (done)
            state_.superPassword = newPassword;
    }
    // The log gives the reason for a refusal; the client learns only that it was refused.
    say(connection_, done ? QStringLiteral("super administrator's password changed")
                          : QStringLiteral("super administrator's password change refused: ") + refusal);
    // int32 unused, int32 non-zero when changed.
    const std::int32_t answer[2] = {0, done ? 1 : 0};
    // The eight bytes are copied as they lie in memory, so both numbers go out in the byte order
    // of the host.
    return {Wire::SuperPassword, QByteArray(reinterpret_cast<const char *>(answer), sizeof(answer))};
}

// ---------------------------------------------------------------------------
// Lists

SimAdministration::Reply SimAdministration::departmentList() const
{
    Records writer;
    for (const SimDept &dept : state_.depts) {
        writer.add("DeptManagerMessage", {{"deptID", QByteArray::number(dept.id)},
                                          {"deptName", dept.name},
                                          {"deptManager", dept.manager},
                                          {"deptPhone", dept.phone}});
    }
    return {Wire::DepartmentList, writer.document()};
}

// Without the right the password attribute is still written, only empty, so the records have the
// same shape for everybody. changeUsers() can pass true because handle() lets only the manager
// reach it.
SimAdministration::Reply SimAdministration::userList(bool withPasswords) const
{
    Records writer;
    for (const SimUser &user : state_.users) {
        writer.add("UserManagerMessage", {{"userID", QByteArray::number(user.id)},
                                          {"userName", user.name},
                                          {"password", withPasswords ? user.password : QByteArray()},
                                          {"isChairMan", user.chairman ? "1" : "0"},
                                          {"deptID", QByteArray::number(user.deptId)},
                                          {"phone", user.phone}});
    }
    return {Wire::AdminUserList, writer.document()};
}

SimAdministration::Reply SimAdministration::roomList(bool withPasswords) const
{
    Records writer;
    for (const SimRoom &room : state_.rooms) {
        const SimRoomRecord &r = room.record;
        // The password goes back to UTF-8 here, the reverse of what changeRooms() did on the way
        // in.
        writer.add("ConfManagerMessage", {{"roomID", QByteArray::number(room.id)},
                                          {"roomName", room.name},
                                          {"count", "0"},
                                          {"isPW", room.protectedRoom ? "1" : "0"},
                                          {"roomPW", withPasswords ? gbkToUtf8(room.password) : QByteArray()},
                                          {"type", r.type},
                                          {"limitVideo", r.limitVideo},
                                          {"limitFile", r.limitFile},
                                          {"beginTime", r.beginTime},
                                          {"endTime", r.endTime},
                                          {"attendNum", r.attendNum},
                                          {"roomDeptID", r.roomDeptID},
                                          {"roomDeptShow", r.roomDeptShow},
                                          {"postUserName", r.postUserName}});
    }
    return {Wire::AdminRoomList, writer.document()};
}

// For a room without entries the document holds no records, which roomOpenTo() treats as no limit
// by name.
SimAdministration::Reply SimAdministration::accessList(int roomId) const
{
    Records writer;
    for (const SimAccess &entry : state_.access) {
        if (entry.roomId == roomId) {
            writer.add("UserEnterRoomMessage",
                       {{"roomID", QByteArray::number(roomId)}, {"userName", entry.userName}, {"type", "0"}});
        }
    }
    return {Wire::RoomAccess, writer.document()};
}
