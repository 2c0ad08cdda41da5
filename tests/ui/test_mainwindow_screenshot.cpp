// A picture of the meeting window for a person to look at, on an X server
// of the test's own: "mainwindow.png", the chairman's window in the
// four-tile layout with three users listed, a notice and the traffic figures.
#include "apppaths.h"
#include "gbktext.h"
#include "mainwindow.h"
#include "onscreen.h"
#include "privatexserver.h"
#include "waitfor.h"
#include "zembrica.h"
#include "customevents.h"

#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

using namespace std::chrono_literals;

namespace {

// Made before the application object, which then draws on it.
const PrivateXServer xserver({"1366x768x24"});

} // namespace

TEST(MainWindowScreenshot, TheChairmansWindowInTheFourTileLayout)
{
    if (!xserver.running())
        GTEST_SKIP() << "Xvfb is not installed";
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    AppPaths::setApplicationFolder(folder.path());
    AppPaths::setDataFolder(folder.path());
    zembrica->setRoomName(QStringLiteral("第一会议室"));
    zembrica->setOwnName(QStringLiteral("张三"));
    zembrica->roomState().chairman = 1;
    for (const char *name : {"张三", "李四", "王五"}) {
        CPlayerData user{};
        GbkText::writeField(user.userName, Wire::kNameSize, QString::fromUtf8(name));
        zembrica->roomUserLists().appendUser(user);
    }
    auto window = std::make_unique<MainWindow>(*zembrica);
    zembrica->publishMainWindow(window.get());
    window->FinishSplash();
    window->setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    window->OpenFourVideo();
    zembrica->ShowMessage(QStringLiteral("李四 已经登陆  "));
    zembrica->postToMainWindow(ZEvent::UserListChanged);
    zembrica->statistics().transfer.audioSendBytes = 4000;
    zembrica->statistics().transfer.videoSendBytes = 60000;
    window->Fbs();
    ASSERT_TRUE(waitFor([&window] { return window->isVisible() && window->participants().listWidget()->count() == 3; }, 5s));
    ASSERT_TRUE(showsOnScreen(window->frameGeometry(), {window.get()}));
    const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0);
    ASSERT_FALSE(shot.isNull());
    EXPECT_TRUE(shot.save(QStringLiteral("mainwindow.png")));
}
