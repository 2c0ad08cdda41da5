// The in-room dialogs against the simulated server: the room's conference
// content and a participant's note are kept by the server between openings,
// and a chairman's room mode reaches the others in the room.
#include "customevents.h"
#include "eventrecorder.h"
#include "freeport.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "menuentry.h"
#include "mcusimprocess.h"
#include "modalwatcher.h"
#include "testfolders.h"
#include "waitfor.h"
#include "zembrica.h"
#include "wire.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// Logs a real client in to a simulated server process and works the in-room dialogs through their
// menu entries, as a user would. SetUp runs the whole path: server script, login, room list, room
// entry, then the main window. The tests change something in a dialog, wait until the server has
// the frame, and then look at the result in a reopened dialog, in zembrica's records or in what
// the server delivered to others. Those waits keep the steps in order, because client and server
// run in separate processes.
class InRoomOnSimulatedServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders_.isValid());
        // A port found free for this test keeps it from meeting another running client on a fixed
        // one.
        Zembrica::setSingleInstancePort(freeTcpPort());
        // The recorder stands in for the login dialog and must be published before the login
        // starts, or RoomListComplete could pass unseen.
        zembrica->publishLoginDialog(&loginDialog_);
        // The script fixes what the tests expect at first: room 1 belongs to department 7, so the
        // dialog shows 市场部, with 本周例会 as its content.
        ASSERT_TRUE(server_.start(QStringLiteral("user alice secret\nroom 1 大厅\nkeepalive 0\nonline bob 1\n"
                                                 "dept 3 技术部\ndept 7 市场部\n"
                                                 "roomset 1 roomDeptID=7\ncontent 1 本周例会\n"
                                                 "note 1 alice 上次的笔记\n")))
            << server_.errorText().toStdString();
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server_.portText(), QStringLiteral("alice"),
                                 QStringLiteral("secret"), QStringLiteral("1"));
        ASSERT_TRUE(loginDialog_.waitForEvent(ZEvent::RoomListComplete));
        zembrica->roomState().chairman = 1;
        zembrica->setRoomName(QStringLiteral("大厅"));
        zembrica->sendSelRoomID(1);
        window_ = std::make_unique<MainWindow>(*zembrica);
        zembrica->publishMainWindow(window_.get());
        ASSERT_TRUE(server_.waitForFrames(Wire::EnterRoom));
    }

    void TearDown() override
    {
        // The window is missing when SetUp stopped early. Otherwise it is shut down before it is
        // destroyed, and the recorder, a member of this fixture, is withdrawn before its address
        // goes stale.
        if (window_)
            window_->shutdown();
        window_.reset();
        zembrica->withdrawLoginDialog(&loginDialog_);
    }

    QDialog *open(const char *entry, Opener opener)
    {
        QAction *action = findMenuEntry(window_->menuBar()->actions(), QString::fromUtf8(entry));
        // A fatal assertion cannot be used in a function that returns a value, so the failure is
        // noted here and the caller asserts on the dialog it gets back.
        EXPECT_TRUE(action && action->isEnabled()) << entry;
        if (action)
            action->trigger();
        return window_->dialogOpeners().dialog(opener);
    }

    TestFolders folders_;
    EventRecorder loginDialog_;
    McuSimProcess server_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace

TEST_F(InRoomOnSimulatedServer, TheServerKeepsTheRoomsContentBetweenOpenings)
{
    QPointer<QDialog> dialog = open("会议室设置", Opener::ConfSetting);
    ASSERT_TRUE(dialog);
    auto *alter = dialog->findChild<QPushButton *>(QStringLiteral("alterPushButton"));
    auto *content = dialog->findChild<QTextEdit *>(QStringLiteral("confTextEdit"));
    auto *department = dialog->findChild<QComboBox *>(QStringLiteral("deptcomboBox"));
    ASSERT_TRUE(waitFor([&] { return alter->isEnabled(); }, 5s));
    EXPECT_EQ(content->toPlainText(), QStringLiteral("本周例会"));
    EXPECT_EQ(department->currentText(), QStringLiteral("市场部"));

    content->setPlainText(QStringLiteral("议程：\n1. 进度 <草案>"));
    // Index 1 is 技术部, id 3 on the server, which the change sends as place 1.
    department->setCurrentIndex(1);
    // The watcher has to exist before the click, because the message box opens and is answered
    // inside it.
    ModalWatcher boxes;
    alter->click();
    EXPECT_EQ(boxes.texts(), QStringList{QStringLiteral("会议室设置修改成功 ")});
    // Without this wait the reopened dialog could ask for the content before the server has stored
    // the change.
    ASSERT_TRUE(server_.waitForFrames(Wire::AlterConferenceContent));

    dialog = open("会议室设置", Opener::ConfSetting);
    ASSERT_TRUE(dialog);
    alter = dialog->findChild<QPushButton *>(QStringLiteral("alterPushButton"));
    ASSERT_TRUE(waitFor([&] { return alter->isEnabled(); }, 5s));
    EXPECT_EQ(dialog->findChild<QTextEdit *>(QStringLiteral("confTextEdit"))->toPlainText(),
              QStringLiteral("议程：\n1. 进度 <草案>"));
    EXPECT_EQ(dialog->findChild<QComboBox *>(QStringLiteral("deptcomboBox"))->currentText(), QStringLiteral("技术部"));

    // The change named the department by its place (the first), and the
    // administration's room list names it by its id (3): both agree.
    EXPECT_TRUE(server_.frames(Wire::AlterConferenceContent).front().payload.contains("roomDeptID=\"1\""));
    const char zero = 0;
    zembrica->SendDataType(&zero, 1, Wire::AdminRoomList);
    EXPECT_TRUE(waitFor([] {
        const std::vector<CConferenceManager> rooms = zembrica->records().adminRooms();
        return rooms.size() == 1 && rooms.front().roomDeptID == "3";
    }, 5s));
}

TEST_F(InRoomOnSimulatedServer, TheServerKeepsTheUsersNote)
{
    QPointer<QDialog> dialog = open("个人笔记", Opener::NoteDialog);
    ASSERT_TRUE(dialog);
    auto *editor = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"));
    // The stored note must have arrived before the text is replaced; a late reply could overwrite
    // the edit.
    ASSERT_TRUE(waitFor([&] { return editor->toPlainText() == QStringLiteral("上次的笔记"); }, 5s));

    editor->setPlainText(QStringLiteral("第一行\n第二行 & <第三行>"));
    ModalWatcher boxes(QStringLiteral("是"));
    dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    ASSERT_TRUE(server_.waitForFrames(Wire::NoteSave));
    dialog->findChild<QPushButton *>(QStringLiteral("pushButton_2"))->click();
    ASSERT_TRUE(waitFor(
        [&] {
            // A deleteLater() is not carried out by ordinary event processing from here, so the
            // deferred deletes are sent by hand until the QPointer turns null.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return dialog.isNull();
        },
        2s));

    dialog = open("个人笔记", Opener::NoteDialog);
    ASSERT_TRUE(dialog);
    editor = dialog->findChild<QTextEdit *>(QStringLiteral("textEdit"));
    EXPECT_TRUE(waitFor([&] { return editor->toPlainText() == QStringLiteral("第一行\n第二行 & <第三行>"); }, 5s))
        << editor->toPlainText().toStdString();
}

TEST_F(InRoomOnSimulatedServer, TheChairmansRoomModeReachesTheRoom)
{
    QPointer<QDialog> dialog = open("会议参数设置", Opener::RoomSetting);
    ASSERT_TRUE(dialog);
    // Both choices must hold together; they come back as chairmanControl 1 and recordingPermission
    // 0.
    dialog->findChild<QRadioButton *>(QStringLiteral("radioButton"))->setChecked(true);
    dialog->findChild<QRadioButton *>(QStringLiteral("radioButton_4"))->setChecked(true);
    ModalWatcher boxes(QStringLiteral("确定"));
    dialog->findChild<QPushButton *>(QStringLiteral("pushButton"))->click();
    ASSERT_TRUE(server_.waitForFrames(Wire::RoomModeChange));
    // Bob, in the room without a connection of his own, is told.
    ASSERT_TRUE(waitFor([&] { return !server_.delivered(Wire::RoomMode).empty(); }, 5s));
    const QByteArray told = server_.delivered(Wire::RoomMode).back().payload;
    const auto mode = Wire::readRecord<CRoomModeData>(told.constData(), told.size());
    EXPECT_EQ(mode.chairmanControl, 1);
    EXPECT_EQ(mode.recordingPermission, 0);
    // The chairman's own window follows the new mode as well, not just the others in the room.
    EXPECT_TRUE(waitFor([&] { return window_->chairmanModeAction()->isChecked(); }, 2s));
}
