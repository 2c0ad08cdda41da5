// The simulated server's administration: who may change what, what the
// lists carry, refused changes, room access, and saving the state back.
#include "simadmin.h"
#include "simconfig.h"
#include "simxml.h"

#include "gbktext.h"
#include "wire.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Test sources are UTF-8, while the config stores names as GBK bytes, so an expected name has to
// pass through here before a byte-wise compare.
QByteArray gbk(const char *utf8)
{
    return GbkText::fromUnicode(QString::fromUtf8(utf8));
}

// Builds the login record that the management check takes as raw bytes. The record starts zeroed,
// so a name or password shorter than its field is followed by zero bytes, and the payload is
// always exactly one whole record.
QByteArray managementCheck(const QByteArray &name, const QByteArray &password)
{
    CUserNameData record{};
    GbkText::writeFieldBytes(record.userName, Wire::kNameSize, name);
    GbkText::writeFieldBytes(record.password, Wire::kNameSize, password);
    record.role = '1';
    return QByteArray(reinterpret_cast<const char *>(&record), sizeof(record));
}

// Feeds requests straight into the administration with no socket between, then looks at the
// replies and at the config it changed. The config starts with two users, one department and one
// room, and is built anew for each test, so changes do not leak from one test to the next.
class SimAdmin : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QString error;
        ASSERT_TRUE(config.parse(QString::fromUtf8("user alice pw1 dept=1\n"
                                                   "user 张三 pw2 chairman\n"
                                                   "dept 1 研发部\n"
                                                   "room 1 大厅\n"
                                                   "superpassword secret\n"),
                                 &error))
            << error.toStdString();
        // Users get their numbers in file order: alice is 1 and 张三 is 2. The tests below address
        // them by these numbers.
        config.numberUsers();
    }

    std::vector<SimAdministration::Reply> ask(int type, const QByteArray &payload)
    {
        // The flag goes in with the request and comes back changed: a management check sets or
        // clears it, and later requests are judged by it. That is why the order of calls within a
        // test matters.
        return admin.handle(type, payload, {1, true, manager});
    }

    // Passes the management check.
    void becomeManager() { ASSERT_EQ(ask(Wire::ManagementPassword, managementCheck("adm", "secret"))[0].payload, "1"); }

    std::vector<SimXml::Attributes> users()
    {
        return SimXml::elements(ask(Wire::AdminUserList, QByteArray(1, '\0'))[0].payload, "UserManagerMessage");
    }

    static QByteArray userDocument(const QByteArray &id, const QByteArray &name, const QByteArray &password)
    {
        SimXml::Attributes record;
        // The list is deduced from its elements, so they must all be the same pair type. This is
        // why the fixed values are wrapped in QByteArray; a bare "0" would make a different pair
        // and not compile.
        for (const auto &attribute : {std::make_pair("userID", id), std::make_pair("userName", name),
                                      std::make_pair("password", password), std::make_pair("isChairMan", QByteArray("0")),
                                      std::make_pair("deptID", QByteArray("1")), std::make_pair("phone", QByteArray())})
            record.add(attribute.first, attribute.second);
        return SimXml::document("ConferenceManager", {SimXml::element("UserManagerMessage", record)});
    }

    SimConfig config;
    // Must stay declared after config, because members are built in that order. The administration
    // works on this very object, so a test can read the effect of a request from config directly.
    SimAdministration admin{config};
    bool manager = false;
};

TEST_F(SimAdmin, ManagementPasswordIsCheckedWithTheFixedAccount)
{
    struct Case {
        QByteArray name, password;
        const char *answer;
    };
    // The accepted case stands last, so the flag is still false while the three refusals are
    // tried.
    for (const Case &c : {Case{"adm", "wrong", "0"}, Case{"alice", "secret", "0"}, Case{"adm", "", "0"},
                          Case{"adm", "secret", "1"}}) {
        const auto replies = ask(Wire::ManagementPassword, managementCheck(c.name, c.password));
        ASSERT_EQ(replies.size(), 1u);
        EXPECT_EQ(replies[0].type, Wire::ManagementPassword);
        EXPECT_EQ(replies[0].payload, QByteArray(c.answer)) << c.name.constData() << '/' << c.password.constData();
        EXPECT_EQ(manager, c.answer[0] == '1');
    }
    // A check that is too short is refused.
    EXPECT_EQ(ask(Wire::ManagementPassword, "adm")[0].payload, "0");
    // The last case above had set the flag, so this also shows that a failed check takes the
    // management right away again.
    EXPECT_FALSE(manager);
}

TEST_F(SimAdmin, AThirtyBytePasswordFillsTheFieldWithoutTerminator)
{
    // The password is replaced after the administration was built, so the check has to read it
    // from the config at the time of the request.
    config.superPassword = QByteArray(30, 'x');
    EXPECT_EQ(ask(Wire::ManagementPassword, managementCheck("adm", QByteArray(30, 'x')))[0].payload, "1");
    // 29 of its bytes are not the password.
    EXPECT_EQ(ask(Wire::ManagementPassword, managementCheck("adm", QByteArray(29, 'x')))[0].payload, "0");
}

TEST_F(SimAdmin, WithoutTheManagementCheckNothingChangesAndNoPasswordIsListed)
{
    // Without the right, these changes get no reply at all. The password change further down
    // differs: it is answered, with a refusal.
    EXPECT_TRUE(ask(Wire::UserAdd, userDocument("", "bob", "pw")).empty());
    EXPECT_TRUE(ask(Wire::UserDelete, "1").empty());
    EXPECT_TRUE(ask(Wire::RoomAccess, "<ConferenceManager><UserEnterRoomMessage roomID=\"1\" userName=\"\" "
                                      "type=\"0\"/></ConferenceManager>")
                    .empty());
    const auto refused = ask(Wire::SuperPassword, "<ConferenceManager><supperManagerPasswordMessage "
                                                  "oldPassword=\"secret\" newPassword=\"n\"/></ConferenceManager>");
    ASSERT_EQ(refused.size(), 1u);
    // Eight zero bytes are two 32-bit numbers, and the second one, zero here, is the result.
    EXPECT_EQ(refused[0].payload, QByteArray(8, '\0'));
    EXPECT_EQ(config.superPassword, "secret");

    const auto listed = users();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].value("userName"), "alice");
    // The list itself is given to anyone, with the password blanked; the same request after the
    // check carries pw1.
    EXPECT_EQ(listed[0].value("password"), "");
    becomeManager();
    EXPECT_EQ(users()[0].value("password"), "pw1");
}

TEST_F(SimAdmin, UserChangesAreCheckedAndAnsweredWithTheList)
{
    becomeManager();
    struct Case {
        const char *label;
        int type;
        QByteArray payload;
        int usersAfter;
    };
    // The cases run in order on one config, so each count builds on the cases before it: the four
    // refused additions leave 2, the accepted one makes 3, the refused changes keep 3, and
    // deleting alice gives 2.
    const Case cases[] = {
        {"duplicate", Wire::UserAdd, userDocument("", "alice", "x"), 2},
        {"empty_name", Wire::UserAdd, userDocument("", "", "x"), 2},
        {"super_administrator", Wire::UserAdd, userDocument("", "adm", "x"), 2},
        {"longer_than_the_login_field", Wire::UserAdd, userDocument("", QByteArray(30, 'n'), "x"), 2},
        {"added", Wire::UserAdd, userDocument("", gbk("新用户"), "pw9"), 3},
        {"renamed_onto_another", Wire::UserAlter, userDocument("1", gbk("张三"), "x"), 3},
        {"unknown_id", Wire::UserAlter, userDocument("77", "ghost", "x"), 3},
        {"delete_unknown", Wire::UserDelete, "77", 3},
        {"delete_not_decimal", Wire::UserDelete, "x1", 3},
        {"deleted", Wire::UserDelete, "1", 2},
    };
    for (const Case &c : cases) {
        const auto replies = ask(c.type, c.payload);
        ASSERT_EQ(replies.size(), 1u) << c.label;
        // A refused change is answered with the user list too, so the reply type does not tell
        // success from refusal; only the content does.
        EXPECT_EQ(replies[0].type, Wire::AdminUserList) << c.label;
        EXPECT_EQ(static_cast<int>(SimXml::elements(replies[0].payload, "UserManagerMessage").size()), c.usersAfter)
            << c.label;
    }
    ASSERT_EQ(config.users.size(), 2u);
    EXPECT_EQ(config.users[1].name, gbk("新用户"));
    EXPECT_EQ(config.users[1].password, "pw9");
    // The added user was given 3, after 1 and 2, and keeps it when user 1 is deleted: numbers do
    // not move up to close a gap.
    EXPECT_EQ(config.users[1].id, 3);
}

TEST_F(SimAdmin, RoomAccessListsTheRoomAndLimitsWhoSeesIt)
{
    becomeManager();
    // Sends one access request and returns the names in the reply. Type 1 adds a name, 0 leaves
    // the list as it is, and 2 removes a name. at() throws on a missing reply, so the test fails
    // there instead of reading past the end.
    const auto access = [this](const char *type, const QByteArray &name) {
        const auto replies = ask(Wire::RoomAccess, "<ConferenceManager><UserEnterRoomMessage roomID=\"1\" userName=\""
                                                       + name + "\" type=\"" + type + "\"/></ConferenceManager>");
        std::vector<QByteArray> names;
        for (const auto &record : SimXml::elements(replies.at(0).payload, "UserEnterRoomMessage"))
            names.push_back(record.value("userName"));
        return names;
    };
    const SimRoom &room = config.rooms[0];
    // A room with no access entries is open to everybody. The first entry shuts out those not
    // listed, and removing the last one opens the room again, as the final check shows for 张三.
    EXPECT_TRUE(SimAdministration::roomOpenTo(config, room, "alice"));
    EXPECT_EQ(access("1", "alice"), std::vector<QByteArray>{"alice"});
    EXPECT_EQ(access("1", "alice"), std::vector<QByteArray>{"alice"}) << "listed twice";
    EXPECT_EQ(access("1", "nobody"), std::vector<QByteArray>{"alice"}) << "no such account";
    EXPECT_TRUE(SimAdministration::roomOpenTo(config, room, "alice"));
    EXPECT_FALSE(SimAdministration::roomOpenTo(config, room, gbk("张三")));
    EXPECT_EQ(access("0", ""), std::vector<QByteArray>{"alice"});
    EXPECT_TRUE(access("2", "alice").empty());
    EXPECT_TRUE(SimAdministration::roomOpenTo(config, room, gbk("张三")));
}

TEST_F(SimAdmin, SuperPasswordChangeNeedsTheOldOneAndRefusesAnEmptyOne)
{
    becomeManager();
    const auto change = [this](const char *oldPassword, const char *newPassword) {
        const auto replies = ask(Wire::SuperPassword,
                                 QByteArray("<ConferenceManager><supperManagerPasswordMessage oldPassword=\"")
                                     + oldPassword + "\" newPassword=\"" + newPassword + "\"/></ConferenceManager>");
        // Copied out because the payload is plain bytes with no promised alignment for 32-bit
        // numbers. The reply must hold at least eight bytes.
        std::int32_t answer[2] = {};
        std::memcpy(answer, replies.at(0).payload.constData(), sizeof(answer));
        return answer[1] != 0;
    };
    EXPECT_FALSE(change("wrong", "n"));
    EXPECT_FALSE(change("secret", ""));
    // Comes after the refusals because it replaces the password, and "secret" would then no longer
    // count as the old one. The new password is sent as UTF-8 and stored as GBK.
    EXPECT_TRUE(change("secret", "新密码"));
    EXPECT_EQ(config.superPassword, gbk("新密码"));
}

TEST_F(SimAdmin, SavedStateReadsBackTheSame)
{
    becomeManager();
    // A space separates the words of a config line and an empty password would leave no word at
    // all, so saving has to write both in a form that can be told apart when read.
    ask(Wire::UserAdd, userDocument("", gbk("有 空格%的#名"), ""));
    // The two texts differ in encoding on purpose: the room name goes in as GBK, the room password
    // as UTF-8. Both end up as GBK in the config.
    ask(Wire::RoomAdd, "<ConferenceManager><ConfManagerMessage roomID=\"\" roomName=\"" + gbk("新会议室")
                           + "\" isPW=\"1\" roomPW=\"" + QString::fromUtf8("开门").toUtf8()
                           + "\" type=\"3\" beginTime=\"2024-01-02 03:04:05\" roomDeptShow=\"1\" roomDeptID=\"1\"/>"
                             "</ConferenceManager>");
    // The room was added without a number and is addressed here as 2, following the configured
    // room 1.
    ask(Wire::RoomAccess, "<ConferenceManager><UserEnterRoomMessage roomID=\"2\" userName=\"alice\" type=\"1\"/>"
                          "</ConferenceManager>");

    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("saved.conf"));
    admin.setSavePath(path);
    admin.save();
    SimConfig read;
    QString error;
    ASSERT_TRUE(read.parseFile(path, &error)) << error.toStdString();
    read.numberUsers();
    // Equal texts alone would not reveal something that save() leaves out, since it would be
    // absent from both sides. The checks on single fields below cover that.
    EXPECT_EQ(read.save(), config.save());
    ASSERT_EQ(read.users.size(), 3u);
    EXPECT_EQ(read.users[2].name, gbk("有 空格%的#名"));
    EXPECT_TRUE(read.users[2].password.isEmpty());
    ASSERT_EQ(read.rooms.size(), 2u);
    EXPECT_TRUE(read.rooms[1].protectedRoom);
    EXPECT_EQ(read.rooms[1].password, gbk("开门"));
    EXPECT_EQ(read.rooms[1].record.beginTime, "2024-01-02 03:04:05");
    EXPECT_EQ(read.superPassword, "secret");
    ASSERT_EQ(read.access.size(), 1u);
    // Shown to its department only: alice is in it, 张三 is not; access keeps 张三 out anyway.
    EXPECT_TRUE(SimAdministration::roomOpenTo(read, read.rooms[1], "alice"));
    EXPECT_FALSE(SimAdministration::roomOpenTo(read, read.rooms[1], gbk("张三")));
}

TEST(SimDemo, ASavedDemoKeepsItsContentVoteAndSignIn)
{
    const SimConfig demo = SimConfig::demo();
    SimConfig read;
    QString error;
    ASSERT_TRUE(read.parse(demo.save(), &error)) << error.toStdString();
    EXPECT_EQ(read.save(), demo.save());
    ASSERT_EQ(read.roomContent.contents.count(1), 1u);
    EXPECT_EQ(read.roomContent.contents.at(1), gbk("本周例会：项目进度与下周计划"));
    // The line break ties the word to the start of a line, and the space after the 1 keeps a
    // number such as 10 from matching.
    EXPECT_TRUE(read.save().contains(QStringLiteral("\nvote 1 ")));
    EXPECT_TRUE(read.save().contains(QStringLiteral("\nsign 1 ")));
}

} // namespace
