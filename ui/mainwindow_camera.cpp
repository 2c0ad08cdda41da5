// The meeting window's cameras: the local camera started with the window,
// the network camera started from the settings and taking the local
// camera's place (event 1114), both stopped on closing, and the two dialogs
// that set them up.
#include "mainwindow.h"

#include "config.h"
#include "convifdialog.h"
#include "ffmpeglink.h"
#include "rtspsetting.h"
#include "videosettingdialog.h"
#include "zembrica.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

void MainWindow::startCamera()
{
    const auto previewWindow = static_cast<std::uint64_t>(localVideoLabel_->winId());
    zembrica->localPreviewWindowId = previewWindow;
    if (isTestVideo) {
        zembrica->meeting.isVideoOpen = true;
        startTestVideoThread();
        return;
    }
    zembrica->videoLink->SetWindowID(previewWindow);
    zembrica->meeting.isVideoOpen =
        zembrica->openCamera(cameraIndex_, cameraWidth_, cameraHeight_, cameraFrameRate_, cameraQuality_) == 1;
}

void MainWindow::onNetworkCameraOpened()
{
    // The capture stopped as the network camera opened; its device stays
    // open until it is released. The preview is the network camera's now.
    zembrica->stopCameraCapture();
    zembrica->videoLink->SetWindowID(0);
    localVideoLabel_->setPixmap(QPixmap(QStringLiteral(":/bg.bmp")));
    localVideoLabel_->setScaledContents(true);
}

void MainWindow::startNetworkCameraFromSettings()
{
    Config config;
    if (config.GetInt(QStringLiteral("onvifRun"), 0) == 0)
        return;
    const QString address = RtspSetting::addressToOpen(config, RtspSetting::storedAddress(config));
    zembrica->networkCamera().open(address.toLatin1());
}

void MainWindow::stopCameras()
{
    zembrica->networkCamera().exit();
    if (!isTestVideo)
        zembrica->CloseV4L2Device();
    // The label's native window goes with the window.
    zembrica->localPreviewWindowId = 0;
}

void MainWindow::OpenVideoSetting()
{
    auto *dialog = new videoSettingDialog(isTestVideo, localVideoLabel_, this);
    if (dialog->isRefused()) {
        // The dialog told the user why it does not open.
        dialog->deleteLater();
        return;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    videoSettingDialog_ = dialog;
    dialog->show();
}

void MainWindow::OpenOnvifSetting()
{
    ConvifDialog dialog;
    if (zembrica->isInput)
        dialog.setWindowModality(Qt::WindowModal);
    dialog.exec();
}

void MainWindow::connectCameraCommands()
{
    // The entries are made by the menu; they are connected here unless
    // something connected them already (an enabled entry).
    const struct {
        const char *text;
        void (MainWindow::*slot)();
    } commands[] = {{"视频设置", &MainWindow::OpenVideoSetting}, {"监控摄像机设置", &MainWindow::OpenOnvifSetting}};
    for (QAction *menuAction : menuBar()->actions()) {
        QMenu *menu = menuAction->menu();
        if (!menu || menu->title() != QStringLiteral("系统设置"))
            continue;
        for (QAction *action : menu->actions()) {
            for (const auto &command : commands) {
                if (action->text() == QString::fromUtf8(command.text) && !action->isEnabled()) {
                    action->setEnabled(true);
                    connect(action, &QAction::triggered, this, command.slot);
                }
            }
        }
    }
}
