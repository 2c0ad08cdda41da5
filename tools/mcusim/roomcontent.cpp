/*
 * Keeps the conference content and personal notes in two maps, filled at first from the
 * configuration and then changed by requests. handle() sends each message type to its part:
 * questions produce an XML answer, changes and saves produce none. Content text lives in the map
 * here, while the other settings are read and written directly in the caller's SimRoom, so a
 * change reaches the room's record at once. placeOf() and idAt() translate between department ids
 * and list places in the two directions.
 */
#include "roomcontent.h"

#include "gbktext.h"
#include "simconfig.h"
#include "simxml.h"
#include "wire.h"

#include <cstdio>

namespace {

// Starting past the last word gives an empty text, so a statement without text stores an empty
// entry.
QByteArray gbkWords(const QStringList &words, int from)
{
    return GbkText::fromUnicode(words.mid(from).join(QLatin1Char(' ')));
}

void say(const QString &text)
{
    std::printf("%s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The department's place in the list ("1" for the first), "0" for none or
// an id no department has.
QByteArray placeOf(const QByteArray &deptId, const std::vector<SimDept> *departments)
{
    // An empty or non-numeric id fails the conversion and so counts as no department.
    bool ok = false;
    const int id = deptId.toInt(&ok);
    if (!departments || !ok)
        return "0";
    // With departments of ids 5 and 9, the id "9" gives place "2".
    for (std::size_t i = 0; i < departments->size(); ++i) {
        if ((*departments)[i].id == id)
            return QByteArray::number(static_cast<int>(i) + 1);
    }
    return "0";
}

// The id of the department at that place; "0" for place 0, and false for a
// place that names none (the department then stays as it was).
bool idAt(const QByteArray &place, const std::vector<SimDept> *departments, QByteArray *deptId)
{
    bool ok = false;
    const int k = place.toInt(&ok);
    // With three departments the places 0 to 3 pass, while -1 and 4 are refused. Without a list
    // only 0 passes, and the test for null comes before the size is read.
    if (!ok || k < 0 || (k > 0 && (!departments || k > static_cast<int>(departments->size()))))
        return false;
    *deptId = k == 0 ? QByteArray("0") : QByteArray::number((*departments)[static_cast<std::size_t>(k - 1)].id);
    return true;
}

} // namespace

// The result tells whether the keyword belongs here, not whether the statement was good: a
// malformed "note" returns true with *failed set, and false leaves the statement to the caller.
// The list must hold at least one word.
bool RoomContentConfig::parse(const QStringList &words, QString *error, bool *failed)
{
    const QString &key = words.first();
    bool ok = false;
    *failed = false;
    if (key == QLatin1String("content")) {
        // value() gives an empty string for a missing word, so reading it before the size check is
        // harmless and merely leaves ok false.
        const int room = words.value(1).toInt(&ok);
        if (words.size() < 2 || !ok) {
            *error = QStringLiteral("content ROOMID TEXT...");
            *failed = true;
        } else {
            contents[room] = gbkWords(words, 2);
        }
        return true;
    }
    if (key == QLatin1String("note")) {
        const int room = words.value(1).toInt(&ok);
        if (words.size() < 3 || !ok) {
            *error = QStringLiteral("note ROOMID NAME TEXT...");
            *failed = true;
        } else {
            // The name is stored as GBK because lookups use the caller's GBK name. A second note
            // for the same room and name replaces the first.
            notes[{room, GbkText::fromUnicode(words[2])}] = gbkWords(words, 3);
        }
        return true;
    }
    return false;
}

RoomContent::RoomContent(RoomContentConfig config)
    : contents_(std::move(config.contents))
    , notes_(std::move(config.notes))
{
}

// Has to name the same types as the switch in handle(); a type missing there would get no answer.
bool RoomContent::handles(int type)
{
    return type == Wire::ConferenceContent || type == Wire::AlterConferenceContent || type == Wire::Notes
           || type == Wire::NoteSave;
}

std::vector<RoomContent::Answer> RoomContent::handle(const Caller &caller, int type, const QByteArray &payload,
                                                     bool *roomChanged)
{
    *roomChanged = false;
    switch (type) {
    case Wire::ConferenceContent:
        // Without a room the question stays unanswered, unlike the question for notes, which then
        // gets an empty document.
        if (!caller.room)
            return {};
        return {{Wire::ConferenceContent, contentAnswer(caller)}};
    case Wire::AlterConferenceContent:
        *roomChanged = change(caller, payload);
        return {};
    case Wire::Notes:
        return {{Wire::Notes, noteAnswer(caller)}};
    case Wire::NoteSave: {
        const std::vector<SimXml::Attributes> nodes = SimXml::elements(payload, "NoteNode");
        if (!caller.room || nodes.empty())
            return {};
        // The last NoteNode counts if there are several. Saving an empty text keeps an entry, so
        // the note is later answered as an empty node, not as an absent one.
        notes_[{caller.room->id, caller.name}] = nodes.back().value("content");
        say(QStringLiteral("note of %1 in room %2 saved").arg(GbkText::toUnicode(caller.name)).arg(caller.room->id));
        return {};
    }
    default:
        return {};
    }
}

// Needs a caller with a room, which handle() has checked before calling.
QByteArray RoomContent::contentAnswer(const Caller &caller) const
{
    const SimRoom &room = *caller.room;
    const SimRoomRecord &r = room.record;
    const auto content = contents_.find(room.id);
    SimXml::Attributes node;
    node.add("roomName", room.name);
    node.add("content", content == contents_.end() ? QByteArray() : content->second);
    node.add("isPW", room.protectedRoom ? "1" : "0");
    // The password that opens the room is the chairmen's to know; it
    // travels as UTF-8.
    node.add("roomPW", caller.chairman ? GbkText::toUnicode(room.password).toUtf8() : QByteArray());
    node.add("type", r.type);
    node.add("limitVideo", r.limitVideo);
    node.add("limitFile", r.limitFile);
    node.add("beginTime", r.beginTime);
    node.add("endTime", r.endTime);
    node.add("attendNum", r.attendNum);
    // The record's id becomes a place here, and change() turns it back with idAt().
    node.add("roomDeptID", placeOf(r.roomDeptID, caller.departments));
    node.add("roomDeptShow", r.roomDeptShow);
    return SimXml::document("ConfContent", {SimXml::element("ConfContentNode", node)});
}

// Checks everything before it writes, so a refused request leaves the room untouched. True travels
// through handle() to *roomChanged.
bool RoomContent::change(const Caller &caller, const QByteArray &payload)
{
    const std::vector<SimXml::Attributes> nodes = SimXml::elements(payload, "ConfContentNode");
    if (!caller.room || !caller.chairman || nodes.empty()) {
        say(QStringLiteral("content change by %1 refused").arg(GbkText::toUnicode(caller.name)));
        return false;
    }
    // The room is the one the chairman is in, whatever name the record
    // gives; its name stays.
    const SimXml::Attributes &node = nodes.back();
    SimRoom &room = *caller.room;
    SimRoomRecord &r = room.record;
    contents_[room.id] = node.value("content");
    room.protectedRoom = node.value("isPW") == "1";
    // The reverse of contentAnswer(): the password arrives as UTF-8 and is kept as GBK like the
    // room's other texts.
    room.password = GbkText::fromUnicode(QString::fromUtf8(node.value("roomPW")));
    r.type = node.value("type");
    r.limitVideo = node.value("limitVideo");
    r.limitFile = node.value("limitFile");
    r.beginTime = node.value("beginTime");
    r.endTime = node.value("endTime");
    r.attendNum = node.value("attendNum");
    QByteArray deptId;
    // With two departments, place "2" stores the second one's id and "0" stores "0", while "7"
    // keeps the old department and the rest of the change still applies.
    if (idAt(node.value("roomDeptID"), caller.departments, &deptId))
        r.roomDeptID = deptId;
    r.roomDeptShow = node.value("roomDeptShow");
    say(QStringLiteral("content of room %1 changed by %2").arg(room.id).arg(GbkText::toUnicode(caller.name)));
    return true;
}

QByteArray RoomContent::noteAnswer(const Caller &caller) const
{
    // A caller outside any room is treated like one without a note, which also keeps the null room
    // from being read below.
    const auto found = caller.room ? notes_.find({caller.room->id, caller.name}) : notes_.end();
    if (found == notes_.end())
        return SimXml::document("Note", {});
    SimXml::Attributes node;
    node.add("roomID", QByteArray::number(caller.room->id));
    node.add("userName", caller.name);
    node.add("content", found->second);
    return SimXml::document("Note", {SimXml::element("NoteNode", node)});
}
