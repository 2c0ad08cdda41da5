#include "videosettingdialog.h"

#include "camerasettings.h"
#include "config.h"
#include "customevents.h"
#include "meetingstate.h"
#include "ui_videosettingdialog.h"
#include "videodevice.h"

#include <cstdio>

namespace {

const char kPermissionClosed[] =
    "提示：已经关闭了摄像头权限，请在菜单的[系统设置]=>[系统权限设置]进行摄像头权限设置";

void selectText(QComboBox *box, const QString &text)
{
    const int index = box->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

videoSettingDialog::videoSettingDialog(std::shared_ptr<CameraSettingSession> session, int testVideoMode,
                                       QWidget *localVideoLabel, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_videoSettingDialog>())
    , testVideoMode_(testVideoMode)
    , localVideoLabel_(localVideoLabel)
    , session_(std::move(session))
{
    ui->setupUi(this);
    setFixedSize(size());
    if (testVideoMode_)
        return;
    if (session_->meeting().stopSendingCamera) {
        session_->showNotice(QString::fromUtf8(kPermissionClosed));
        refused_ = true;
        close();
        return;
    }
    fillLists();
}

videoSettingDialog::~videoSettingDialog() = default;

void videoSettingDialog::fillLists()
{
    ui->isMirrorVideoCheckBox->setChecked(session_->isMirrorVideo());
    ui->MJPEG_checkBox->setChecked(session_->isMjpeg());

    const int cameras = VideoDevice::LPF_GetDeviceCount();
    std::printf("camer count=%d\n", cameras);
    for (int i = 0; i < cameras; ++i) {
        // Two cameras of one name are listed once.
        const QString name = QString::fromLatin1(VideoDevice::LPF_GetCameraName(i));
        if (ui->videoID_cb->findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive) < 0)
            ui->videoID_cb->addItem(name);
    }

    ui->bps_cb->addItem(QStringLiteral("无限制"));
    for (int step = 1; step <= 9; ++step)
        ui->bps_cb->addItem(QString::number(step * 200) + QStringLiteral("Kb/s"));
    ui->fs_cb->addItems({QStringLiteral("3"), QStringLiteral("8"), QStringLiteral("10"), QStringLiteral("15"),
                         QStringLiteral("20"), QStringLiteral("25")});
    ui->qualtiy_cb->addItems({QStringLiteral("低质量"), QStringLiteral("中质量"), QStringLiteral("高质量")});
    ui->fb_cb->addItems(CameraSettings::offeredSizes());

    Config config;
    const int bandwidthStep = config.get(ConfigKeys::limit_bps);
    // A stored step the list does not offer shows (and stores) "无限制".
    ui->bps_cb->setCurrentIndex(bandwidthStep >= 0 && bandwidthStep < ui->bps_cb->count() ? bandwidthStep : 0);
    selectText(ui->fs_cb, config.text(ConfigKeys::fs));
    selectText(ui->qualtiy_cb, config.get(ConfigKeys::quality));
    selectText(ui->fb_cb, config.get(ConfigKeys::fb));

    // Never chosen: the list's first camera stays selected.
    constexpr int kNeverChosen = -1;
    const int id = config.get(ConfigKeys::videoID, kNeverChosen);
    if (id == kNeverChosen)
        return;
    if (id < cameras) {
        selectText(ui->videoID_cb, QString::fromLatin1(VideoDevice::LPF_GetCameraName(id)));
    } else {
        // A camera that is gone: the first one, at once also in the settings.
        ui->videoID_cb->setCurrentIndex(0);
        config.set(ConfigKeys::videoID, 0);
    }
}

void videoSettingDialog::on_OK_pb_clicked()
{
    if (testVideoMode_)
        return;
    if (session_->meeting().stopSendingCamera) {
        session_->showNotice(QString::fromUtf8(kPermissionClosed));
        close();
        return;
    }
    Config config;
    const int bandwidthStep = ui->bps_cb->currentIndex();
    config.setText(ConfigKeys::limit_bps, QString::number(bandwidthStep));
    session_->setCameraBitrateLimitKbps(200 * bandwidthStep);
    if (ui->videoID_cb->count() == 0) {
        close();
        return;
    }

    const QString frameRateText = ui->fs_cb->currentText();
    const QString qualityText = ui->qualtiy_cb->currentText();
    const QString sizeText = ui->fb_cb->currentText();
    config.setText(ConfigKeys::fs, frameRateText);
    config.set(ConfigKeys::quality, qualityText);
    const bool mirror = ui->isMirrorVideoCheckBox->isChecked();
    // The outgoing filter graph is built anew, mirrored or not, at the next frame.
    session_->setMirrorVideo(mirror);
    config.setText(ConfigKeys::isMirrorVideo, mirror ? QStringLiteral("1") : QStringLiteral("0"));
    const bool mjpeg = ui->MJPEG_checkBox->isChecked();
    session_->setMjpeg(mjpeg);
    config.setText(ConfigKeys::isMJPEGVideo, mjpeg ? QStringLiteral("1") : QStringLiteral("0"));
    // The names were listed from the cameras' bytes as Latin-1: the same bytes again.
    const int cameraIndex = VideoDevice::GetCameraIndex(ui->videoID_cb->currentText().toLatin1());
    config.setText(ConfigKeys::videoID, QString::number(cameraIndex));

    const int frameRate = frameRateText.isEmpty() ? 20 : frameRateText.toInt();
    const int quality = CameraSettings::qualityLevel(qualityText, 4);
    const QSize size = CameraSettings::pictureSize(sizeText);
    config.set(ConfigKeys::fb, sizeText);
    // Written before the camera writes back the size it really settles on.
    config.sync();

    const int answer = session_->openCamera(cameraIndex, size.width(), size.height(), frameRate, quality);
    // -1: the network camera stands in for the camera; it comes back with
    // these settings when the network camera closes.
    if (answer >= 0)
        announceCamera(answer == 1);
    close();
}

void videoSettingDialog::announceCamera(bool running)
{
    const auto labelUpdates = [this](bool enabled) {
        if (localVideoLabel_)
            localVideoLabel_->setUpdatesEnabled(enabled);
    };
    if (running == session_->meeting().isVideoOpen) {
        labelUpdates(!running);
        return;
    }
    session_->meeting().isVideoOpen = running;
    session_->announceOwnStream(Wire::KindVideo);
    labelUpdates(!running);
}

void videoSettingDialog::on_cancel_pb_clicked()
{
    close();
}

void videoSettingDialog::on_bps_cb_currentIndexChanged(int)
{
    // A new cap counts only on "确定".
}
