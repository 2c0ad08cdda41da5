// Pictures of the super administrator's login and of the five pages of the
// administration window filled from the simulated server, on an X server of
// the test's own with a 1366x768 desktop. Written into the test's working
// folder; skipped where Xvfb is not installed.
#include "enterpwdialog.h"
#include "tabdialog.h"

#include "apppaths.h"
#include "config.h"
#include "eventrecorder.h"
#include "freeport.h"
#include "mcusimprocess.h"
#include "onscreen.h"
#include "privatexserver.h"
#include "stubsessionwindow.h"
#include "waitfor.h"
#include "wire.h"
#include "zembrica.h"
#include "customevents.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace std::chrono_literals;

namespace {

const PrivateXServer xserver({"1366x768x24"});

const QString kConfig = QStringLiteral(
    "keepalive 0\n"
    "user adm admin chairman\n"
    "user 张三 123456 chairman dept=1 phone=13800000001\n"
    "user 李四 654321 dept=2 phone=13800000002\n"
    "user wangwu pw dept=2\n"
    "dept 1 研发部 张三 010-12345678\n"
    "dept 2 销售部 李四 010-87654321\n"
    "room 1 第一会议室\n"
    "room 2 保密会议室 8888\n"
    "roomset 2 type=1 limitVideo=2000 attendNum=20 roomDeptID=1 roomDeptShow=1 postUserName=张三\n"
    "access 2 张三\n"
    "access 2 李四\n"
    "superpassword admin\n");

QPixmap grab(const QWidget &window)
{
    return QGuiApplication::primaryScreen()->grabWindow(0, window.x(), window.y(), window.frameGeometry().width(),
                                                         window.frameGeometry().height());
}

// Waits until the window shows more than one colour (it was painted).
bool painted(const QWidget &window)
{
    return waitFor(
        [&] {
            const QImage image = grab(window).toImage();
            return !image.isNull() && image.pixel(image.width() / 2, image.height() / 2) != image.pixel(2, 2);
        },
        5s);
}

class AdminScreenshots : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!xserver.running())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(folder.isValid());
        // The program's font.
        QFont font(QStringLiteral("MicroSoft Yahei"));
        font.setPixelSize(14);
        QApplication::setFont(font);
        AppPaths::setApplicationFolder(folder.path());
        Zembrica::setSingleInstancePort(freeTcpPort());
        zembrica->publishLoginDialog(&loginDialog);
        zembrica->publishMainWindow(&window);
        ASSERT_TRUE(server.start(kConfig)) << server.errorText().toStdString();
        zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("张三"),
                                  QStringLiteral("123456"), QStringLiteral("1"));
        ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    }

    void TearDown() override
    {
        zembrica->withdrawMainWindow(&window);
        zembrica->withdrawLoginDialog(&loginDialog);
    }

    QTemporaryDir folder;
    EventRecorder loginDialog;
    StubSessionWindow window;
    McuSimProcess server;
};

TEST_F(AdminScreenshots, LoginAndTheFivePages)
{
    {
        Config config;
        config.set(ConfigKeys::superPasswordHint, QStringLiteral("admin"));
    }
    EnterPWDialog entry(ManagementSession::of(*zembrica));
    entry.move(540, 300);
    entry.show();
    entry.findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(QStringLiteral("admin"));
    ASSERT_TRUE(painted(entry));
    EXPECT_TRUE(grab(entry).save(QStringLiteral("admin_login.png")));
    entry.findChild<QPushButton *>(QStringLiteral("enterpushButton"))->click();
    ASSERT_TRUE(window.waitForEvent(ZEvent::OpenAdministration));

    TabDialog tabs(ManagementSession::of(*zembrica));
    auto *pages = tabs.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    const auto table = [&](int page) {
        return pages->widget(page)->findChild<QTableView *>(QStringLiteral("tableView"));
    };
    const auto rows = [&](int page) { return table(page) ? table(page)->model()->rowCount() : 0; };
    // The window asks for the user list more than once while it opens; each
    // answer refills the users' table and resets the form's department. The
    // users' page is ready once every list asked for has come, the last
    // request being the room list (the server keeps each connection's order).
    QSignalSpy userTableRefills(table(0)->model(), &QAbstractItemModel::modelReset);
    ASSERT_TRUE(server.waitForFrames(Wire::AdminRoomList));
    const auto allUserListsCame = [&] {
        return userTableRefills.count() == static_cast<int>(server.frames(Wire::AdminUserList).size());
    };
    tabs.move(300, 180);
    tabs.show();
    struct Shot {
        int page;
        const char *file;
        std::function<bool()> ready;
    };
    const Shot shots[] = {
        {0, "admin_users.png", [&] { return rows(0) == 4 && allUserListsCame(); }},
        {1, "admin_rooms.png", [&] { return rows(1) == 2; }},
        {2, "admin_departments.png", [&] { return rows(2) == 2; }},
        {3, "admin_room_access.png",
         [&] {
             auto *room = pages->widget(3)->findChild<QComboBox *>(QStringLiteral("roomcomboBox"));
             if (room->count() == 2 && room->currentIndex() != 1)
                 room->setCurrentIndex(1);
             auto *list = pages->widget(3)->findChild<QAbstractItemView *>(QStringLiteral("roomuserlistView"));
             return room->currentIndex() == 1 && list->model()->rowCount() == 2;
         }},
        {4, "admin_password.png", [] { return true; }},
    };
    for (const Shot &shot : shots) {
        pages->setCurrentIndex(shot.page);
        ASSERT_TRUE(waitFor(shot.ready, 5s)) << shot.file;
        if (shot.page == 0) {
            // A click on the second row: it is selected and fills the form.
            table(0)->selectRow(1);
            emit table(0)->clicked(table(0)->model()->index(1, 0));
        }
        ASSERT_TRUE(painted(tabs));
        ASSERT_TRUE(showsOnScreen(tabs.frameGeometry(), {&tabs})) << shot.file;
        EXPECT_TRUE(grab(tabs).save(QString::fromLatin1(shot.file))) << shot.file;
    }
    // The window fits a 1366x768 screen.
    EXPECT_LE(tabs.frameGeometry().width(), 1366);
    EXPECT_LE(tabs.frameGeometry().height(), 768);
}

} // namespace
