#include "roomcontent.h"

#include "gbktext.h"
#include "simxml.h"
#include "wire.h"

#include <cstdio>

namespace {

QByteArray gbkWords(const QStringList &words, int from)
{
    return GbkText::fromUnicode(words.mid(from).join(QLatin1Char(' ')));
}

void say(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

bool RoomContentConfig::parse(const QStringList &words, QString *error, bool *failed)
{
    const QString &key = words.first();
    bool ok = true;
    *failed = false;
    if (key == QLatin1String("dept")) {
        words.value(1).toInt(&ok);
        if (words.size() != 3 || !ok) {
            *error = QStringLiteral("dept ID NAME");
            *failed = true;
        } else {
            departments.push_back({words[1].toLatin1(), GbkText::fromUnicode(words[2])});
        }
        return true;
    }
    if (key == QLatin1String("content")) {
        const int room = words.value(1).toInt(&ok);
        if (words.size() < 2 || !ok) {
            *error = QStringLiteral("content ROOMID TEXT...");
            *failed = true;
        } else {
            rooms[room].content = gbkWords(words, 2);
        }
        return true;
    }
    if (key == QLatin1String("roomdept")) {
        bool deptOk = false;
        const int room = words.value(1).toInt(&ok);
        words.value(2).toInt(&deptOk);
        const bool showOk = words.size() < 4 || words[3] == QLatin1String("0") || words[3] == QLatin1String("1");
        if (words.size() < 3 || words.size() > 4 || !ok || !deptOk || !showOk) {
            *error = QStringLiteral("roomdept ROOMID DEPTID [0|1]");
            *failed = true;
        } else {
            rooms[room].deptId = words[2].toLatin1();
            rooms[room].deptShow = words.size() == 4 ? words[3].toLatin1() : QByteArray("0");
        }
        return true;
    }
    if (key == QLatin1String("note")) {
        const int room = words.value(1).toInt(&ok);
        if (words.size() < 3 || !ok) {
            *error = QStringLiteral("note ROOMID NAME TEXT...");
            *failed = true;
        } else {
            notes[{room, GbkText::fromUnicode(words[2])}] = gbkWords(words, 3);
        }
        return true;
    }
    return false;
}

RoomContent::RoomContent(RoomContentConfig config)
    : config_(std::move(config))
    , notes_(config_.notes)
{
}

bool RoomContent::handles(int type)
{
    return type == Wire::DepartmentList || type == Wire::ConferenceContent || type == Wire::AlterConferenceContent
           || type == Wire::Notes || type == Wire::NoteSave;
}

std::vector<RoomContent::Answer> RoomContent::handle(const Caller &caller, int type, const QByteArray &payload)
{
    switch (type) {
    case Wire::DepartmentList:
        return {{Wire::DepartmentList, departmentList()}};
    case Wire::ConferenceContent:
        if (!caller.roomId)
            return {};
        return {{Wire::ConferenceContent, contentAnswer(caller)}};
    case Wire::AlterConferenceContent:
        change(caller, payload);
        return {};
    case Wire::Notes:
        return {{Wire::Notes, noteAnswer(caller)}};
    case Wire::NoteSave: {
        const std::vector<SimXml::Attributes> nodes = SimXml::elements(payload, "NoteNode");
        if (!caller.roomId || nodes.empty())
            return {};
        notes_[{caller.roomId, caller.name}] = nodes.back().value("content");
        say(QStringLiteral("note of %1 in room %2 saved").arg(GbkText::toUnicode(caller.name)).arg(caller.roomId));
        return {};
    }
    default:
        return {};
    }
}

RoomContent::Settings &RoomContent::settingsOf(const Caller &caller)
{
    const auto found = rooms_.find(caller.roomId);
    if (found != rooms_.end())
        return found->second;
    Settings &settings = rooms_[caller.roomId];
    settings.isPW = caller.roomPassword.isEmpty() ? "0" : "1";
    settings.roomPW = GbkText::toUnicode(caller.roomPassword).toUtf8();
    const auto preset = config_.rooms.find(caller.roomId);
    if (preset != config_.rooms.end()) {
        settings.content = preset->second.content;
        settings.roomDeptID = preset->second.deptId;
        settings.roomDeptShow = preset->second.deptShow;
    }
    return settings;
}

QByteArray RoomContent::departmentList() const
{
    std::vector<QByteArray> records;
    for (const RoomContentConfig::Department &department : config_.departments) {
        SimXml::Attributes record;
        record.add("deptID", department.id);
        record.add("deptName", department.name);
        record.add("deptManager", QByteArray());
        record.add("deptPhone", QByteArray());
        records.push_back(SimXml::element("DeptManagerMessage", record));
    }
    return SimXml::document("ConferenceManager", records);
}

QByteArray RoomContent::contentAnswer(const Caller &caller)
{
    const Settings &s = settingsOf(caller);
    SimXml::Attributes node;
    node.add("roomName", caller.roomName);
    node.add("content", s.content);
    node.add("isPW", s.isPW);
    // The password that opens the room is the chairmen's to know.
    node.add("roomPW", caller.chairman ? s.roomPW : QByteArray());
    node.add("type", s.type);
    node.add("limitVideo", s.limitVideo);
    node.add("limitFile", s.limitFile);
    node.add("beginTime", s.beginTime);
    node.add("endTime", s.endTime);
    node.add("attendNum", s.attendNum);
    node.add("roomDeptID", s.roomDeptID);
    node.add("roomDeptShow", s.roomDeptShow);
    return SimXml::document("ConfContent", {SimXml::element("ConfContentNode", node)});
}

void RoomContent::change(const Caller &caller, const QByteArray &payload)
{
    const std::vector<SimXml::Attributes> nodes = SimXml::elements(payload, "ConfContentNode");
    if (!caller.roomId || !caller.chairman || nodes.empty()) {
        say(QStringLiteral("content change by %1 refused").arg(GbkText::toUnicode(caller.name)));
        return;
    }
    // The room is the one the chairman is in, whatever name the record gives.
    const SimXml::Attributes &node = nodes.back();
    Settings &s = settingsOf(caller);
    s.content = node.value("content");
    s.isPW = node.value("isPW");
    s.roomPW = node.value("roomPW");
    s.type = node.value("type");
    s.limitVideo = node.value("limitVideo");
    s.limitFile = node.value("limitFile");
    s.beginTime = node.value("beginTime");
    s.endTime = node.value("endTime");
    s.attendNum = node.value("attendNum");
    s.roomDeptID = node.value("roomDeptID");
    s.roomDeptShow = node.value("roomDeptShow");
    say(QStringLiteral("content of room %1 changed by %2").arg(caller.roomId).arg(GbkText::toUnicode(caller.name)));
}

QByteArray RoomContent::noteAnswer(const Caller &caller) const
{
    const auto found = notes_.find({caller.roomId, caller.name});
    if (!caller.roomId || found == notes_.end())
        return SimXml::document("Note", {});
    SimXml::Attributes node;
    node.add("roomID", QByteArray::number(caller.roomId));
    node.add("userName", caller.name);
    node.add("content", found->second);
    return SimXml::document("Note", {SimXml::element("NoteNode", node)});
}
