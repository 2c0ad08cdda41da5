// Pictures of the banner preview, the screen-sharing bar (open and as a
// strip) and the recording bar over the meeting window, on an X server of
// the test's own with a 1366x768 desktop. Written into the test's working
// folder; skipped where Xvfb is not installed.
#include "AutoHideWidget.h"
#include "bannerdialog.h"
#include "ffmpeglink.h"
#include "mainwindow.h"
#include "modalwatcher.h"
#include "onscreen.h"
#include "privatexserver.h"
#include "recordbardialog.h"
#include "screenwindow.h"
#include "zembrica.h"
#include "customevents.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

const PrivateXServer xserver({"1366x768x24"});

using BarScreenshots = ScreenWindowTest;

TEST_F(BarScreenshots, BannerPreview)
{
    BannerDialog dialog(zembrica->mediaChannels().videoLink(), [] { return false; });
    dialog.findChild<QCheckBox *>(QStringLiteral("isAddBanner"))->setChecked(true);
    dialog.findChild<QCheckBox *>(QStringLiteral("isBannerVisable"))->setChecked(false);
    dialog.findChild<QComboBox *>(QStringLiteral("boxSite"))->setCurrentIndex(1);
    dialog.findChild<QComboBox *>(QStringLiteral("boxColor"))->setCurrentIndex(2);
    dialog.findChild<QComboBox *>(QStringLiteral("textColor"))->setCurrentIndex(1);
    dialog.findChild<QLineEdit *>(QStringLiteral("bannerText"))->setText(QStringLiteral("欢迎参加第一会议室的会议"));
    dialog.move(400, 200);
    dialog.show();
    const QRect area(dialog.geometry());
    // On screen once the blue box of the preview shows at its bottom.
    ASSERT_TRUE(waitFor(
        [&] {
            const QImage image = grabScreen(area).toImage();
            return !image.isNull() && QColor(image.pixel(5, 190)) == QColor(Qt::blue);
        },
        5s));
    EXPECT_TRUE(grabScreen(area).save(QStringLiteral("banner_preview.png")));
}

TEST_F(BarScreenshots, SharingBarOpenAndAsAStrip)
{
    zembrica->postToMainWindow(ZEvent::OwnScreenShared);
    ASSERT_TRUE(waitFor([this] { return window_->screenShareBar() && window_->screenShareBar()->isVisible(); }, 2s));
    AutoHideWidget *bar = window_->screenShareBar();
    const QRect top(bar->x() - 100, 0, bar->width() + 200, 90);
    ASSERT_TRUE(painted(bar->geometry()));
    EXPECT_TRUE(grabScreen(top).save(QStringLiteral("sharing_bar.png")));
    EXPECT_TRUE(grabScreen().save(QStringLiteral("sharing_bar_desktop.png")));
    ASSERT_TRUE(waitFor([bar] { return bar->height() == 5; }, 7s));
    // The main window shows again where the open bar stood.
    ASSERT_TRUE(showsOnScreen(top, {window_.get(), bar}));
    EXPECT_TRUE(grabScreen(top).save(QStringLiteral("sharing_bar_strip.png")));
}

TEST_F(BarScreenshots, RecordingBar)
{
    ASSERT_EQ(zembrica->mediaChannels().screenLink().encode_init(352, 288, 5, 2), 1);
    const QString file = folders_.filePath(QStringLiteral("screen.wmv"));
    window_->recording().setFileChooser([file](const QString &) { return file; });
    ModalWatcher watcher(QStringLiteral("是"));
    window_->OpenRecordScreen();
    RecordBarDialog *bar = window_->recording().bar();
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(waitFor([bar] { return bar->isVisible(); }, 2s));
    // Two seconds of recording on the clock.
    ASSERT_TRUE(waitFor([bar] { return bar->timeText() == QStringLiteral("00:00:02"); }, 5s));
    ASSERT_TRUE(painted(bar->geometry()));
    const QRect corner(bar->x() - 300, bar->y() - 60, bar->width() + 300, bar->height() + 100);
    EXPECT_TRUE(grabScreen(corner).save(QStringLiteral("recording_bar.png")));
    EXPECT_TRUE(grabScreen().save(QStringLiteral("recording_bar_desktop.png")));
    window_->OpenRecordScreen();
}

} // namespace
