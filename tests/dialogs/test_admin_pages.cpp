// The administration dialogs on their own: what each sends, what each
// refuses (texts and length checks), the tables and the selection that
// follows a record's id across refills.
#include "admindialog.h"
#include "config.h"
#include "deptdialog.h"
#include "enterpwdialog.h"
#include "enterroomuserdialog.h"
#include "roomdialog.h"
#include "tabdialog.h"
#include "userdialog.h"

#include "apppaths.h"
#include "eventtarget.h"
#include "gbktext.h"
#include "modalwatcher.h"
#include "stubsessionwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "recordevents.h"
#include "wire.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

// One frame as the fixture's sender took it apart: the type byte, widened to int so that it
// compares directly with the Wire constants, and the bytes after it.
struct SentFrame {
    int type;
    QByteArray payload;
};

// Turns a UTF-8 literal into GBK bytes. The records hold their names in that form, and the frames
// for users, departments and rooms carry the same bytes, so a test uses this both to build its
// input and to spell out the payload it expects.
std::string gbk(const char *utf8)
{
    return GbkText::fromUnicode(QString::fromUtf8(utf8)).toStdString();
}

// Builds a room with no more than a name and an id; the other fields keep what a
// default-constructed record has. The name is taken as given, so Chinese text has to go through
// gbk() first.
CConferenceManager room(const std::string &name, const std::string &id)
{
    CConferenceManager record;
    record.roomName = name;
    record.roomID = id;
    return record;
}

// The braces fill the record by position, so the order of the arguments has to stay that of
// CUserManager's fields. The defaults give a user who is no chairman ("0") and belongs to no
// department ("0").
CUserManager user(const std::string &id, const std::string &name, const std::string &password = std::string(),
                  const std::string &chairman = "0", const std::string &dept = "0", const std::string &phone = std::string())
{
    return CUserManager{id, name, password, chairman, dept, phone};
}

// Stands in for the connection. What a page sends lands in sent instead of on a socket, and the
// server's answers are posted to the page's receiver and then delivered. Tests either drain sent
// with takeSent() or read it directly, in which case the frames add up over the steps of the test.
class AdminPages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // QTemporaryDir makes a new folder for each test and deletes it with the fixture, so the
        // application folder set here starts out empty.
        AppPaths::setApplicationFolder(folder.path());
        // Skips the first eight bytes, takes byte 8 as the type and the rest as the payload: a
        // frame of 12 bytes leaves 3 for a payload such as "105". The cast keeps type values above
        // 127 from turning negative where char is signed. QByteArray copies the bytes, so the
        // frame outlives the caller's buffer, and returning size reports the whole frame as taken.
        zembrica->setFrameSender([this](const char *data, int size) {
            sent.push_back({static_cast<unsigned char>(data[8]), QByteArray(data + 9, size - 9)});
            return size;
        });
        zembrica->publishMainWindow(&window);
    }

    void TearDown() override
    {
        // Undoes SetUp while the fixture is still whole. The sender holds this and zembrica
        // outlives the test, so a sender left in place would write into a destroyed vector. Pages
        // that are members of a derived fixture are destroyed after this, when no sender is set
        // any more.
        zembrica->withdrawMainWindow(&window);
        zembrica->setFrameSender(nullptr);
    }

    template <typename T>
    static T *child(QObject *parent, const char *name)
    {
        // Searches the whole tree below parent by object name and type. A missing widget is
        // reported by name but null is still returned, since an ASSERT cannot be used in a
        // function with a result; callers use the pointer at once, so the names must match the
        // forms.
        T *found = parent->findChild<T *>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void setText(QObject *page, const char *name, const QString &text)
    {
        // Replaces the text from code, so QLineEdit emits textChanged but not textEdited.
        child<QLineEdit>(page, name)->setText(text);
    }
    // QPushButton::click() does nothing on a disabled button, so a button that is wrongly disabled
    // shows up as a missing frame or box.
    static void click(QObject *page, const char *name) { child<QPushButton>(page, name)->click(); }
    // Emits the view's signal by hand. The selection and the current index of the view do not
    // move, so a page has to take the row from the index in the signal to pass these tests.
    static void clickRow(QObject *page, int row)
    {
        auto *view = child<QTableView>(page, "tableView");
        emit view->clicked(view->model()->index(row, 0));
    }
    // The texts of the boxes that the action showed.
    static QStringList boxesOf(const std::function<void()> &action)
    {
        // The watcher must exist before the action runs: a modal box opened inside the action
        // blocks it until the box is closed.
        ModalWatcher watcher;
        action();
        // Lets events still queued by the action run, so that a box they open is counted too.
        QCoreApplication::processEvents();
        return watcher.texts();
    }
    // Hands out the queued events at once. A page still shows its old state between a post() and
    // this call, so each posted answer needs it before anything is checked.
    static void deliver() { QCoreApplication::sendPostedEvents(); }

    static void setDepartments(std::vector<CDeptManager> departments)
    {
        zembrica->records().setDepartments(std::move(departments));
    }

    // Clicks the button: the box expected (none when empty) is shown, and
    // after a box nothing is sent. Returns what was sent.
    std::vector<SentFrame> clickExpecting(QObject *page, const char *button, const QString &box, const char *label)
    {
        const QStringList boxes = boxesOf([&] { click(page, button); });
        // Takes everything captured so far, not just the frames of this click. The loops over
        // cases depend on each round starting with an empty list.
        std::vector<SentFrame> frames = takeSent();
        // Compares the whole list of texts, so a second box fails as well. Many of the texts end
        // in a blank, which is part of the comparison.
        EXPECT_EQ(boxes, box.isEmpty() ? QStringList() : QStringList{box}) << label;
        if (!box.isEmpty()) {
            EXPECT_TRUE(frames.empty()) << label;
        }
        return frames;
    }

    // Swapping with an empty vector hands over the frames in the order sent and leaves sent empty
    // for the next step.
    std::vector<SentFrame> takeSent()
    {
        std::vector<SentFrame> taken;
        taken.swap(sent);
        return taken;
    }

    QTemporaryDir folder;
    StubSessionWindow window;
    std::vector<SentFrame> sent;
};

// ---------------------------------------------------------------------------
// Super administrator's login

TEST_F(AdminPages, ManagementCheckIsTheLoginRecordOfTheFixedAccount)
{
    struct Case {
        const char *label;
        QString password;
        QByteArray field; // bytes 30 to 59
    };
    // One byte more than the password field holds; the last 'p' has to be dropped.
    const QByteArray thirtyOne(31, 'p');
    const Case cases[] = {
        {"empty", QString(), QByteArray(30, '\0')},
        {"short", QStringLiteral("secret"), QByteArray("secret") + QByteArray(24, '\0')},
        {"thirty_bytes_without_terminator", QString(30, QLatin1Char('p')), QByteArray(30, 'p')},
        {"longer_is_cut", QString::fromLatin1(thirtyOne), QByteArray(30, 'p')},
        // 29 bytes and a two-byte character: the character is left out whole.
        {"cut_at_a_character", QString(29, QLatin1Char('p')) + QStringLiteral("密"),
         QByteArray(29, 'p') + QByteArray(1, '\0')},
    };
    // One dialog serves all cases. The last case follows one that filled all 30 bytes, so a byte
    // left over from the round before would show as 'p' where a zero is expected.
    EnterPWDialog dialog(ManagementSession::of(*zembrica));
    for (const Case &c : cases) {
        setText(&dialog, "passwordEdit", c.password);
        click(&dialog, "enterpushButton");
        const auto frames = takeSent();
        ASSERT_EQ(frames.size(), 1u) << c.label;
        EXPECT_EQ(frames[0].type, Wire::ManagementPassword);
        const QByteArray &payload = frames[0].payload;
        // 30 bytes of account, 30 of password and one closing byte make 61. Both fields are padded
        // with zeros, and a password of exactly 30 bytes has no terminator, so the field is
        // compared by length and not as a C string.
        ASSERT_EQ(payload.size(), 61) << c.label;
        EXPECT_EQ(payload.left(30), QByteArray("adm") + QByteArray(27, '\0')) << c.label;
        EXPECT_EQ(payload.mid(30, 30), c.field) << c.label;
        EXPECT_EQ(payload[60], '1') << c.label;
    }
}

TEST_F(AdminPages, ManagementAnswersRefuseOrHideAndKeepThePassword)
{
    EnterPWDialog dialog(ManagementSession::of(*zembrica));
    dialog.show();
    setText(&dialog, "passwordEdit", QStringLiteral("typed"));
    const QStringList boxes = boxesOf([&] {
        // A failing ASSERT leaves just this lambda; the rest of the test goes on.
        ASSERT_TRUE(zembrica->dialogReceivers().enterPWDialog.post(ZEvent::ManagementRefused));
        deliver();
    });
    EXPECT_EQ(boxes, QStringList{QStringLiteral("超级管理员密码错误")});
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_TRUE(zembrica->dialogReceivers().enterPWDialog.post(ZEvent::ManagementAccepted));
    deliver();
    EXPECT_FALSE(dialog.isVisible());
    // Hiding the dialog keeps the typed password in its field.
    EXPECT_EQ(child<QLineEdit>(&dialog, "passwordEdit")->text(), QStringLiteral("typed"));
}

TEST_F(AdminPages, InitialPasswordHintComesFromTheSettingAndIsHiddenWithoutOne)
{
    {
        EnterPWDialog dialog(ManagementSession::of(*zembrica));
        // isHidden() tells whether the label itself was hidden. isVisible() would be false here in
        // either case, because the dialog is not shown.
        EXPECT_TRUE(child<QLabel>(&dialog, "label_2")->isHidden());
    }
    {
        // This Config is gone before the next dialog is built, so the hint has to come from the
        // stored setting. The dialog above was built without one and cannot serve for the second
        // half.
        Config config;
        config.set(ConfigKeys::superPasswordHint, QStringLiteral("123456"));
    }
    EnterPWDialog dialog(ManagementSession::of(*zembrica));
    auto *hint = child<QLabel>(&dialog, "label_2");
    EXPECT_FALSE(hint->isHidden());
    EXPECT_TRUE(hint->text().endsWith(QStringLiteral("123456")));
}

// ---------------------------------------------------------------------------
// Super administrator's password

TEST_F(AdminPages, SuperPasswordChangeChecksAndSendsUtf8)
{
    struct Case {
        const char *label;
        QString newPassword, confirmation;
        QString box;        // empty: sent
        const char *sentNew; // the newPassword attribute sent (UTF-8, escaped)
    };
    const Case cases[] = {
        {"confirmation_differs_by_case", QStringLiteral("Abc"), QStringLiteral("abc"),
         QStringLiteral("确认密码和修改的密码不一致 "), nullptr},
        {"confirmation_with_a_trailing_blank", QStringLiteral("abc"), QStringLiteral("abc "),
         QStringLiteral("确认密码和修改的密码不一致 "), nullptr},
        {"empty_confirmation_differs", QStringLiteral("abc"), QString(), QStringLiteral("确认密码和修改的密码不一致 "),
         nullptr},
        // The server decides whether an empty password will do.
        {"empty_is_sent", QString(), QString(), QString(), ""},
        {"sent", QStringLiteral("新密码"), QStringLiteral("新密码"), QString(), "新密码"},
    };
    AdminDialog page(ManagementSession::of(*zembrica));
    for (const Case &c : cases) {
        // The old password holds both characters that need escaping in an attribute, so each
        // payload sent also checks that & becomes &amp; and the quote becomes &quot;.
        setText(&page, "oldpasswordEdit", QStringLiteral("旧&\""));
        setText(&page, "newpasswordEdit", c.newPassword);
        setText(&page, "againpasswordEdit", c.confirmation);
        const auto frames = clickExpecting(&page, "alterpushButton", c.box, c.label);
        // A refused case has no sentNew; clickExpecting() has already checked that nothing went
        // out.
        if (!c.box.isEmpty())
            continue;
        ASSERT_EQ(frames.size(), 1u) << c.label;
        EXPECT_EQ(frames[0].type, Wire::SuperPassword);
        // This document is expected in UTF-8, while those for users, departments and rooms carry
        // GBK names. The empty password goes out as newPassword="" and is not left out.
        EXPECT_EQ(frames[0].payload,
                  QStringLiteral("<ConferenceManager>\r\n<supperManagerPasswordMessage oldPassword=\"旧&amp;&quot;\" "
                                 "newPassword=\"%1\"/>\r\n</ConferenceManager>\r\n")
                      .arg(QString::fromUtf8(c.sentNew))
                      .toUtf8())
            << c.label;
    }
    // The page does not judge the change itself: each of the two answers brings its own box,
    // whatever the fields hold by then.
    for (const auto &answer : {std::make_pair(ZEvent::PasswordChanged, QStringLiteral("修改密码成功 ")),
                               std::make_pair(ZEvent::PasswordRefused, QStringLiteral("修改密码错误 "))}) {
        EXPECT_EQ(boxesOf([&] {
                      zembrica->dialogReceivers().adminPasswordPage.post(answer.first);
                      deliver();
                  }),
                  QStringList{answer.second});
    }
}

// ---------------------------------------------------------------------------
// Users

class UserPage : public AdminPages
{
protected:
    void SetUp() override
    {
        AdminPages::SetUp();
        // The departments go in before the users, whose rows show department names looked up by
        // id. Two departments share a name so that a test can tell which id a name leads to.
        setDepartments({{"1", gbk("研发部"), "", ""}, {"2", gbk("研发部"), "", ""}, {"3", gbk("销售部"), "", ""}});
        // The third user holds values that fit nothing known: role "7" is neither "0" nor "1", and
        // no department has id 99.
        refill({{"1", "adm", "s", "1", "0", ""},
                {"2", gbk("张三"), "secret-pw", "1", "3", "110"},
                {"3", "li", "p", "7", "99", ""}});
    }
    void refill(ZEvent::AdminUsers users)
    {
        // Takes the way of a server answer: the list is posted to the user page's receiver and
        // handled before refill() returns. A failing ASSERT ends this function but not the test
        // that called it.
        ASSERT_TRUE(zembrica->dialogReceivers().adminUserPage.post(ZEvent::AdminUserList, std::move(users)));
        deliver();
    }
    QString cell(int row, int column) const
    {
        // Calls findChild directly because page is const in here and child() wants a parent it may
        // modify.
        auto *view = page.findChild<QTableView *>(QStringLiteral("tableView"));
        return view->model()->index(row, column).data().toString();
    }
    // Leaving out the phone clears its field, so nothing carries over from an earlier case. The
    // role and department boxes stay as they are.
    void fill(const QString &name, const QString &password, const QString &phone = QString())
    {
        setText(&page, "usernameEdit", name);
        setText(&page, "passwordEdit", password);
        setText(&page, "phoneEdit", phone);
    }

    // Built together with the fixture, so before SetUp() runs: no sender is set at that point, and
    // frames sent from the constructor do not reach sent.
    userDialog page{DialogSession::of(*zembrica)};
};

TEST_F(UserPage, TableMasksPasswordsAndNamesRolesAndDepartments)
{
    // The mask is six stars for passwords of one and of nine characters alike, so it does not give
    // away the length. Role "7" reads as 否, and both department "0" and the unknown "99" read as
    // 无.
    const QStringList expected[] = {
        {QStringLiteral("adm"), QStringLiteral("******"), QStringLiteral("是"), QStringLiteral("无"), QString()},
        {QStringLiteral("张三"), QStringLiteral("******"), QStringLiteral("是"), QStringLiteral("销售部"),
         QStringLiteral("110")},
        {QStringLiteral("li"), QStringLiteral("******"), QStringLiteral("否"), QStringLiteral("无"), QString()},
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 5; ++column)
            EXPECT_EQ(cell(row, column), expected[row][column]) << row << ',' << column;
    }
    auto *departments = child<QComboBox>(&page, "deptcomboBox");
    // 无 and the three departments. The two of the same name each keep an entry.
    EXPECT_EQ(departments->count(), 4);
    EXPECT_EQ(departments->itemText(0), QStringLiteral("无"));
}

TEST_F(UserPage, AddChecksNameDuplicatesAndLengths)
{
    struct Case {
        const char *label;
        QString name, password, phone;
        QString box; // empty: sent
    };
    // One byte over the limit of 29. The limit counts GBK bytes and not characters, so 15
    // characters are already too many.
    const QString fifteenHan = QString(15, QChar(0x5F20)); // 30 GBK bytes
    // The last two cases are accepted: "LI" is another name than "li" and may go without a
    // password, and 14 characters of two bytes plus one of a single byte make exactly 29.
    const Case cases[] = {
        {"empty_name", QString(), QStringLiteral("p"), QString(), QStringLiteral("用户名称不能为空 ")},
        {"duplicate", QStringLiteral("张三"), QStringLiteral("p"), QString(), QStringLiteral("用户名称不能重复增加 ")},
        {"name_too_long", fifteenHan, QStringLiteral("p"), QString(),
         QStringLiteral("用户名太长：最多29个字节（一个汉字占两个字节）")},
        {"password_too_long", QStringLiteral("wang"), QString(30, QLatin1Char('p')), QString(),
         QStringLiteral("密码太长：最多29个字节（一个汉字占两个字节）")},
        {"phone_too_long", QStringLiteral("wang"), QStringLiteral("p"), QString(50, QLatin1Char('1')),
         QStringLiteral("电话太长：最多49个字节（一个汉字占两个字节）")},
        {"differs_by_case", QStringLiteral("LI"), QString(), QString(), QString()},
        {"longest_name", QString(14, QChar(0x5F20)) + QLatin1Char('x'), QString(29, QLatin1Char('p')),
         QString(49, QLatin1Char('1')), QString()},
    };
    for (const Case &c : cases) {
        fill(c.name, c.password, c.phone);
        const auto frames = clickExpecting(&page, "addButton", c.box, c.label);
        if (c.box.isEmpty()) {
            ASSERT_EQ(frames.size(), 1u) << c.label;
            EXPECT_EQ(frames[0].type, Wire::UserAdd) << c.label;
            // A new user has no id yet, so the attribute goes out empty.
            EXPECT_TRUE(frames[0].payload.contains("userID=\"\"")) << c.label;
        }
    }
}

TEST_F(UserPage, AddSendsTheRecordWithTheFirstDepartmentOfTheName)
{
    fill(QStringLiteral("王五"), QString(), QStringLiteral("120"));
    child<QComboBox>(&page, "typecomboBox")->setCurrentIndex(1);
    // The name stands in the list twice, for ids 1 and 2. The payload below expects deptID="1",
    // the first of them.
    child<QComboBox>(&page, "deptcomboBox")->setCurrentText(QStringLiteral("研发部"));
    click(&page, "addButton");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, QByteArray::fromStdString("<ConferenceManager>\r\n<UserManagerMessage userID=\"\" userName=\""
                                                         + gbk("王五")
                                                         + "\" password=\"\" isChairMan=\"1\" deptID=\"1\" "
                                                           "phone=\"120\"/>\r\n</ConferenceManager>\r\n"));
}

TEST_F(UserPage, AlterAndDeleteActOnTheClickedUsersId)
{
    // Nothing selected yet.
    EXPECT_EQ(boxesOf([&] { click(&page, "alterButton"); }), QStringList{QStringLiteral("请选择用户 ")});
    EXPECT_EQ(boxesOf([&] { click(&page, "deleteButton"); }), QStringList{QStringLiteral("请选择用户 ")});
    EXPECT_TRUE(sent.empty());

    clickRow(&page, 2); // li, whose department is unknown
    // The table masks the password but the form holds the real one. An alteration sends the form's
    // whole record, so a mask in this field would go out as the new password.
    EXPECT_EQ(child<QLineEdit>(&page, "passwordEdit")->text(), QStringLiteral("p"));
    EXPECT_EQ(child<QComboBox>(&page, "typecomboBox")->currentIndex(), 0);
    EXPECT_EQ(child<QComboBox>(&page, "deptcomboBox")->currentText(), QStringLiteral("无"));
    click(&page, "alterButton");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, Wire::UserAlter);
    // What goes out is what the form shows, not what the record held: role "7" became "0" and
    // department 99 became "0".
    EXPECT_TRUE(sent[0].payload.contains("userID=\"3\" userName=\"li\" password=\"p\" isChairMan=\"0\" deptID=\"0\""));

    // A refill that moves li keeps li selected: the delete names li's id alone.
    refill({{"3", "li", "p", "0", "0", ""}, {"2", gbk("张三"), "secret-pw", "1", "3", "110"}});
    // li has moved from row 2 to row 0. A page that remembered the row would find nobody at row 2
    // of the shorter list.
    click(&page, "deleteButton");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].type, Wire::UserDelete);
    EXPECT_EQ(sent[1].payload, QByteArray("3"));

    // A refill without li leaves nothing selected, whatever stands at that row.
    refill({{"1", "adm", "s", "1", "0", ""}, {"2", gbk("张三"), "x", "1", "3", ""}, {"4", "zz", "x", "0", "0", ""}});
    // Row 0, where li stood last, now holds adm. A selection kept by row would bring the box about
    // the super administrator instead of this one.
    EXPECT_EQ(boxesOf([&] { click(&page, "deleteButton"); }), QStringList{QStringLiteral("请选择用户 ")});
    EXPECT_EQ(boxesOf([&] { click(&page, "alterButton"); }), QStringList{QStringLiteral("请选择用户 ")});
    EXPECT_EQ(sent.size(), 2u);
}

// The window asks for the users more than once while it opens: a list that
// arrives after a click must not change the form, or an alteration would
// move the user to another department.
TEST_F(UserPage, ALateListKeepsTheClickedUsersDepartmentInTheForm)
{
    clickRow(&page, 1); // 张三 of 销售部
    ASSERT_EQ(child<QComboBox>(&page, "deptcomboBox")->currentText(), QStringLiteral("销售部"));
    refill({{"1", "adm", "s", "1", "0", ""},
            {"2", gbk("张三"), "secret-pw", "1", "3", "110"},
            {"3", "li", "p", "7", "99", ""}});
    EXPECT_EQ(child<QComboBox>(&page, "deptcomboBox")->currentText(), QStringLiteral("销售部"));
    click(&page, "alterButton");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].payload.contains("userID=\"2\"")) << sent[0].payload.constData();
    // Had the refill put the department box back to its first entry 无, "0" would go out here in
    // place of 张三's "3".
    EXPECT_TRUE(sent[0].payload.contains("deptID=\"3\"")) << sent[0].payload.constData();
}

TEST_F(UserPage, SuperAdministratorCannotBeDeletedButAnotherCaseCan)
{
    // The refusal depends on the exact name "adm". The user "Adm" below can be deleted, and the
    // click has to be repeated for it because the refill dropped id 1 and the selection with it.
    clickRow(&page, 0);
    EXPECT_EQ(boxesOf([&] { click(&page, "deleteButton"); }), QStringList{QStringLiteral("超级管理员不能删除 ")});
    EXPECT_TRUE(sent.empty());
    refill({{"9", "Adm", "", "0", "0", ""}});
    clickRow(&page, 0);
    click(&page, "deleteButton");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].payload, QByteArray("9"));
}

// ---------------------------------------------------------------------------
// Departments

class DeptPage : public AdminPages
{
protected:
    void SetUp() override
    {
        AdminPages::SetUp();
        // The ids 4 and 7 differ from the rows 0 and 1, so a row sent in place of an id would be
        // noticed.
        refill({{"4", gbk("研发部"), gbk("李四"), "5678"}, {"7", gbk("销售部"), "", ""}});
    }
    void refill(ZEvent::Departments departments)
    {
        ASSERT_TRUE(zembrica->dialogReceivers().adminDeptPage.post(ZEvent::DepartmentList, std::move(departments)));
        deliver();
    }
    DeptDialog page{DialogSession::of(*zembrica)};
};

TEST_F(DeptPage, AddChecksNameDuplicatesAndLengths)
{
    struct Case {
        const char *label;
        QString name, manager;
        QString box;
    };
    // Names here may take 49 bytes: 25 characters of two bytes make 50 and are refused, as are 50
    // letters for the manager. Names are compared without trimming, so the one with a trailing
    // blank counts as new.
    const Case cases[] = {
        {"empty", QString(), QString(), QStringLiteral("部门名称不能为空 ")},
        {"duplicate", QStringLiteral("研发部"), QString(), QStringLiteral("部门名称不能重复增加 ")},
        {"name_too_long", QString(25, QChar(0x90E8)), QString(), QStringLiteral("部门名称太长：最多49个字节（一个汉字占两个字节）")},
        {"manager_too_long", QStringLiteral("新部"), QString(50, QLatin1Char('m')),
         QStringLiteral("部门管理员太长：最多49个字节（一个汉字占两个字节）")},
        {"trailing_blank_is_another_name", QStringLiteral("研发部 "), QString(), QString()},
    };
    for (const Case &c : cases) {
        setText(&page, "deptnameEdit", c.name);
        setText(&page, "managerEdit", c.manager);
        const auto frames = clickExpecting(&page, "addButton", c.box, c.label);
        if (c.box.isEmpty()) {
            ASSERT_EQ(frames.size(), 1u) << c.label;
            EXPECT_EQ(frames[0].type, Wire::DepartmentAdd);
            // A new department goes out with id "-1", whereas new users and rooms go out with an
            // empty id.
            EXPECT_TRUE(frames[0].payload.startsWith("<ConferenceManager>\r\n<DeptManagerMessage deptID=\"-1\""));
        }
    }
}

TEST_F(DeptPage, AlterAndDeleteNeedAClickedDepartmentStillListed)
{
    // Without a selection both buttons do nothing at all; the user page shows a box in the same
    // place.
    EXPECT_TRUE(boxesOf([&] {
                    click(&page, "alterpushButton");
                    click(&page, "deleteButton");
                }).isEmpty());
    EXPECT_TRUE(sent.empty());

    clickRow(&page, 1);
    EXPECT_EQ(child<QLineEdit>(&page, "deptnameEdit")->text(), QStringLiteral("销售部"));
    setText(&page, "deptnameEdit", QString()); // an empty name is the server's to refuse
    click(&page, "alterpushButton");
    click(&page, "deleteButton");
    // Sending an alteration keeps the selection, so the delete right after it still names
    // department 7.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].type, Wire::DepartmentAlter);
    EXPECT_TRUE(sent[0].payload.contains("deptID=\"7\" deptName=\"\""));
    EXPECT_EQ(sent[1].type, Wire::DepartmentDelete);
    EXPECT_EQ(sent[1].payload, QByteArray("7"));

    // Department 7 is gone from the list, which clears the selection: neither button adds a third
    // frame.
    refill({{"4", gbk("研发部"), "", ""}});
    click(&page, "alterpushButton");
    click(&page, "deleteButton");
    EXPECT_EQ(sent.size(), 2u);
}

// ---------------------------------------------------------------------------
// Rooms

class RoomPage : public AdminPages
{
protected:
    void SetUp() override
    {
        AdminPages::SetUp();
        setDepartments({{"5", gbk("研发部"), "", ""}});
        // This room mixes readable values with ones the form cannot take, type "7" and an end time
        // that is no date, so one click shows how each kind is treated.
        CConferenceManager hall;
        hall.roomName = gbk("大厅");
        hall.roomID = "105";
        hall.isPW = "1";
        // Not passed through gbk() like the names around it; the click test expects the form to
        // show this UTF-8 text as it is.
        hall.roomPW = "开门";
        hall.type = "7";
        hall.limitVideo = "900";
        hall.limitFile = "100";
        hall.beginTime = "2022-01-02 03:04:05";
        hall.endTime = "not a time";
        hall.attendNum = "12";
        hall.roomDeptID = "5";
        hall.roomDeptShow = "1";
        hall.postUserName = gbk("王五");
        // Leaves its times, limits and password flag unset and names a department that is not in
        // the list, so the fallbacks of the table and the form can be seen.
        CConferenceManager other;
        other.roomName = gbk("小会议室");
        other.roomID = "106";
        other.type = "2";
        other.roomDeptID = "99";
        refill({hall, other});
    }
    void refill(ZEvent::AdminRooms rooms)
    {
        ASSERT_TRUE(zembrica->dialogReceivers().adminRoomPage.post(ZEvent::AdminRoomList, std::move(rooms)));
        deliver();
    }
    QString cell(int row, int column) const
    {
        return page.findChild<QTableView *>(QStringLiteral("tableView"))->model()->index(row, column).data().toString();
    }
    RoomDialog page{DialogSession::of(*zembrica)};
};

TEST_F(RoomPage, TableShowsEveryColumnWithThePasswordMasked)
{
    // The table prints what it has no name for as it came: type "7" and the unreadable end time
    // appear unchanged. A type it knows, such as "2" in the next row, gets a label.
    const QStringList hall = {QStringLiteral("大厅"), QStringLiteral("******"), QStringLiteral("是"),
                              QStringLiteral("900"), QStringLiteral("100"), QStringLiteral("7"),
                              QStringLiteral("2022-01-02 03:04:05"), QStringLiteral("not a time"), QStringLiteral("12"),
                              QStringLiteral("本部可见"), QStringLiteral("研发部"), QStringLiteral("王五")};
    for (int column = 0; column < 12; ++column)
        EXPECT_EQ(cell(0, column), hall[column]) << column;
    EXPECT_EQ(cell(1, 5), QStringLiteral("1M光纤"));
    EXPECT_EQ(cell(1, 9), QStringLiteral("全部可见"));
    EXPECT_EQ(cell(1, 10), QStringLiteral("无"));
}

TEST_F(RoomPage, ClickFillsTheFormAndLeavesWhatDoesNotReadUnchanged)
{
    // Moves the box off its first entry beforehand. Otherwise a box left alone could not be told
    // from one reset to 0.
    child<QComboBox>(&page, "nettypecomboBox")->setCurrentIndex(3);
    clickRow(&page, 0);
    EXPECT_EQ(child<QLineEdit>(&page, "roomnameEdit")->text(), QStringLiteral("大厅"));
    EXPECT_EQ(child<QLineEdit>(&page, "passwordEdit")->text(), QStringLiteral("开门"));
    EXPECT_EQ(child<QComboBox>(&page, "ispwcomboBox")->currentIndex(), 1);
    EXPECT_EQ(child<QComboBox>(&page, "nettypecomboBox")->currentIndex(), 3) << "type 7 leaves it";
    EXPECT_EQ(child<QDateTimeEdit>(&page, "begindateTimeEdit")->text(), QStringLiteral("2022-01-02 03:04:05"));
    // The test does not set an end time, so this is the value the field had before the click; the
    // unreadable text did not replace it.
    EXPECT_EQ(child<QDateTimeEdit>(&page, "enddateTimeEdit")->text(), QStringLiteral("2029-09-01 00:00:00"));
    EXPECT_EQ(child<QComboBox>(&page, "deptcomboBox")->currentText(), QStringLiteral("研发部"));
    EXPECT_EQ(child<QComboBox>(&page, "deptvisiablecomboBox")->currentIndex(), 1);

    // The form as it stands goes out under the clicked room's id; "无" is "0".
    clickRow(&page, 1);
    setText(&page, "videomaxEdit", QString());
    // Too large for a 32-bit integer. Both this and the empty video limit go out as "0".
    setText(&page, "filemaxEdit", QStringLiteral("99999999999"));
    click(&page, "alterButton");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, Wire::RoomAlter);
    // Room 106 has no times of its own, so the begin time is still the one that the click on 大厅
    // left in the form. Its unknown department 99 shows as 无 and therefore goes out as "0".
    EXPECT_EQ(sent[0].payload,
              QByteArray::fromStdString("<ConferenceManager>\r\n<ConfManagerMessage roomID=\"106\" roomName=\""
                                        + gbk("小会议室")
                                        + "\" count=\"\" isPW=\"0\" roomPW=\"\" type=\"2\" limitVideo=\"0\" "
                                          "limitFile=\"0\" beginTime=\"2022-01-02 03:04:05\" endTime=\"2029-09-01 "
                                          "00:00:00\" attendNum=\"0\" roomDeptID=\"0\" roomDeptShow=\"0\" "
                                          "postUserName=\"\"/>\r\n</ConferenceManager>\r\n"));
}

TEST_F(RoomPage, AddAlterAndDeleteChecks)
{
    struct Case {
        const char *label;
        const char *button;
        int selectRow; // -1: none
        QString name, administrator;
        QString box;   // empty: nothing shown
        int sentType;  // 0: nothing sent
    };
    const QString fifteenHan = QString(15, QChar(0x4F1A));
    // Adding and altering have different rules: a name already in the list is refused for a new
    // room but goes out for an alteration. With nothing selected, alter does nothing while delete
    // shows a box.
    const Case cases[] = {
        {"add_empty", "addButton", -1, QString(), QString(), QStringLiteral("会议名称不能为空 "), 0},
        {"add_duplicate", "addButton", -1, QStringLiteral("大厅"), QString(), QStringLiteral("会议名称不能重复增加 "), 0},
        {"add_name_too_long", "addButton", -1, fifteenHan, QString(),
         QStringLiteral("会议室名称太长：最多29个字节（一个汉字占两个字节）"), 0},
        {"add_administrator_too_long", "addButton", -1, QStringLiteral("新"), fifteenHan,
         QStringLiteral("会议管理员太长：最多29个字节（一个汉字占两个字节）"), 0},
        {"add", "addButton", -1, QStringLiteral("新会议室"), QString(), QString(), Wire::RoomAdd},
        {"alter_nothing_selected", "alterButton", -1, QStringLiteral("x"), QString(), QString(), 0},
        {"alter_empty", "alterButton", 0, QString(), QString(), QStringLiteral("会议名称不能为空 "), 0},
        {"alter_to_another_rooms_name", "alterButton", 0, QStringLiteral("小会议室"), QString(), QString(),
         Wire::RoomAlter},
        {"delete_nothing_selected", "deleteButton", -1, QString(), QString(), QStringLiteral("请选择会议室 "), 0},
    };
    for (const Case &c : cases) {
        // A new dialog for each case, so no selection or text carries over. The fixture's own page
        // still exists, and the cases hold because the post after this reaches the newer dialog.
        RoomDialog fresh(DialogSession::of(*zembrica));
        ASSERT_TRUE(zembrica->dialogReceivers().adminRoomPage.post(ZEvent::AdminRoomList,
                                                          ZEvent::AdminRooms{room(gbk("大厅"), "105"),
                                                                             room(gbk("小会议室"), "106")}));
        deliver();
        if (c.selectRow >= 0)
            clickRow(&fresh, c.selectRow);
        // Set after the click on the row, since the click fills the form and would overwrite these
        // texts.
        setText(&fresh, "roomnameEdit", c.name);
        setText(&fresh, "postusernamelineEdit", c.administrator);
        const auto frames = clickExpecting(&fresh, c.button, c.box, c.label);
        ASSERT_EQ(frames.size(), c.sentType ? 1u : 0u) << c.label;
        // frames may be indexed only here; it is empty when sentType is 0.
        if (c.sentType) {
            EXPECT_EQ(frames[0].type, c.sentType) << c.label;
        }
        if (c.sentType == Wire::RoomAdd) {
            EXPECT_TRUE(frames[0].payload.contains("roomID=\"\"")) << c.label;
        }
    }
}

TEST_F(RoomPage, DeleteSendsTheBareIdOfTheClickedRoomOrNothingOnceItIsGone)
{
    clickRow(&page, 0);
    click(&page, "deleteButton");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].type, Wire::RoomDelete);
    EXPECT_EQ(sent[0].payload, QByteArray("105"));
    // The next list no longer holds room 105: the row standing there is not selected.
    refill({room(gbk("小会议室"), "106")});
    // Row 0 now holds room 106. Keeping the row instead of the id would delete a room that nobody
    // clicked.
    EXPECT_EQ(boxesOf([&] { click(&page, "deleteButton"); }), QStringList{QStringLiteral("请选择会议室 ")});
    EXPECT_EQ(sent.size(), 1u);
}

// ---------------------------------------------------------------------------
// Room access

TEST_F(AdminPages, RoomAccessQueriesAddsAndRemovesForTheFirstRoomOfTheName)
{
    // The records are filled before the page is built and Init() runs, so its lists have something
    // to show. Two rooms share a name; the frames tell by id which of them is meant.
    zembrica->records().setAdminRooms({room(gbk("大厅"), "8"), room(gbk("大厅"), "9"), room(gbk("小厅"), "10")});
    zembrica->records().setAdminUsers({user("1", gbk("张三")), user("2", "li")});
    EnterRoomUserDialog page(DialogSession::of(*zembrica));
    page.Init();
    // Drains the captured frames, checks that each is a room access frame and returns just the
    // payloads, so a comparison covers number and order as well.
    auto documents = [&] {
        QList<QByteArray> texts;
        for (const SentFrame &frame : takeSent()) {
            EXPECT_EQ(frame.type, Wire::RoomAccess);
            texts << frame.payload;
        }
        return texts;
    };
    // All requests of this page share one document; type tells them apart: "0" asks for the users
    // of a room, "1" adds the named user and "2" removes them.
    const auto record = [](const char *room, const std::string &name, const char *type) {
        return QByteArray::fromStdString("<ConferenceManager>\r\n<UserEnterRoomMessage roomID=\"" + std::string(room)
                                         + "\" userName=\"" + name + "\" type=\"" + type
                                         + "\"/>\r\n</ConferenceManager>\r\n");
    };
    // Every change of the room shown is a query; the last is for the room now shown.
    QList<QByteArray> queries = documents();
    ASSERT_FALSE(queries.isEmpty());
    // Filling the room box may send several queries, so only the last one is compared: it has to
    // be for room 8, the first in the list.
    EXPECT_EQ(queries.last(), record("8", "", "0"));
    EXPECT_EQ(child<QComboBox>(&page, "deptcomboBox")->currentText(), QStringLiteral("全部"));

    // ">>" before any user was clicked sends an empty name.
    click(&page, "addpushButton");
    auto *users = child<QListView>(&page, "userlistView");
    emit users->clicked(users->model()->index(0, 0));
    click(&page, "addpushButton");
    // Two clicks on the button give exactly two frames. Neither adding nor clicking a user sends a
    // query of its own.
    EXPECT_EQ(documents(), (QList<QByteArray>{record("8", "", "1"), record("8", gbk("张三"), "1")}));

    // Entry 2 is 小厅 with id 10, as both rooms named 大厅 have an entry. The change alone sends one
    // query.
    child<QComboBox>(&page, "roomcomboBox")->setCurrentIndex(2);
    EXPECT_EQ(documents(), QList<QByteArray>{record("10", "", "0")});

    ASSERT_TRUE(zembrica->dialogReceivers().adminRoomAccessPage.post(
        ZEvent::RoomAccessList, ZEvent::RoomAccess{{"10", "li", "0"}, {"10", gbk("张三"), "0"}}));
    deliver();
    auto *roomUsers = child<QListView>(&page, "roomuserlistView");
    // Has to hold before row 1 is read below. The users keep the order of the answer, so 张三 is
    // second.
    ASSERT_EQ(roomUsers->model()->rowCount(), 2);
    EXPECT_EQ(roomUsers->model()->index(1, 0).data().toString(), QStringLiteral("张三"));
    emit roomUsers->clicked(roomUsers->model()->index(1, 0));
    click(&page, "deletepushButton");
    EXPECT_EQ(documents(), QList<QByteArray>{record("10", gbk("张三"), "2")});
}

// ---------------------------------------------------------------------------
// The window

TEST_F(AdminPages, WindowBuildsFivePagesAndAsksForTheListsOfTheCurrentPage)
{
    TabDialog window(ManagementSession::of(*zembrica));
    auto *tabs = child<QTabWidget>(&window, "tabWidget");
    ASSERT_EQ(tabs->count(), 5);
    const QStringList titles = {QStringLiteral("用户管理"), QStringLiteral("会议室管理"), QStringLiteral("部门管理"),
                                QStringLiteral("会议室指定用户"), QStringLiteral("超级管理员密码修改")};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tabs->tabText(i), titles[i]);
    EXPECT_EQ(window.windowTitle(), QStringLiteral(" 会议管理"));
    EXPECT_EQ(window.size(), QSize(747, 401));

    // Departments before users, then the rooms: the last three requests.
    auto frames = takeSent();
    // Opening may send more requests than these; the check for three also keeps the indexing from
    // the end within the vector.
    ASSERT_GE(frames.size(), 3u);
    const std::vector<int> lastThree = {frames[frames.size() - 3].type, frames[frames.size() - 2].type,
                                        frames.back().type};
    EXPECT_EQ(lastThree, (std::vector<int>{Wire::DepartmentList, Wire::AdminUserList, Wire::AdminRoomList}));
    // A request for a list carries a single zero byte and no document.
    for (const SentFrame &frame : frames)
        EXPECT_EQ(frame.payload, QByteArray(1, '\0'));

    struct Change {
        int index;
        int type; // 0: nothing
    };
    // Each index differs from the one before it, because QTabWidget reports a change only when the
    // current tab really changes. The password tab, index 4, has no list and sends nothing.
    for (const Change &change : {Change{1, Wire::AdminRoomList}, Change{2, Wire::DepartmentList},
                                 Change{4, 0}, Change{0, Wire::AdminUserList}, Change{3, Wire::RoomAccess}}) {
        tabs->setCurrentIndex(change.index);
        frames = takeSent();
        if (!change.type) {
            EXPECT_TRUE(frames.empty()) << change.index;
            continue;
        }
        // A tab may send several frames, so only the last is compared; it must exist before back()
        // is called.
        ASSERT_FALSE(frames.empty()) << change.index;
        EXPECT_EQ(frames.back().type, change.type) << change.index;
    }

    // Escape in a page closes the window, not the page inside its tab.
    tabs->setCurrentIndex(0);
    window.show();
    ASSERT_FALSE(window.userPage()->isHidden());
    // The key goes straight to the page. A QDialog hides itself on Escape by default, which would
    // leave an empty tab in an open window, so the page has to pass the key on to the window.
    QTest::keyClick(window.userPage(), Qt::Key_Escape);
    EXPECT_FALSE(window.isVisible());
    EXPECT_FALSE(window.userPage()->isHidden());
}

} // namespace
