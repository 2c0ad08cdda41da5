// Administration against the simulated server: the super administrator's
// login, changes made through the pages, and their effect on the next login.
#include "admindialog.h"
#include "deptdialog.h"
#include "enterpwdialog.h"
#include "enterroomuserdialog.h"
#include "roomdialog.h"
#include "tabdialog.h"
#include "userdialog.h"

#include "apppaths.h"
#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mcusimprocess.h"
#include "modalwatcher.h"
#include "stubsessionwindow.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <mutex>

namespace {

// A password of 30 bytes: its field carries no terminating zero.
const QString kSuperPassword = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123");

// The server's starting records, whose order and numbers the tests rely on: boss and then carol
// are users 1 and 2, so carol stands in row 1 and is deleted as "2". The department is deleted as
// "1" and the room as "5". The super password closes the last line, which needs its own newline.
const QString kConfig = QStringLiteral("keepalive 0\n"
                                       "user boss bosspw\n"
                                       "user carol pw3 dept=1\n"
                                       "dept 1 销售部\n"
                                       "room 5 旧会议室\n"
                                       "superpassword ")
                        + kSuperPassword + QLatin1Char('\n');

// Each test starts with boss logged in and with two recorders standing where the login dialog and
// the main window would be. A test then calls manage() to enter administration and openTabs() to
// get the pages; the helpers below find widgets by object name within one page. The two dialogs
// are plain pointers that TearDown() deletes.
class AdminRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // Settings are kept under the application folder, so a temporary one keeps each test's
        // files to itself.
        AppPaths::setApplicationFolder(folder.path());
        Zembrica::setSingleInstancePort(freeTcpPort());
        // Both recorders must be in place before the login below, because login() waits for an
        // event that arrives at loginDialog.
        zembrica->publishLoginDialog(&loginDialog);
        zembrica->publishMainWindow(&window);
        ASSERT_TRUE(server.start(kConfig)) << server.errorText().toStdString();
        // A fatal failure in SetUp() skips the test's body, but TearDown() still runs and must
        // cope with a half-built fixture.
        ASSERT_TRUE(login(QStringLiteral("boss"), QStringLiteral("bosspw")));
    }

    void TearDown() override
    {
        // Either pointer may still be null, which delete accepts. The dialogs go while the server
        // and the recorders still exist.
        delete tabs;
        delete entry;
        zembrica->withdrawMainWindow(&window);
        zembrica->withdrawLoginDialog(&loginDialog);
    }

    // Logs in (again, on the same connection) and waits for the room list.
    bool login(const QString &name, const QString &password)
    {
        // Counted before the request, so that the list of an earlier login cannot end the wait:
        // with one list recorded, the wait is for the second.
        const int before = loginDialog.count(ZEvent::RoomListComplete);
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), name, password, QStringLiteral("0"));
        return loginDialog.waitForEvent(ZEvent::RoomListComplete, before + 1);
    }

    // The counterpart of login(): it succeeds on a new WrongPassword event, counted the same way,
    // so a refusal seen earlier in the test does not pass for this one.
    bool refusedLogin(const QString &name, const QString &password)
    {
        const int before = loginDialog.count(ZEvent::WrongPassword);
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), name, password, QStringLiteral("0"));
        return loginDialog.waitForEvent(ZEvent::WrongPassword, before + 1);
    }

    // How many room lists received so far named the room.
    static int timesListed(const QString &name)
    {
        int times = 0;
        // The name is a fixed-size GBK field and is decoded before it is compared. Each match adds
        // 1, so a room named by the lists of two logins counts twice.
        for (const CRoomData &room : zembrica->roomListSnapshot())
            times += GbkText::readFieldUnicode(room.roomName, Wire::kNameSize) == name;
        return times;
    }

    // The management login through its dialog; true when the server accepted
    // it, false once its refusal was shown.
    bool manage(const QString &password)
    {
        // The dialog is made once and shown again by later calls. A test may also put its own
        // dialog into entry first, and it is then used here.
        if (!entry)
            entry = new EnterPWDialog(ManagementSession::of(*zembrica));
        entry->show();
        entry->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(password);
        // An earlier accepted login has left its event in the recorder, so only a count above this
        // one means acceptance now.
        const int before = window.count(ZEvent::OpenAdministration);
        // Must exist before the click, so that a refusal box is caught even if it opens while
        // click() is still running.
        ModalWatcher refusal;
        entry->findChild<QPushButton *>(QStringLiteral("enterpushButton"))->click();
        const auto accepted = [&] { return window.count(ZEvent::OpenAdministration) > before; };
        // Either outcome ends the wait. ASSERT_TRUE cannot stand here because it returns without a
        // value, and this function returns bool.
        EXPECT_TRUE(waitFor([&] { return accepted() || !refusal.texts().isEmpty(); }));
        // Acceptance also requires that the dialog hides itself. After a refusal the first operand
        // is false and nothing more is waited for.
        return accepted() && waitFor([&] { return !entry->isVisible(); });
    }

    // To be called once in a test, after manage(): tabs holds the only pointer to the window, and
    // TearDown() deletes just that one.
    void openTabs()
    {
        tabs = new TabDialog(ManagementSession::of(*zembrica));
        tabs->show();
    }
    // The tests use index 0 for users, 1 for rooms, 2 for departments and 3 for room access.
    void showTab(int index) { tabs->findChild<QTabWidget *>(QStringLiteral("tabWidget"))->setCurrentIndex(index); }

    // The pages use the same object name for their tables, so the search has to start at the page
    // and not at the whole window.
    static QAbstractItemModel *table(QWidget *page)
    {
        return page->findChild<QTableView *>(QStringLiteral("tableView"))->model();
    }
    // Compares the text of column 0 exactly and returns the first match, or -1 when no row has the
    // name.
    static int rowNamed(QWidget *page, const QString &name)
    {
        QAbstractItemModel *model = table(page);
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, 0).data().toString() == name)
                return row;
        }
        return -1;
    }
    // With present false it waits for the row to go: the lookup then gives -1, "found" is false
    // and equals present.
    static bool waitForRow(QWidget *page, const QString &name, bool present = true)
    {
        return waitFor([&] { return (rowNamed(page, name) >= 0) == present; });
    }
    // Sends the view's signal directly, so the page reacts as to a click without a mouse event,
    // while the view's own selection stays as it was. The row must be there already: for a missing
    // name the index would be invalid, so callers use waitForRow() first.
    static void clickRow(QWidget *page, const QString &name)
    {
        auto *view = page->findChild<QTableView *>(QStringLiteral("tableView"));
        emit view->clicked(view->model()->index(rowNamed(page, name), 0));
    }
    static void setText(QWidget *page, const char *field, const QString &text)
    {
        page->findChild<QLineEdit *>(QString::fromLatin1(field))->setText(text);
    }
    // QPushButton::click() does nothing on a disabled button, so the button must be enabled by the
    // time this is called.
    static void click(QWidget *page, const char *button)
    {
        page->findChild<QPushButton *>(QString::fromLatin1(button))->click();
    }

    // Declared first and therefore destroyed last, after the server and the recorders.
    QTemporaryDir folder;
    EventRecorder loginDialog;
    StubSessionWindow window;
    McuSimProcess server;
    EnterPWDialog *entry = nullptr;
    TabDialog *tabs = nullptr;
};

// The refused password is the first 29 characters of the right one, without the final "3". The two
// differ in the last byte alone, so the test fails if that byte is lost or ignored anywhere on the
// way.
TEST_F(AdminRoad, WrongPasswordIsRefusedAndTheThirtyBytePasswordAccepted)
{
    // Lives through the whole test: the count of 1 at the end shows that the accepted login
    // brought up no further box.
    ModalWatcher watcher;
    // Kept in entry so that manage() reuses this dialog below and TearDown() deletes it.
    entry = new EnterPWDialog(ManagementSession::of(*zembrica));
    entry->show();
    entry->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(kSuperPassword.left(29));
    entry->findChild<QPushButton *>(QStringLiteral("enterpushButton"))->click();
    ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }));
    EXPECT_EQ(watcher.texts(), QStringList{QStringLiteral("超级管理员密码错误")});
    EXPECT_TRUE(entry->isVisible());
    EXPECT_FALSE(window.has(ZEvent::OpenAdministration));

    EXPECT_TRUE(manage(kSuperPassword));
    EXPECT_EQ(watcher.texts().size(), 1);
}

// The steps build on each other: the department must exist before the user can be put into it, and
// the new user's login then proves both the account and the new room.
TEST_F(AdminRoad, AddedDepartmentUserAndRoomTakeEffectAtTheNextLogin)
{
    ASSERT_TRUE(manage(kSuperPassword));
    openTabs();
    DeptDialog *depts = tabs->deptPage();
    userDialog *users = tabs->userPage();
    RoomDialog *rooms = tabs->roomPage();
    // The window fills its tables from the server's answers, so the first user list is awaited
    // before anything is changed.
    ASSERT_TRUE(waitForRow(users, QStringLiteral("carol")));

    showTab(2);
    ASSERT_TRUE(waitForRow(depts, QStringLiteral("销售部")));
    setText(depts, "deptnameEdit", QStringLiteral("研发部"));
    click(depts, "addButton");
    ASSERT_TRUE(waitForRow(depts, QStringLiteral("研发部")));

    // The user page offers the department once the next user list arrives.
    showTab(0);
    auto *deptChoice = users->findChild<QComboBox *>(QStringLiteral("deptcomboBox"));
    ASSERT_TRUE(waitFor([&] { return deptChoice->findText(QStringLiteral("研发部")) >= 0; }));
    setText(users, "usernameEdit", QStringLiteral("新用户"));
    setText(users, "passwordEdit", QStringLiteral("pw9"));
    // On a combo box that is not editable this call changes nothing unless an entry matches, so
    // the wait for the department has to come first.
    deptChoice->setCurrentText(QStringLiteral("研发部"));
    click(users, "addButton");
    ASSERT_TRUE(waitForRow(users, QStringLiteral("新用户")));
    // Column 3 shows the department by name. Column 1 shows six asterisks although "pw9" has three
    // characters, so the mask does not give away the length.
    EXPECT_EQ(table(users)->index(rowNamed(users, QStringLiteral("新用户")), 3).data().toString(),
              QStringLiteral("研发部"));
    EXPECT_EQ(table(users)->index(rowNamed(users, QStringLiteral("新用户")), 1).data().toString(),
              QStringLiteral("******"));

    showTab(1);
    ASSERT_TRUE(waitForRow(rooms, QStringLiteral("旧会议室")));
    setText(rooms, "roomnameEdit", QStringLiteral("新会议室"));
    click(rooms, "addButton");
    ASSERT_TRUE(waitForRow(rooms, QStringLiteral("新会议室")));

    // Adding a room changes the administration table but not the session's own room list. That
    // list names the room once the new user has logged in, hence 0 before and 1 after.
    EXPECT_EQ(timesListed(QStringLiteral("新会议室")), 0);
    ASSERT_TRUE(login(QStringLiteral("新用户"), QStringLiteral("pw9")));
    EXPECT_EQ(timesListed(QStringLiteral("新会议室")), 1);
}

// Takes a user, a room and a department through a change and a deletion, and checks that each
// deletion sends nothing but the record's number as decimal text.
TEST_F(AdminRoad, AlteredAndDeletedRecordsGoByTheirBareIds)
{
    ASSERT_TRUE(manage(kSuperPassword));
    openTabs();
    userDialog *users = tabs->userPage();
    ASSERT_TRUE(waitForRow(users, QStringLiteral("carol")));

    // A changed password is the one the next login needs.
    clickRow(users, QStringLiteral("carol"));
    // clickRow() has filled the form with carol's record, so the password is the one thing that
    // differs; the frame still carries her name.
    setText(users, "passwordEdit", QStringLiteral("newpw"));
    click(users, "alterButton");
    ASSERT_TRUE(server.waitForFrames(Wire::UserAlter));
    // The server's record of frames keeps no password.
    EXPECT_TRUE(server.frames(Wire::UserAlter)[0].payload.contains("userName=\"carol\" password=\"\""));
    EXPECT_FALSE(server.frames(Wire::UserAlter)[0].payload.contains("newpw"));
    // The frame reaching the server is not enough: the client's own records must show the new
    // password too. Carol is entry 1 behind boss, and the size is tested first so that the index
    // is valid.
    ASSERT_TRUE(waitFor([&] {
        const std::vector<CUserManager> list = zembrica->records().adminUsers();
        return list.size() == 2 && list[1].password == "newpw";
    }));
    ASSERT_TRUE(login(QStringLiteral("carol"), QStringLiteral("newpw")));
    // The session returns to boss before carol's account is deleted, and administration is entered
    // again for this login.
    ASSERT_TRUE(login(QStringLiteral("boss"), QStringLiteral("bosspw")));
    ASSERT_TRUE(manage(kSuperPassword));
    // No new clickRow() is needed: the page still has carol chosen from before, as the "2" sent
    // below confirms.
    click(users, "deleteButton");
    ASSERT_TRUE(waitForRow(users, QStringLiteral("carol"), false));
    ASSERT_EQ(server.frames(Wire::UserDelete).size(), 1u);
    EXPECT_EQ(server.frames(Wire::UserDelete)[0].payload, QByteArray("2"));

    showTab(1);
    RoomDialog *rooms = tabs->roomPage();
    ASSERT_TRUE(waitForRow(rooms, QStringLiteral("旧会议室")));
    clickRow(rooms, QStringLiteral("旧会议室"));
    setText(rooms, "roomnameEdit", QStringLiteral("改名会议室"));
    click(rooms, "alterButton");
    ASSERT_TRUE(waitForRow(rooms, QStringLiteral("改名会议室")));
    // The room is still chosen under its new name, and the deletion goes by number: "5" both
    // before and after the renaming.
    click(rooms, "deleteButton");
    ASSERT_TRUE(waitForRow(rooms, QStringLiteral("改名会议室"), false));
    EXPECT_EQ(server.frames(Wire::RoomDelete).at(0).payload, QByteArray("5"));

    showTab(2);
    DeptDialog *depts = tabs->deptPage();
    ASSERT_TRUE(waitForRow(depts, QStringLiteral("销售部")));
    clickRow(depts, QStringLiteral("销售部"));
    setText(depts, "deptnameEdit", QStringLiteral("市场部"));
    // This page's button is named alterpushButton, while the user and room pages have alterButton.
    click(depts, "alterpushButton");
    ASSERT_TRUE(waitForRow(depts, QStringLiteral("市场部")));
    click(depts, "deleteButton");
    ASSERT_TRUE(waitForRow(depts, QStringLiteral("市场部"), false));
    EXPECT_EQ(server.frames(Wire::DepartmentDelete).at(0).payload, QByteArray("1"));

    // The deleted account can no longer log in; its room is gone for the others.
    EXPECT_TRUE(refusedLogin(QStringLiteral("carol"), QStringLiteral("newpw")));
    // The snapshot still holds what earlier logins listed, so the count is not expected to be 0.
    // It must merely not grow when boss receives a new list.
    const int before = timesListed(QStringLiteral("旧会议室"));
    ASSERT_TRUE(login(QStringLiteral("boss"), QStringLiteral("bosspw")));
    EXPECT_EQ(timesListed(QStringLiteral("旧会议室")), before);
}

// Adds carol to the only room and takes her out again. After each step the page's list of the
// room's users must follow without being reopened.
TEST_F(AdminRoad, RoomAccessAddAndRemoveRefreshTheRoomsList)
{
    ASSERT_TRUE(manage(kSuperPassword));
    openTabs();
    // The access page reads the room and user lists the window asked for.
    ASSERT_TRUE(waitForRow(tabs->userPage(), QStringLiteral("carol")));
    ASSERT_TRUE(waitFor([] { return !zembrica->records().adminRooms().empty(); }));
    showTab(3);
    EnterRoomUserDialog *access = tabs->roomAccessPage();
    auto *roomChoice = access->findChild<QComboBox *>(QStringLiteral("roomcomboBox"));
    EXPECT_EQ(roomChoice->currentText(), QStringLiteral("旧会议室"));
    auto *users = access->findChild<QListView *>(QStringLiteral("userlistView"));
    auto *roomUsers = access->findChild<QListView *>(QStringLiteral("roomuserlistView"));
    // Boss and carol, in the order of the configuration; the click below depends on carol being
    // row 1.
    ASSERT_EQ(users->model()->rowCount(), 2);
    emit users->clicked(users->model()->index(1, 0)); // carol
    click(access, "addpushButton");
    ASSERT_TRUE(waitFor([&] { return roomUsers->model()->rowCount() == 1; }));
    EXPECT_EQ(roomUsers->model()->index(0, 0).data().toString(), QStringLiteral("carol"));

    // The room is carol's alone now: boss no longer sees it.
    emit roomUsers->clicked(roomUsers->model()->index(0, 0));
    click(access, "deletepushButton");
    ASSERT_TRUE(waitFor([&] { return roomUsers->model()->rowCount() == 0; }));
    // Adding carol has already sent a frame of this type, so the last one is compared. The removal
    // is marked by type 2 and names the user instead of giving a number.
    EXPECT_EQ(server.frames(Wire::RoomAccess).back().payload,
              QByteArray("<ConferenceManager>\r\n<UserEnterRoomMessage roomID=\"5\" userName=\"carol\" "
                         "type=\"2\"/>\r\n</ConferenceManager>\r\n"));
}

// The order of the cases matters: the two refused changes must leave the old password valid,
// because the third case still gives it as the old one.
TEST_F(AdminRoad, ChangedSuperPasswordIsTheOneTheNextManagementLoginNeeds)
{
    ASSERT_TRUE(manage(kSuperPassword));
    openTabs();
    AdminDialog *page = tabs->passwordPage();
    struct Case {
        const char *label;
        QString oldPassword;
        QString newPassword;
        QString answer;
    };
    const Case cases[] = {
        {"wrong_old_password", QStringLiteral("wrong"), QStringLiteral("新的密码"), QStringLiteral("修改密码错误 ")},
        // Sent as it is; the server refuses to leave administration open.
        {"empty_new_password", kSuperPassword, QString(), QStringLiteral("修改密码错误 ")},
        {"changed", kSuperPassword, QStringLiteral("新的密码"), QStringLiteral("修改密码成功 ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Exactly one more frame is expected in every case, refused ones included: the page sends
        // the request and the server's answer decides.
        const std::size_t sent = server.frames(Wire::SuperPassword).size();
        // A new watcher for each case, so that its first text belongs to this case and not to the
        // one before.
        ModalWatcher watcher;
        setText(page, "oldpasswordEdit", c.oldPassword);
        setText(page, "newpasswordEdit", c.newPassword);
        setText(page, "againpasswordEdit", c.newPassword);
        click(page, "alterpushButton");
        ASSERT_TRUE(waitFor([&] { return watcher.texts().size() == 1; }));
        EXPECT_EQ(watcher.texts().value(0), c.answer);
        EXPECT_EQ(server.frames(Wire::SuperPassword).size(), sent + 1);
    }

    // A new login of the session: the old password no longer opens administration.
    ASSERT_TRUE(login(QStringLiteral("boss"), QStringLiteral("bosspw")));
    // The refusal is tried first. It leaves the dialog open, and the next manage() uses the same
    // dialog with the new password.
    EXPECT_FALSE(manage(kSuperPassword));
    EXPECT_TRUE(manage(QStringLiteral("新的密码")));
}

} // namespace
