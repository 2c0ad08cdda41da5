// The simulated server's conference content, departments and notes: what
// each caller gets back, who may change what, and values that must come
// back byte for byte.
#include "gbktext.h"
#include "roomcontent.h"
#include "simxml.h"
#include "wire.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace {

QByteArray gbk(const char *utf8)
{
    return GbkText::fromUnicode(QString::fromUtf8(utf8));
}

RoomContent::Caller caller(const char *name, bool chairman, int roomId = 1)
{
    RoomContent::Caller c;
    c.roomId = roomId;
    c.name = gbk(name);
    c.chairman = chairman;
    c.roomName = gbk("第一会议室");
    c.roomPassword = gbk("八八");
    return c;
}

RoomContentConfig preset()
{
    RoomContentConfig config;
    QString error;
    bool failed = false;
    for (const char *line : {"dept 3 技术部", "dept 7 市场部", "content 1 本周 例会", "roomdept 1 7 1",
                             "note 1 alice 旧的笔记"}) {
        const QStringList words = QString::fromUtf8(line).split(QLatin1Char(' '));
        EXPECT_TRUE(config.parse(words, &error, &failed)) << line;
        EXPECT_FALSE(failed) << line << error.toStdString();
    }
    return config;
}

SimXml::Attributes single(const std::vector<RoomContent::Answer> &answers, int type, const char *element)
{
    EXPECT_EQ(answers.size(), 1u);
    if (answers.size() != 1)
        return {};
    EXPECT_EQ(answers[0].type, type);
    const std::vector<SimXml::Attributes> nodes = SimXml::elements(answers[0].payload, element);
    EXPECT_EQ(nodes.size(), 1u) << answers[0].payload.toStdString();
    return nodes.empty() ? SimXml::Attributes() : nodes.front();
}

QByteArray contentChange(const QByteArray &content, const QByteArray &deptId)
{
    SimXml::Attributes node;
    node.add("roomName", gbk("别的会议室"));
    node.add("content", content);
    node.add("isPW", "0");
    node.add("roomPW", "");
    node.add("type", "2");
    node.add("limitVideo", "1024");
    node.add("limitFile", "512");
    node.add("beginTime", "2024-01-01 08:00:00");
    node.add("endTime", "2024-12-31 18:00:00");
    node.add("attendNum", "30");
    node.add("roomDeptID", deptId);
    node.add("roomDeptShow", "0");
    return SimXml::document("ConfContent", {SimXml::element("ConfContentNode", node)});
}

QByteArray note(const char *userName, const QByteArray &content)
{
    SimXml::Attributes node;
    node.add("roomID", "1");
    node.add("userName", gbk(userName));
    node.add("content", content);
    return SimXml::document("Note", {SimXml::element("NoteNode", node)});
}

} // namespace

TEST(SimRoomContent, DepartmentsAreListedInTheirOrder)
{
    RoomContent content(preset());
    const auto answers = content.handle(caller("bob", false), Wire::DepartmentList, QByteArray());
    ASSERT_EQ(answers.size(), 1u);
    const auto departments = SimXml::elements(answers[0].payload, "DeptManagerMessage");
    ASSERT_EQ(departments.size(), 2u);
    EXPECT_EQ(departments[0].value("deptID"), QByteArray("3"));
    EXPECT_EQ(departments[1].value("deptName"), gbk("市场部"));
}

TEST(SimRoomContent, ThePresetContentWithThePasswordForChairmenOnly)
{
    RoomContent content(preset());
    const SimXml::Attributes chairman =
        single(content.handle(caller("alice", true), Wire::ConferenceContent, QByteArray()), Wire::ConferenceContent,
               "ConfContentNode");
    EXPECT_EQ(chairman.value("roomName"), gbk("第一会议室"));
    EXPECT_EQ(chairman.value("content"), gbk("本周 例会"));
    EXPECT_EQ(chairman.value("isPW"), QByteArray("1"));
    EXPECT_EQ(chairman.value("roomPW"), QByteArray("八八"));
    EXPECT_EQ(chairman.value("roomDeptID"), QByteArray("7"));
    EXPECT_EQ(chairman.value("roomDeptShow"), QByteArray("1"));
    const SimXml::Attributes member =
        single(content.handle(caller("bob", false), Wire::ConferenceContent, QByteArray()), Wire::ConferenceContent,
               "ConfContentNode");
    EXPECT_EQ(member.value("isPW"), QByteArray("1"));
    EXPECT_TRUE(member.value("roomPW").isEmpty());
    EXPECT_EQ(member.value("content"), gbk("本周 例会"));
    // Outside a room there is no room to answer for.
    EXPECT_TRUE(content.handle(caller("carol", false, 0), Wire::ConferenceContent, QByteArray()).empty());
}

TEST(SimRoomContent, OnlyTheRoomsChairmanChangesItsContent)
{
    RoomContent content(preset());
    // Markup, quotes and a line break come back as they were sent.
    const QByteArray text = gbk("议程：\r\n1. <进度> & \"计划\"");
    EXPECT_TRUE(content.handle(caller("bob", false), Wire::AlterConferenceContent, contentChange("x", "3")).empty());
    EXPECT_TRUE(content.handle(caller("alice", true), Wire::AlterConferenceContent, contentChange(text, "3")).empty());
    const SimXml::Attributes shown =
        single(content.handle(caller("bob", false), Wire::ConferenceContent, QByteArray()), Wire::ConferenceContent,
               "ConfContentNode");
    EXPECT_EQ(shown.value("content"), text);
    EXPECT_EQ(shown.value("roomDeptID"), QByteArray("3"));
    EXPECT_EQ(shown.value("limitVideo"), QByteArray("1024"));
    // The record's room name changes nothing: the room keeps its name.
    EXPECT_EQ(shown.value("roomName"), gbk("第一会议室"));
    // Another room is untouched.
    const SimXml::Attributes other =
        single(content.handle(caller("bob", false, 2), Wire::ConferenceContent, QByteArray()), Wire::ConferenceContent,
               "ConfContentNode");
    EXPECT_TRUE(other.value("content").isEmpty());
}

TEST(SimRoomContent, NotesBelongToTheCallerAndTheRoom)
{
    RoomContent content(preset());
    const SimXml::Attributes preloaded =
        single(content.handle(caller("alice", false), Wire::Notes, note("alice", QByteArray())), Wire::Notes,
               "NoteNode");
    EXPECT_EQ(preloaded.value("content"), gbk("旧的笔记"));

    // A request naming somebody else still answers the caller's own note.
    const QByteArray saved = gbk("第一行\n第二行 <b>&amp;</b>");
    EXPECT_TRUE(content.handle(caller("bob", false), Wire::NoteSave, note("alice", saved)).empty());
    const SimXml::Attributes bobs =
        single(content.handle(caller("bob", false), Wire::Notes, note("alice", QByteArray())), Wire::Notes, "NoteNode");
    EXPECT_EQ(bobs.value("content"), saved);
    EXPECT_EQ(bobs.value("userName"), gbk("bob"));
    const SimXml::Attributes alices =
        single(content.handle(caller("alice", false), Wire::Notes, note("bob", QByteArray())), Wire::Notes, "NoteNode");
    EXPECT_EQ(alices.value("content"), gbk("旧的笔记"));

    // No note in another room: the answer has no node.
    const auto none = content.handle(caller("bob", false, 2), Wire::Notes, note("bob", QByteArray()));
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(SimXml::elements(none[0].payload, "NoteNode").empty());
}

TEST(SimRoomContent, ConfigurationStatementsAreChecked)
{
    struct Case {
        const char *line;
        bool recognised;
        bool failed;
    };
    const Case cases[] = {
        {"dept 3 技术部", true, false},   {"dept x 技术部", true, true},      {"dept 3", true, true},
        {"content 1 文本", true, false},  {"content one 文本", true, true},   {"roomdept 1 3", true, false},
        {"roomdept 1 3 2", true, true},   {"note 1 alice 文本", true, false}, {"note 1", true, true},
        {"room 1 大厅", false, false},
    };
    for (const Case &c : cases) {
        RoomContentConfig config;
        QString error;
        bool failed = false;
        const QStringList words = QString::fromUtf8(c.line).split(QLatin1Char(' '));
        EXPECT_EQ(config.parse(words, &error, &failed), c.recognised) << c.line;
        EXPECT_EQ(failed, c.failed) << c.line;
    }
}
