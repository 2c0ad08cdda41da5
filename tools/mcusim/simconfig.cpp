/*
 * Reads line-based statements into the simulator's configuration and writes that configuration
 * back as statements that read the same. The parser adds to what the object already holds, and
 * later statements may lean on earlier ones, as a room's settings do on its room. Administration
 * data goes into typed fields and is generated anew on saving, while other statements are also
 * kept as text and written back from that text. Texts are GBK in memory and percent-encoded words
 * in a statement, so the two word helpers must stay inverses of each other.
 */
#include "simconfig.h"

#include "gbktext.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <tuple>
#include <utility>

namespace {
// Only the verb is checked against this list; the arguments of an action are taken as they come.
const QStringList kVerbs = {QStringLiteral("drop"), QStringLiteral("skip"), QStringLiteral("delay"),
                            QStringLiteral("send"), QStringLiteral("raw"), QStringLiteral("keepalive"),
                            QStringLiteral("chat"), QStringLiteral("bad-marker"), QStringLiteral("oversize"),
                            QStringLiteral("undersize"), QStringLiteral("truncated"), QStringLiteral("cut"),
                            QStringLiteral("join"), QStringLiteral("leave"), QStringLiteral("pause"),
                            QStringLiteral("resume")};

// QString::toInt() gives 0 on failure, so the target is overwritten even when this returns false.
bool toInt(const QString &text, int *value)
{
    bool ok = false;
    *value = text.toInt(&ok);
    return ok;
}

// A text of a statement, as GBK.
QByteArray textOf(const QString &word)
{
    // Splitting at whitespace drops empty parts, so an empty text needs a visible word of its own.
    // Two quote characters stand for it; a text that really consists of two quotes is written as
    // %22%22 and is not mistaken for it.
    if (word == QLatin1String("\"\""))
        return QByteArray();
    // A word such as a%20b becomes "a b" here, and a literal percent sign has to be written as
    // %25.
    return GbkText::fromUnicode(QUrl::fromPercentEncoding(word.toUtf8()));
}

// The word that reads back as the GBK text.
QString wordOf(const QByteArray &gbk)
{
    if (gbk.isEmpty())
        return QStringLiteral("\"\"");
    // Only what would split or end the statement is encoded.
    QString encoded;
    for (const QChar c : GbkText::toUnicode(gbk)) {
        // Whitespace would split the word, a hash would start a comment, a quote could look like
        // the empty word and a percent sign would be decoded on reading. So "room #1" becomes
        // room%20%231. isSpace() also covers wide spaces such as U+3000, which becomes %E3%80%80.
        if (c.isSpace() || c == QLatin1Char('%') || c == QLatin1Char('#') || c == QLatin1Char('"'))
            encoded += QString::fromLatin1(QByteArray(QString(c).toUtf8().toPercentEncoding()));
        else
            encoded += c;
    }
    return encoded;
}

// The record texts of "roomset", by their attribute names.
QByteArray *roomField(SimRoomRecord &record, const QString &key)
{
    // The table maps an attribute name to a pointer to member, so a new text field needs one more
    // row here and one more setting in save(). isPW is missing because it is a flag of the room
    // itself, which parse() handles.
    static const std::vector<std::pair<const char *, QByteArray SimRoomRecord::*>> fields = {
        {"type", &SimRoomRecord::type},           {"limitVideo", &SimRoomRecord::limitVideo},
        {"limitFile", &SimRoomRecord::limitFile}, {"beginTime", &SimRoomRecord::beginTime},
        {"endTime", &SimRoomRecord::endTime},     {"attendNum", &SimRoomRecord::attendNum},
        {"roomDeptID", &SimRoomRecord::roomDeptID}, {"roomDeptShow", &SimRoomRecord::roomDeptShow},
        {"postUserName", &SimRoomRecord::postUserName}};
    for (const auto &field : fields) {
        if (key == QLatin1String(field.first))
            return &(record.*field.second);
    }
    return nullptr;
}

// The first room with the id wins if two share it. The pointer leads into the vector and is valid
// only until rooms are added or removed.
SimRoom *roomById(std::vector<SimRoom> &rooms, int id)
{
    for (SimRoom &room : rooms) {
        if (room.id == id)
            return &room;
    }
    return nullptr;
}
} // namespace

SimConfig SimConfig::demo()
{
    SimConfig config;
    const auto gbk = [](const char *utf8) { return GbkText::fromUnicode(QString::fromUtf8(utf8)); };
    for (const auto &account : {std::make_pair("user1", "1111"), std::make_pair("user2", "2222"),
                                std::make_pair("user3", "3333"), std::make_pair("张三", "123456")}) {
        SimUser user;
        user.name = gbk(account.first);
        user.password = gbk(account.second);
        config.users.push_back(user);
    }
    for (const auto &entry : {std::make_tuple(1, "第一会议室", ""), std::make_tuple(2, "第二会议室", ""),
                              std::make_tuple(3, "保密会议室", "8888")}) {
        SimRoom room;
        room.id = std::get<0>(entry);
        room.name = gbk(std::get<1>(entry));
        room.password = gbk(std::get<2>(entry));
        // The same rule as for a "room" statement: of these three rooms only the one with the
        // password 8888 is protected.
        room.protectedRoom = !room.password.isEmpty();
        config.rooms.push_back(room);
    }
    config.depts = {{1, gbk("技术部"), {}, {}}, {2, gbk("市场部"), {}, {}}, {3, gbk("行政部"), {}, {}}};
    config.rooms[0].record.roomDeptID = "1";
    // The first room's content, a vote open in it and one of its finished
    // sign-ins: read as statements, so that a saved demo keeps them.
    QString ignored;
    // parse() adds to the users, rooms and departments set above and puts these three lines into
    // otherStatements.
    config.parse(QString::fromUtf8("content 1 本周例会：项目进度与下周计划\n"
                                   "vote 1 1 0 1 年会地点选择 北京 上海 广州\n"
                                   "sign 1 2026-12-14 09:00:00 周一例会 张三(主席),user1,user2\n"),
                 &ignored);
    return config;
}

// The action is written only on success, and the error only on failure. Words are split at any run
// of whitespace, so an argument text loses its exact spacing. An empty line is refused like an
// unknown verb.
bool parseAction(const QString &line, SimAction *action, QString *error)
{
    const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (words.isEmpty() || !kVerbs.contains(words.first())) {
        *error = QStringLiteral("unknown action: ") + line;
        return false;
    }
    action->verb = words.first();
    action->arguments = words.mid(1);
    return true;
}

// Reading stops at the first bad line and names its number, counted from 1 with blank and comment
// lines included. Nothing is cleared at the start or undone on failure: what the lines before the
// bad one set stays in the object.
bool SimConfig::parse(const QString &text, QString *error)
{
    int lineNumber = 0;
    for (QString line : text.split(QLatin1Char('\n'))) {
        ++lineNumber;
        // The hash ends the line wherever it stands, even inside a word, which is why a text must
        // carry it as %23.
        const int comment = line.indexOf(QLatin1Char('#'));
        if (comment >= 0)
            line.truncate(comment);
        const QStringList words = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (words.isEmpty())
            continue;
        const QString &key = words.first();
        // These are the statements that save() generates from the fields. If one were also kept as
        // text, reading a saved file would add its user, room or department twice; a new kind of
        // administration data therefore belongs both here and in save().
        static const QStringList dataKeys = {QStringLiteral("user"), QStringLiteral("room"),
                                             QStringLiteral("roomset"), QStringLiteral("dept"),
                                             QStringLiteral("access"), QStringLiteral("superpassword")};
        if (!dataKeys.contains(key))
            otherStatements << line.trimmed();
        // The reason may be *error itself, as in the calls for room content and votes. That works
        // because the new text is built completely before it is assigned.
        const auto fail = [&](const QString &why) {
            *error = QStringLiteral("line %1: %2").arg(lineNumber).arg(why);
            return false;
        };
        int number = 0;
        if (key == QLatin1String("user")) {
            if (words.size() < 3)
                return fail(QStringLiteral("user NAME PASSWORD [chairman] [dept=ID] [phone=TEXT]"));
            SimUser user;
            user.name = textOf(words[1]);
            user.password = textOf(words[2]);
            // Options may come in any order, and a repeated one overrides the earlier. A dept=
            // without a valid number matches no branch and ends in the usage message.
            for (const QString &option : words.mid(3)) {
                if (option == QLatin1String("chairman"))
                    user.chairman = true;
                else if (option.startsWith(QLatin1String("dept=")) && toInt(option.mid(5), &number))
                    user.deptId = number;
                else if (option.startsWith(QLatin1String("phone=")))
                    user.phone = textOf(option.mid(6));
                else
                    return fail(QStringLiteral("user NAME PASSWORD [chairman] [dept=ID] [phone=TEXT]"));
            }
            users.push_back(user);
        } else if (key == QLatin1String("room")) {
            if (words.size() < 3 || words.size() > 4 || !toInt(words[1], &number))
                return fail(QStringLiteral("room ID NAME [PASSWORD]"));
            SimRoom room;
            room.id = number;
            room.name = textOf(words[2]);
            room.password = words.size() == 4 ? textOf(words[3]) : QByteArray();
            // A password protects the room by default; a later roomset with isPW can set the flag
            // independently of it.
            room.protectedRoom = !room.password.isEmpty();
            rooms.push_back(room);
        } else if (key == QLatin1String("roomset")) {
            // The room has to be read already, so a roomset line before its room line is an error.
            SimRoom *room = words.size() >= 2 && toInt(words[1], &number) ? roomById(rooms, number) : nullptr;
            if (!room)
                return fail(QStringLiteral("roomset ID KEY=VALUE... after room ID"));
            for (const QString &setting : words.mid(2)) {
                // Only the first equals sign separates, so the value may contain more. Without one
                // the index is -1, and with an empty name it is 0; the tests for a position above
                // 0 refuse both.
                const int equals = setting.indexOf(QLatin1Char('='));
                const QString name = setting.left(equals);
                if (equals > 0 && name == QLatin1String("isPW")) {
                    room->protectedRoom = setting.mid(equals + 1) == QLatin1String("1");
                } else if (QByteArray *field = equals > 0 ? roomField(room->record, name) : nullptr) {
                    *field = textOf(setting.mid(equals + 1));
                } else {
                    return fail(QStringLiteral("unknown room setting: ") + setting);
                }
            }
        } else if (key == QLatin1String("dept")) {
            if (words.size() < 3 || words.size() > 5 || !toInt(words[1], &number))
                return fail(QStringLiteral("dept ID NAME [MANAGER [PHONE]]"));
            depts.push_back({number, textOf(words[2]), words.size() > 3 ? textOf(words[3]) : QByteArray(),
                             words.size() > 4 ? textOf(words[4]) : QByteArray()});
        } else if (key == QLatin1String("access")) {
            if (words.size() != 3 || !toInt(words[1], &number))
                return fail(QStringLiteral("access ROOMID NAME"));
            access.push_back({number, textOf(words[2])});
        } else if (key == QLatin1String("superpassword")) {
            if (words.size() != 2)
                return fail(QStringLiteral("superpassword PASSWORD"));
            superPassword = textOf(words[1]);
        } else if (key == QLatin1String("limit") && words.size() == 2 && toInt(words[1], &number)) {
            limit = number;
        } else if (key == QLatin1String("assign") && words.size() == 2 && toInt(words[1], &number)) {
            assignRoom = number;
        } else if (key == QLatin1String("keepalive") && words.size() == 2 && toInt(words[1], &number)) {
            keepAliveMs = number;
        } else if (key == QLatin1String("answer-delay") && words.size() == 2 && toInt(words[1], &number)) {
            answerDelayMs = number;
        } else if (key == QLatin1String("mode") && words.size() == 4) {
            // The numbers go straight into the members, and reading stops at the first bad one,
            // which is left at 0.
            if (!toInt(words[1], &chairmanControl) || !toInt(words[2], &recordingPermission)
                || !toInt(words[3], &chatSound))
                return fail(QStringLiteral("mode CHAIRMAN RECORDING SOUND"));
        } else if (key == QLatin1String("online") && words.size() >= 2 && words.size() <= 4) {
            SimParticipant participant;
            participant.name = GbkText::fromUnicode(words[1]);
            // The room is optional and stays 0 when left out, but the chairman mark needs it: it
            // counts only as the fourth word.
            if ((words.size() >= 3 && !toInt(words[2], &participant.roomId))
                || (words.size() == 4 && words[3] != QLatin1String("chairman")))
                return fail(QStringLiteral("online NAME [ROOMID] [chairman]"));
            participant.chairman = words.size() == 4;
            online.push_back(participant);
        } else if ((key == QLatin1String("on") || key == QLatin1String("after")) && words.size() >= 3) {
            SimTrigger trigger;
            const bool before = key == QLatin1String("on");
            // The action starts after the trigger's number: in "on frame 3 delay 50" words 0 to 2
            // are the trigger and "delay 50" is the action. A login has no number, so its action
            // starts one word earlier, and "on" and "after" mean the same for it.
            int actionStart = 3;
            if (words[1] == QLatin1String("login")) {
                trigger.when = SimTrigger::AfterLogin;
                actionStart = 2;
            } else if (words[1] == QLatin1String("frame") && toInt(words[2], &trigger.value)) {
                trigger.when = before ? SimTrigger::BeforeFrame : SimTrigger::AfterFrame;
            } else if (words[1] == QLatin1String("type") && toInt(words[2], &trigger.value)) {
                trigger.when = before ? SimTrigger::BeforeType : SimTrigger::AfterType;
            } else {
                return fail(QStringLiteral("on|after frame N|type T|login ACTION"));
            }
            QString why;
            if (!parseAction(words.mid(actionStart).join(QLatin1Char(' ')), &trigger.action, &why))
                return fail(why);
            triggers.push_back(trigger);
        } else if (bool failed = false; roomContent.parse(words, error, &failed)) {
            if (failed)
                return fail(*error);
        } else if (const auto read = signVotes.parse(words, error); read != SignVoteRecords::Statement::NotMine) {
            if (read == SignVoteRecords::Statement::Bad)
                return fail(*error);
        } else {
            return fail(QStringLiteral("unknown statement: ") + line.trimmed());
        }
    }
    return true;
}

bool SimConfig::parseFile(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    // The file is not opened in text mode; the carriage return of a CRLF line end goes as
    // whitespace when the line is split or trimmed.
    return parse(QString::fromUtf8(file.readAll()), error);
}

// Ids follow the position, so the first user gets 1. They are not saved, and a call after users
// were removed or reordered gives the remaining ones different ids.
void SimConfig::numberUsers()
{
    int id = 0;
    for (SimUser &user : users)
        user.id = ++id;
}

QString SimConfig::save() const
{
    QStringList lines;
    lines << QStringLiteral("# written by mcusim");
    // These go out as they were read, without their comments. A limit or mode changed in the
    // fields since then is not written.
    lines << otherStatements;
    for (const SimUser &user : users) {
        // Both texts are inserted by one arg() call. With chained calls the second would search
        // the inserted name too and could take an encoded %20 in it for a place marker.
        QString line = QStringLiteral("user %1 %2").arg(wordOf(user.name), wordOf(user.password));
        if (user.chairman)
            line += QStringLiteral(" chairman");
        if (user.deptId)
            line += QStringLiteral(" dept=%1").arg(user.deptId);
        if (!user.phone.isEmpty())
            line += QStringLiteral(" phone=") + wordOf(user.phone);
        lines << line;
    }
    for (const SimDept &dept : depts)
        lines << QStringLiteral("dept %1 %2 %3 %4").arg(dept.id).arg(wordOf(dept.name), wordOf(dept.manager), wordOf(dept.phone));
    for (const SimRoom &room : rooms) {
        // The room line comes first because roomset looks the room up by its id. The roomset line
        // then restores isPW, which the password alone would not tell.
        lines << QStringLiteral("room %1 %2 %3").arg(room.id).arg(wordOf(room.name), wordOf(room.password));
        const SimRoomRecord &r = room.record;
        // The numbers are filled in first and the texts last in a single call, so no arg() runs
        // over encoded texts. The last two settings are formatted separately and appended for the
        // same reason.
        lines << QStringLiteral("roomset %1 isPW=%2 type=%3 limitVideo=%4 limitFile=%5 beginTime=%6 endTime=%7 "
                                "attendNum=%8 roomDeptID=%9")
                     .arg(room.id)
                     .arg(room.protectedRoom ? 1 : 0)
                     .arg(wordOf(r.type), wordOf(r.limitVideo), wordOf(r.limitFile), wordOf(r.beginTime), wordOf(r.endTime),
                          wordOf(r.attendNum), wordOf(r.roomDeptID))
                     + QStringLiteral(" roomDeptShow=%1 postUserName=%2").arg(wordOf(r.roomDeptShow), wordOf(r.postUserName));
    }
    for (const SimAccess &entry : access)
        lines << QStringLiteral("access %1 %2").arg(entry.roomId).arg(wordOf(entry.userName));
    lines << QStringLiteral("superpassword ") + wordOf(superPassword);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool SimConfig::saveFile(const QString &path, QString *error) const
{
    // Written whole or not at all: a failed save keeps the last good one.
    QSaveFile file(path);
    // The steps run in this order and stop at the first failure. Only commit() replaces the
    // target; without it the temporary file is discarded when the object goes out of scope.
    if (!file.open(QIODevice::WriteOnly) || file.write(save().toUtf8()) < 0 || !file.commit()) {
        *error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}
