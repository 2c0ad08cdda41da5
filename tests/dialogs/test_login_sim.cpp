// The login road against the simulated server, which the login dialog dials
// on the server's own port.
#include "apppaths.h"
#include "logindialog.h"
#include "mcusimprocess.h"
#include "meetingwindowowner.h"
#include "modalwatcher.h"
#include "rememberedpassword.h"
#include "selroomdialog.h"
#include "roompassworddialog.h"
#include "waitfor.h"
#include "zembrica.h"

#include "freeport.h"
#include "wire.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

namespace {

// Rooms 11 and 12 become rows 0 and 1 of the room choice, and only room 12 has a password. The
// text ends in a newline because some tests append lines such as "limit 0" or "assign 11".
const QString kConfig = QStringLiteral(
    "user 张三 pw1\n"
    "user li pw2\n"
    "room 11 第一会议室\n"
    "room 12 保密会议室 开门\n"
    "keepalive 0\n");

// Returns the first visible top-level widget of type T, or null while there is none, so it can be
// polled from waitFor(). Hidden windows are passed over, which keeps a dialog that has been closed
// but not yet deleted from being found.
template <typename T>
T *topLevel()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    }
    return nullptr;
}

// A test calls startServer(), then openLogin(), and then clicks "login" itself. Progress is
// followed through the windows that appear and through the frames the server recorded, not through
// calls into the dialog.
class LoginRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        AppPaths::setApplicationFolder(folder.path());
        AppPaths::setDataFolder(folder.path());
        // Keeps the tests away from the desktop's keyring, which they would otherwise share with
        // the user's own programs.
        RememberedPassword::setKeyringEnabled(false);
        Zembrica::setSingleInstancePort(freeTcpPort());
    }

    void TearDown() override
    {
        // The dialogs of the login road a test leaves open (the room choice
        // after the socket closed) would be found by the next test.
        zembrica->CloseSocket();
        // A prompt may belong to the room choice: each goes through a guard.
        std::vector<QPointer<QWidget>> left;
        // The widgets are gathered before one is deleted, hidden ones included. If deleting the
        // room choice also destroys its prompt, the prompt's guard turns null and its delete does
        // nothing.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<LoginDialog *>(widget) || qobject_cast<selRoomDialog *>(widget)
                || qobject_cast<RoomPasswordDialog *>(widget))
                left.emplace_back(widget);
        }
        for (const QPointer<QWidget> &widget : left)
            delete widget.data();
    }

    // Must run before the login button is clicked, since the dialog dials the port set here. The
    // port is read after the start, when the server is known to be up.
    void startServer(const QString &config, const QString &script = QString())
    {
        ASSERT_TRUE(server.start(config, script)) << server.errorText().toStdString();
        LoginDialog::setServerPort(server.portText());
    }

    // Fills in the dialog without clicking. The dialog has no parent: after a successful login it
    // deletes itself, which is why tests that go that far and look at it afterwards hold it in a
    // QPointer; otherwise the test or TearDown() deletes it.
    LoginDialog *openLogin(const QString &name, const QString &password)
    {
        auto *dialog = new LoginDialog(*zembrica);
        dialog->show();
        dialog->findChild<QComboBox *>(QStringLiteral("ipcomboBox"))->setCurrentText(QStringLiteral("127.0.0.1"));
        dialog->findChild<QLineEdit *>(QStringLiteral("username_edit"))->setText(name);
        dialog->findChild<QLineEdit *>(QStringLiteral("pw_edit"))->setText(password);
        return dialog;
    }

    // Members are destroyed in reverse order: the meeting window first, then the server, and this
    // folder last.
    QTemporaryDir folder;
    McuSimProcess server;
    // Makes the meeting window for the dialogs, as the program does, and
    // deletes it before the test's session goes.
    MeetingWindowOwner meetingWindow{*zembrica};
};

// One way for the server to turn a login down. The configuration or the script provokes it, and
// the message is compared exactly, trailing blanks included.
struct Refusal {
    const char *label;
    QString config;
    QString script;
    QString password;
    QString message;
};

class LoginRefusedByServer : public LoginRoad, public ::testing::WithParamInterface<Refusal> {};

// After the refusal the same dialog must be usable again, so the button is checked once the box
// has been seen.
TEST_P(LoginRefusedByServer, ShowsTheRefusalAndEnablesLoginAgain)
{
    startServer(GetParam().config, GetParam().script);
    LoginDialog *dialog = openLogin(QStringLiteral("张三"), GetParam().password);
    ModalWatcher watcher;
    auto *login = dialog->findChild<QPushButton *>(QStringLiteral("login"));
    login->click();
    ASSERT_TRUE(waitFor([&] { return !watcher.texts().isEmpty(); }));
    EXPECT_EQ(watcher.texts().value(0), GetParam().message);
    EXPECT_TRUE(login->isEnabled());
    // A refused login leaves the dialog open, so the test deletes it itself.
    delete dialog;
}

// The wrong password fails against the configured user, and "limit 0" turns away even the first
// connection. For the name in use the script takes over: it answers the login, type 15, with type
// 27 and skips the usual reply.
INSTANTIATE_TEST_SUITE_P(
    Refusals, LoginRefusedByServer,
    ::testing::Values(
        Refusal{"wrong_password", kConfig, QString(), QStringLiteral("bad"), QStringLiteral("密码错误    ")},
        Refusal{"too_many_connections", kConfig + QStringLiteral("limit 0\n"), QString(), QStringLiteral("pw1"),
                QStringLiteral("超过最大连接数    ")},
        Refusal{"name_in_use", kConfig, QStringLiteral("on type 15 send 27\non type 15 skip\n"),
                QStringLiteral("pw1"), QStringLiteral("用户名重复    ")}),
    [](const ::testing::TestParamInfo<Refusal> &info) { return std::string(info.param.label); });

TEST_F(LoginRoad, RoomListFillsTheRoomChoiceAndTheLoginDialogGoes)
{
    startServer(kConfig);
    // Guarded because the dialog deletes itself after a successful login, which isNull() below
    // then shows.
    QPointer<LoginDialog> dialog = openLogin(QStringLiteral("张三"), QStringLiteral("pw1"));
    dialog->findChild<QPushButton *>(QStringLiteral("login"))->click();
    ASSERT_TRUE(waitFor([] { return topLevel<selRoomDialog>() != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return dialog.isNull(); }));
    EXPECT_FALSE(zembrica->hasLoginDialog());

    auto *table = topLevel<selRoomDialog>()->findChild<QTableWidget *>(QStringLiteral("tableWidget"));
    // One row for each configured room. Column 0 numbers the rows from 1, so row 1 shows "2", and
    // column 1 holds the name.
    ASSERT_EQ(table->rowCount(), 2);
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("第一会议室"));
    EXPECT_EQ(table->item(1, 1)->text(), QStringLiteral("保密会议室"));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("2"));
    EXPECT_NE(zembrica->roomState().ownUserId.load(), -1);
    // The login record carried the name in GBK and the audience role.
    const auto logins = server.frames(Wire::Login);
    ASSERT_EQ(logins.size(), 1u);
    // The two characters take four bytes in GBK, and the zeros after them fill the field. The
    // length is given explicitly because the literal would otherwise end at its first zero.
    EXPECT_EQ(logins[0].payload.left(6), QByteArray("\xd5\xc5\xc8\xfd\0\0", 6));
    // The role is sent as the character '0', not as a zero byte.
    EXPECT_EQ(logins[0].payload.at(60), '0');
    zembrica->CloseSocket();
}

TEST_F(LoginRoad, ProtectedRoomRefusesAWrongPasswordAndEntersWithTheRightOne)
{
    startServer(kConfig);
    LoginDialog *dialog = openLogin(QStringLiteral("li"), QStringLiteral("pw2"));
    dialog->findChild<QPushButton *>(QStringLiteral("login"))->click();
    ASSERT_TRUE(waitFor([] { return topLevel<selRoomDialog>() != nullptr; }));
    selRoomDialog *rooms = topLevel<selRoomDialog>();
    // Row 1 is room 12, the one with a password.
    rooms->findChild<QTableWidget *>(QStringLiteral("tableWidget"))->selectRow(1);

    // Answers the password prompt: a wrong password first, then the right one.
    QStringList typed{QStringLiteral("关门"), QStringLiteral("开门")};
    ModalWatcher boxes;
    QTimer prompter;
    // The click on selButton runs modal dialogs and does not return until they are done, so the
    // prompt has to be answered from a timer that fires inside their event loops.
    QObject::connect(&prompter, &QTimer::timeout, [&] {
        RoomPasswordDialog *prompt = topLevel<RoomPasswordDialog>();
        // The prompt is answered only while it is the active modal widget. With the refusal box on
        // top the timer does nothing, so the second password waits until that box is gone. When
        // both have been used, an open prompt is left alone.
        if (!prompt || typed.isEmpty() || QApplication::activeModalWidget() != prompt)
            return;
        prompt->findChild<QLineEdit *>(QStringLiteral("lineEdit"))->setText(typed.takeFirst());
        prompt->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    });
    prompter.start(20);
    rooms->findChild<QPushButton *>(QStringLiteral("selButton"))->click();

    // Checked without waiting, because the wrong attempt, its box and the right attempt all
    // happened inside the click above.
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("会议室密码不正确   ")});
    ASSERT_TRUE(server.waitForFrames(Wire::EnterRoom, 1));
    // Room 12 as a 32-bit little-endian number: 0c 00 00 00.
    EXPECT_EQ(server.frames(Wire::EnterRoom)[0].payload, QByteArray("\x0c\0\0\0", 4));
    EXPECT_TRUE(zembrica->hasMainWindow());
    EXPECT_NE(meetingWindow.window(), nullptr);
    EXPECT_EQ(zembrica->roomName(), QStringLiteral("保密会议室"));
    zembrica->CloseSocket();
}

// With an assigned room the choice is never shown: the login leads straight to the meeting window,
// and the room name comes from the server's list.
TEST_F(LoginRoad, RoomAssignedAtOnceOpensTheMeetingWindow)
{
    startServer(kConfig + QStringLiteral("assign 11\n"));
    QPointer<LoginDialog> dialog = openLogin(QStringLiteral("张三"), QStringLiteral("pw1"));
    dialog->findChild<QPushButton *>(QStringLiteral("login"))->click();
    ASSERT_TRUE(waitFor([] { return zembrica->hasMainWindow(); }));
    EXPECT_TRUE(waitFor([&] { return dialog.isNull(); }));
    EXPECT_EQ(topLevel<selRoomDialog>(), nullptr);
    EXPECT_EQ(zembrica->roomName(), QStringLiteral("第一会议室"));
    // The client sends the assigned room back as its choice.
    ASSERT_TRUE(server.waitForFrames(Wire::EnterRoom, 1));
    // Room 11 in the same four-byte form, low byte first.
    EXPECT_EQ(server.frames(Wire::EnterRoom)[0].payload, QByteArray("\x0b\0\0\0", 4));
    zembrica->CloseSocket();
}

// "取消" while the server is answering: the connection closes without the
// dialog waiting for it, and a new login works once it has.
struct CancelCase {
    const char *label;
    bool afterTheLoginWentOut; // else at once, while connecting
};

class CancelDuringLogin : public LoginRoad, public ::testing::WithParamInterface<CancelCase> {};

// Cancels at one of two moments, checks that the click returns at once, waits for the connection
// to end and then logs in again from the same dialog.
TEST_P(CancelDuringLogin, NeverWaitsAndANewLoginWorks)
{
    // The server holds its answer to every login for a while.
    startServer(kConfig, QStringLiteral("on type 15 delay 1500\n"));
    QPointer<LoginDialog> dialog = openLogin(QStringLiteral("张三"), QStringLiteral("pw1"));
    auto *login = dialog->findChild<QPushButton *>(QStringLiteral("login"));
    login->click();
    // The server has the login but holds its answer for 1500 ms, so the cancel falls into that
    // gap. In the other case it follows the click directly.
    if (GetParam().afterTheLoginWentOut)
        ASSERT_TRUE(server.waitForFrames(Wire::Login, 1));

    // The limit of 200 ms is far below the 1500 ms delay: a dialog that waited for the server's
    // answer would exceed it.
    QElapsedTimer cancelling;
    cancelling.start();
    dialog->findChild<QPushButton *>(QStringLiteral("cancel"))->click();
    EXPECT_LT(cancelling.elapsed(), 200) << "the dialog waited for the connection";
    // The cancel ended the event loop (the program's shutdown would follow):
    // the next loops of this test run again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();

    // The connection closes in the background, so its end is awaited before a new login begins.
    // Ten seconds leave ample room for the held answer.
    ASSERT_TRUE(waitFor([] { return !zembrica->running(); }, std::chrono::seconds(10)));
    EXPECT_TRUE(server.frames(Wire::EnterRoom).empty());
    // A new connection is made for it.
    login->setEnabled(true);
    // The delay applies to this login as well, so the room choice appears only after the server
    // has held its answer again.
    login->click();
    ASSERT_TRUE(waitFor([] { return topLevel<selRoomDialog>() != nullptr; }));
    zembrica->CloseSocket();
}

INSTANTIATE_TEST_SUITE_P(Moments, CancelDuringLogin,
                         ::testing::Values(CancelCase{"while_connecting", false},
                                           CancelCase{"while_the_server_answers", true}),
                         [](const ::testing::TestParamInfo<CancelCase> &info) { return std::string(info.param.label); });

} // namespace
