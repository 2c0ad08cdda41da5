// The meeting window on an ordinary 1366x768 desktop, an X server of the
// test's own: every layout fits the screen, and no picture sets the size of
// its window. Skipped where Xvfb is not installed.
#include "apppaths.h"
#include "mainwindow.h"
#include "privatexserver.h"
#include "zembrica.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Before the application object exists.
const PrivateXServer xserver({"1366x768x24"});

struct LayoutCase {
    const char *name;
    void (MainWindow::*open)();
};

class WindowFit : public ::testing::TestWithParam<LayoutCase>
{
protected:
    void SetUp() override
    {
        if (!xserver.running())
            GTEST_SKIP() << "Xvfb is not installed";
        ASSERT_TRUE(folder_.isValid());
        AppPaths::setApplicationFolder(folder_.path());
        AppPaths::setDataFolder(folder_.path());
        window_ = std::make_unique<MainWindow>();
        zembrica->publishMainWindow(window_.get());
        window_->FinishSplash();
    }

    // Whether a widget lies wholly inside the window.
    bool inside(QWidget *widget) const
    {
        const QRect area(widget->mapTo(window_.get(), QPoint(0, 0)), widget->size());
        return window_->rect().contains(area);
    }

    QTemporaryDir folder_;
    std::unique_ptr<MainWindow> window_;
};

TEST_P(WindowFit, LayoutFitsTheDesktop)
{
    const QRect desktop = QGuiApplication::primaryScreen()->availableGeometry();
    ASSERT_EQ(desktop.size(), QSize(1366, 768));
    // Maximised, as a window manager would place it.
    window_->setGeometry(desktop);
    (window_.get()->*GetParam().open)();
    QCoreApplication::processEvents();
    EXPECT_LE(window_->minimumSizeHint().width(), desktop.width());
    EXPECT_LE(window_->minimumSizeHint().height(), desktop.height());
    EXPECT_EQ(window_->size(), desktop.size()) << "the layout changed the window's size";
    // What sits at the window's edges stays on the screen.
    EXPECT_TRUE(inside(window_->statusLabel(10))) << "the last status label is cut off";
    EXPECT_TRUE(inside(window_->statusBar()));
    for (QPushButton *button : window_->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("发送")) {
            EXPECT_TRUE(inside(button)) << "the send button is off the window";
        }
    }
    // Every tile of the layout is inside the window, with some room to show video.
    for (int i = 0; i < MeetingState::kWallTileCount; ++i) {
        QLabel *tile = window_->videoWindow(i);
        if (tile->isHidden())
            continue;
        EXPECT_TRUE(inside(tile)) << tile->objectName().toStdString();
        EXPECT_GE(tile->width(), 100) << tile->objectName().toStdString();
        EXPECT_GE(tile->height(), 80) << tile->objectName().toStdString();
    }
}

TEST_P(WindowFit, ReturningToFourTilesLeavesNoLargerWindow)
{
    // The window at its own size, as without a window manager.
    window_->OpenFourVideo();
    QCoreApplication::processEvents();
    const QSize fourTiles = window_->size();
    (window_.get()->*GetParam().open)();
    QCoreApplication::processEvents();
    EXPECT_LE(window_->width(), 1366);
    EXPECT_LE(window_->height(), 768);
    window_->OpenFourVideo();
    QCoreApplication::processEvents();
    EXPECT_EQ(window_->size(), fourTiles);
}

INSTANTIATE_TEST_SUITE_P(
    AllLayouts, WindowFit,
    ::testing::Values(LayoutCase{"One", &MainWindow::OpenOneVideo}, LayoutCase{"Two", &MainWindow::OpenTwoVideo},
                      LayoutCase{"Four", &MainWindow::OpenFourVideo}, LayoutCase{"Six", &MainWindow::OpenSixVideo},
                      LayoutCase{"Eight", &MainWindow::OpenEightVideo}, LayoutCase{"Nine", &MainWindow::OpenNineVideo},
                      LayoutCase{"Twelve", &MainWindow::OpenTwelveVideo},
                      LayoutCase{"Sixteen", &MainWindow::OpenSixteenVideo},
                      LayoutCase{"TwentyFive", &MainWindow::OpenTwentyFiveVideo}),
    [](const ::testing::TestParamInfo<LayoutCase> &info) { return std::string(info.param.name); });

} // namespace
