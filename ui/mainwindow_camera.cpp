// The meeting window's cameras: the local camera started with the window,
// the network camera started from the settings and taking the local
// camera's place (event 1114), both stopped on closing, and the making of
// the video settings dialog for its opener.
#include "mainwindow.h"

#include "config.h"
#include "ffmpeglink.h"
#include "rtspsetting.h"
#include "videosettingdialog.h"
#include "zembrica.h"

#include <QLabel>

void MainWindow::startCamera()
{
    // What the rest of the window asks of the cameras; closing the meeting
    // closes them before the connection.
    CameraHooks hooks;
    hooks.isNetworkCameraOpen = [&session = session_] { return session.cameras().networkCameraOpen(); };
    hooks.closeNetworkCamera = [&session = session_] { session.cameras().networkCamera().exit(); };
    hooks.closeCamera = [&session = session_] { session.CloseV4L2Device(); };
    setCameraHooks(std::move(hooks));
    const auto previewWindow = static_cast<std::uint64_t>(localVideoLabel_->winId());
    session_.cameras().setLocalPreviewWindowId(previewWindow);
    if (isTestVideo) {
        session_.meeting().isVideoOpen = true;
        startTestVideoThread();
    } else {
        session_.mediaChannels().videoLink().SetWindowID(previewWindow);
        session_.meeting().isVideoOpen =
            session_.cameras().openCamera(cameraIndex_, cameraWidth_, cameraHeight_, cameraFrameRate_, cameraQuality_) == 1;
    }
    session_.announceOwnStream(Wire::KindVideo);
}

void MainWindow::onNetworkCameraOpened()
{
    // The capture stopped as the network camera opened; its device stays
    // open until it is released. The preview is the network camera's now.
    session_.cameras().stopCameraCapture();
    session_.mediaChannels().videoLink().SetWindowID(0);
    localVideoLabel_->setPixmap(QPixmap(QStringLiteral(":/bg.bmp")));
    localVideoLabel_->setScaledContents(true);    // The room may select it now, whether or not a local camera ran.
    session_.announceOwnStream(Wire::KindVideo);
}

void MainWindow::onNetworkCameraEnded()
{
    // The local camera may be back in its place, or nothing is.
    session_.announceOwnStream(Wire::KindVideo);
}

void MainWindow::startNetworkCameraFromSettings()
{
    Config config;
    if (config.get(ConfigKeys::onvifRun) == 0)
        return;
    const QString address = RtspSetting::addressToOpen(config, RtspSetting::storedAddress(config));
    session_.cameras().networkCamera().open(address.toLatin1());
}

void MainWindow::stopCameras()
{
    closeCameras();
    // The label's native window goes with the window.
    session_.cameras().setLocalPreviewWindowId(0);
}

QDialog *MainWindow::makeVideoSettingDialog(QWidget *parent)
{
    auto *dialog = new videoSettingDialog(CameraSettingSession::of(session_), isTestVideo, localVideoLabel_, parent);
    if (!dialog->isRefused())
        return dialog;
    // The dialog told the user why it does not open.
    delete dialog;
    return nullptr;
}

bool MainWindow::reopenLocalCamera(int index, int width, int height, int fps, int quality)
{
    // The test-video sender runs whatever the switch says.
    if (isTestVideo)
        return true;
    // The network camera keeps the preview and brings the camera back with
    // the stored settings when it closes.
    if (session_.cameras().networkCameraOpen())
        return true;
    session_.mediaChannels().videoLink().SetWindowID(static_cast<std::uint64_t>(localVideoLabel_->winId()));
    return session_.cameras().openCamera(index, width, height, fps, quality) == 1;
}
