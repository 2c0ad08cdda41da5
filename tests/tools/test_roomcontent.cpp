// The simulated server's conference content and notes: what
// each caller gets back, who may change what, and values that must come
// back byte for byte.
#include "gbktext.h"
#include "roomcontent.h"
#include "simconfig.h"
#include "simxml.h"
#include "wire.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

// Names and content are held and sent in GBK while the literals here are UTF-8, so both inputs and
// expected values pass through this. The password in an answer is the exception.
QByteArray gbk(const char *utf8)
{
    return GbkText::fromUnicode(QString::fromUtf8(utf8));
}

// Room 1 protected by "八八", of department 7 and shown to it only; room 2 open.
struct Rooms {
    Rooms()
    {
        first.id = 1;
        first.name = gbk("第一会议室");
        first.password = gbk("八八");
        first.protectedRoom = true;
        // The record holds the department's id; the content messages hold its place in the list.
        // Id 7 is place 2.
        first.record.roomDeptID = "7";
        first.record.roomDeptShow = "1";
        second.id = 2;
        second.name = gbk("第二会议室");
    }
    SimRoom first;
    SimRoom second;
};

// The departments in the server's order: ids 3, 7, 9 at the places 1, 2, 3.
const std::vector<SimDept> &departments()
{
    // Static because callers keep a pointer to the list. Ids and places differ for each entry, so
    // a mix-up of the two shows in the results.
    static const std::vector<SimDept> list = {{3, gbk("技术部"), {}, {}}, {7, gbk("市场部"), {}, {}},
                                              {9, gbk("行政部"), {}, {}}};
    return list;
}

RoomContent::Caller caller(const char *name, bool chairman, SimRoom *room)
{
    RoomContent::Caller c;
    c.name = gbk(name);
    c.chairman = chairman;
    // A pointer, null for a caller outside a room. Changes are written through it, which is why
    // the tests can inspect their Rooms afterwards and why those must outlive the caller.
    c.room = room;
    c.departments = &departments();
    return c;
}

RoomContentConfig preset()
{
    RoomContentConfig config;
    QString error;
    bool failed = false;
    for (const char *line : {"content 1 本周 例会", "note 1 alice 旧的笔记"}) {
        // The content's text contains a space and so arrives as two words; the tests expect it
        // back joined as one text.
        const QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '));
        // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns
        // a value.
        EXPECT_TRUE(config.parse(words, &error, &failed)) << line;
        EXPECT_FALSE(failed) << line << error.toStdString();
    }
    return config;
}

std::vector<RoomContent::Answer> ask(RoomContent &content, const RoomContent::Caller &who, int type,
                                     const QByteArray &payload = QByteArray(), bool *roomChanged = nullptr)
{
    // Starts as false, so a request that leaves the flag alone is reported as no change.
    bool changed = false;
    const auto answers = content.handle(who, type, payload, &changed);
    if (roomChanged)
        *roomChanged = changed;
    return answers;
}

SimXml::Attributes single(const std::vector<RoomContent::Answer> &answers, int type, const char *element)
{
    EXPECT_EQ(answers.size(), 1u);
    // Returns empty attributes instead of indexing a missing answer; the caller's comparisons then
    // fail on their own lines.
    if (answers.size() != 1)
        return {};
    EXPECT_EQ(answers[0].type, type);
    const std::vector<SimXml::Attributes> nodes = SimXml::elements(answers[0].payload, element);
    EXPECT_EQ(nodes.size(), 1u) << answers[0].payload.toStdString();
    return nodes.empty() ? SimXml::Attributes() : nodes.front();
}

QByteArray contentChange(const QByteArray &content, const QByteArray &deptPlace)
{
    SimXml::Attributes node;
    // Deliberately not the name of the caller's room: the test of changes checks that the room
    // keeps its own.
    node.add("roomName", gbk("别的会议室"));
    node.add("content", content);
    // Every change built here lifts the password protection, also in tests that look only at the
    // department.
    node.add("isPW", "0");
    node.add("roomPW", "");
    node.add("type", "2");
    node.add("limitVideo", "1024");
    node.add("limitFile", "512");
    node.add("beginTime", "2024-01-01 08:00:00");
    node.add("endTime", "2024-12-31 18:00:00");
    node.add("attendNum", "30");
    // The place in the department list, counted from 1, with 0 for none; not the id.
    node.add("roomDeptID", deptPlace);
    node.add("roomDeptShow", "0");
    return SimXml::document("ConfContent", {SimXml::element("ConfContentNode", node)});
}

QByteArray note(const char *userName, const QByteArray &content)
{
    SimXml::Attributes node;
    // Stays at 1 whichever room the caller is in, so the answers show that the caller's room
    // decides and not the one named in the request.
    node.add("roomID", "1");
    node.add("userName", gbk(userName));
    node.add("content", content);
    return SimXml::document("Note", {SimXml::element("NoteNode", node)});
}

} // namespace

TEST(SimRoomContent, TheRoomsRecordWithThePasswordForChairmenOnly)
{
    Rooms rooms;
    RoomContent content(preset());
    const SimXml::Attributes chairman =
        single(ask(content, caller("alice", true, &rooms.first), Wire::ConferenceContent), Wire::ConferenceContent,
               "ConfContentNode");
    EXPECT_EQ(chairman.value("roomName"), gbk("第一会议室"));
    EXPECT_EQ(chairman.value("content"), gbk("本周 例会"));
    EXPECT_EQ(chairman.value("isPW"), QByteArray("1"));
    // Compared with the bare literal because this field is sent in UTF-8, although the room holds
    // the password in GBK.
    EXPECT_EQ(chairman.value("roomPW"), QByteArray("八八")); // UTF-8
    EXPECT_EQ(chairman.value("roomDeptID"), QByteArray("2")) << "department 7 is the second";
    EXPECT_EQ(chairman.value("roomDeptShow"), QByteArray("1"));
    // Nothing in the setup writes this limit, so 800 is the value a room's record starts with.
    EXPECT_EQ(chairman.value("limitVideo"), QByteArray("800"));
    const SimXml::Attributes member =
        single(ask(content, caller("bob", false, &rooms.first), Wire::ConferenceContent), Wire::ConferenceContent,
               "ConfContentNode");
    // A member learns that the room has a password, but the password field itself comes empty.
    EXPECT_EQ(member.value("isPW"), QByteArray("1"));
    EXPECT_TRUE(member.value("roomPW").isEmpty());
    EXPECT_EQ(member.value("content"), gbk("本周 例会"));
    // Outside a room there is no room to answer for.
    EXPECT_TRUE(ask(content, caller("carol", false, nullptr), Wire::ConferenceContent).empty());
}

TEST(SimRoomContent, OnlyTheRoomsChairmanChangesTheRoom)
{
    Rooms rooms;
    RoomContent content(preset());
    // Markup, quotes and a line break come back as they were sent.
    const QByteArray text = gbk("议程：\r\n1. <进度> & \"计划\"");
    bool changed = true;
    // A refusal is silent, and so is the success below: only the changed flag and the room's
    // record tell them apart.
    EXPECT_TRUE(ask(content, caller("bob", false, &rooms.first), Wire::AlterConferenceContent,
                    contentChange("x", "3"), &changed)
                    .empty());
    EXPECT_FALSE(changed);
    EXPECT_EQ(rooms.first.record.roomDeptID, QByteArray("7"));
    EXPECT_TRUE(ask(content, caller("alice", true, &rooms.first), Wire::AlterConferenceContent,
                    contentChange(text, "3"), &changed)
                    .empty());
    EXPECT_TRUE(changed);
    // The room's own record changed, as administration sees it: the third
    // department is the one of id 9.
    EXPECT_EQ(rooms.first.record.roomDeptID, QByteArray("9"));
    EXPECT_EQ(rooms.first.record.limitVideo, QByteArray("1024"));
    // Follows from isPW being "0" in the change.
    EXPECT_FALSE(rooms.first.protectedRoom);
    EXPECT_EQ(rooms.first.name, gbk("第一会议室")); // the record's name changes nothing
    const SimXml::Attributes shown =
        single(ask(content, caller("bob", false, &rooms.first), Wire::ConferenceContent), Wire::ConferenceContent,
               "ConfContentNode");
    // Read back by another caller in the room, so the text has passed through building and parsing
    // the XML twice, in the change and in the answer.
    EXPECT_EQ(shown.value("content"), text);
    EXPECT_EQ(shown.value("roomDeptID"), QByteArray("3"));
    // Another room is untouched.
    const SimXml::Attributes other =
        single(ask(content, caller("bob", false, &rooms.second), Wire::ConferenceContent), Wire::ConferenceContent,
               "ConfContentNode");
    EXPECT_TRUE(other.value("content").isEmpty());
    EXPECT_EQ(other.value("isPW"), QByteArray("0"));
}

TEST(SimRoomContent, TheContentNamesTheDepartmentByItsPlaceAndTheRecordByItsId)
{
    struct Case {
        const char *name;
        const char *sentPlace;
        const char *storedId; // the record's roomDeptID afterwards
        const char *shownPlace;
    };
    // The room starts in department 7, the second.
    const Case cases[] = {
        {"none", "0", "0", "0"},
        {"first", "1", "3", "1"},
        {"last", "3", "9", "3"},
        {"no_place_chosen_keeps_it", "-1", "7", "2"},
        {"past_the_list_keeps_it", "4", "7", "2"},
        {"not_a_number_keeps_it", "x", "7", "2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for each case: the three that keep the department must find 7 there, not what the
        // previous case stored.
        Rooms rooms;
        RoomContent content(preset());
        ask(content, caller("alice", true, &rooms.first), Wire::AlterConferenceContent,
            contentChange(gbk("内容"), c.sentPlace));
        // Place "3" stores id 9 and is shown as 3 again. Place "4" lies past the three
        // departments, so id 7 stays and is shown as its place, 2.
        EXPECT_EQ(rooms.first.record.roomDeptID, QByteArray(c.storedId));
        const SimXml::Attributes shown = single(ask(content, caller("bob", false, &rooms.first), Wire::ConferenceContent),
                                                Wire::ConferenceContent, "ConfContentNode");
        EXPECT_EQ(shown.value("roomDeptID"), QByteArray(c.shownPlace));
    }
    // A department the list no longer has is none.
    Rooms rooms;
    // Id 5 is not among 3, 7 and 9, so it has no place to show.
    rooms.first.record.roomDeptID = "5";
    RoomContent content(preset());
    EXPECT_EQ(single(ask(content, caller("bob", false, &rooms.first), Wire::ConferenceContent), Wire::ConferenceContent,
                     "ConfContentNode")
                  .value("roomDeptID"),
              QByteArray("0"));
}

TEST(SimRoomContent, NotesBelongToTheCallerAndTheRoom)
{
    Rooms rooms;
    RoomContent content(preset());
    // A note with empty content serves as the request; the text comes from the preloaded statement
    // for alice in room 1.
    const SimXml::Attributes preloaded =
        single(ask(content, caller("alice", false, &rooms.first), Wire::Notes, note("alice", QByteArray())),
               Wire::Notes, "NoteNode");
    EXPECT_EQ(preloaded.value("content"), gbk("旧的笔记"));

    // A request naming somebody else still answers the caller's own note.
    const QByteArray saved = gbk("第一行\n第二行 <b>&amp;</b>");
    // The document claims to be from alice, yet it must be stored under bob, the caller. The two
    // reads that follow check both sides: bob finds the text, and alice's note is not overwritten.
    EXPECT_TRUE(ask(content, caller("bob", false, &rooms.first), Wire::NoteSave, note("alice", saved)).empty());
    const SimXml::Attributes bobs =
        single(ask(content, caller("bob", false, &rooms.first), Wire::Notes, note("alice", QByteArray())),
               Wire::Notes, "NoteNode");
    EXPECT_EQ(bobs.value("content"), saved);
    EXPECT_EQ(bobs.value("userName"), gbk("bob"));
    const SimXml::Attributes alices =
        single(ask(content, caller("alice", false, &rooms.first), Wire::Notes, note("bob", QByteArray())),
               Wire::Notes, "NoteNode");
    EXPECT_EQ(alices.value("content"), gbk("旧的笔记"));

    // No note in another room, nor outside a room: the answer has no node.
    for (SimRoom *room : {&rooms.second, static_cast<SimRoom *>(nullptr)}) {
        // Bob has a note in room 1 by now and the request names room 1, so an answer without nodes
        // shows that the lookup goes by the room he is in.
        const auto none = ask(content, caller("bob", false, room), Wire::Notes, note("bob", QByteArray()));
        ASSERT_EQ(none.size(), 1u);
        EXPECT_TRUE(SimXml::elements(none[0].payload, "NoteNode").empty());
    }
}

TEST(SimRoomContent, ConfigurationStatementsAreChecked)
{
    struct Case {
        const char *line;
        bool recognised;
        bool failed;
    };
    const Case cases[] = {
        {"content 1 文本", true, false},   {"content one 文本", true, true}, {"note 1 alice 文本", true, false},
        {"note 1", true, true},           {"room 1 大厅", false, false},
    };
    for (const Case &c : cases) {
        RoomContentConfig config;
        QString error;
        bool failed = false;
        const QStringList words = QString::fromUtf8(c.line).split(QLatin1Char(' '));
        // Two separate results: the return value says whether the statement belongs to this
        // configuration at all, the flag whether it was malformed. "note 1" is recognised but
        // fails for want of a user and text, while "room" is left to others without an error.
        EXPECT_EQ(config.parse(words, &error, &failed), c.recognised) << c.line;
        EXPECT_EQ(failed, c.failed) << c.line;
    }
}
