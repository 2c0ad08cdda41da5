#include "videosettingdialog.h"

#include "camerasettings.h"
#include "config.h"
#include "customevents.h"
#include "ffmpeglink.h"
#include "ui_videosettingdialog.h"
#include "videodevice.h"
#include "zembrica.h"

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

QString settingText(const Config &config, const char *key, const char *whenEmpty)
{
    return config.GetString(QString::fromLatin1(key), QString::fromUtf8(whenEmpty));
}

} // namespace

videoSettingDialog::videoSettingDialog(int testVideoMode, QWidget *localVideoLabel, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui_videoSettingDialog>())
    , testVideoMode_(testVideoMode)
    , localVideoLabel_(localVideoLabel)
{
    ui->setupUi(this);
    setFixedSize(size());
    if (testVideoMode_)
        return;
    if (zembrica->meeting.stopSendingCamera) {
        zembrica->ShowMessage(QString::fromUtf8(kPermissionClosed));
        refused_ = true;
        close();
        return;
    }
    fillLists();
}

videoSettingDialog::~videoSettingDialog() = default;

void videoSettingDialog::fillLists()
{
    ui->isMirrorVideoCheckBox->setChecked(zembrica->mediaChannels().videoLink().isMirrorVideo != 0);
    ui->MJPEG_checkBox->setChecked(zembrica->streamSettings().mjpegSetting != 0);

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
    const int bandwidthStep = config.GetInt(QStringLiteral("limit_bps"), 0);
    // A stored step the list does not offer shows (and stores) "无限制".
    ui->bps_cb->setCurrentIndex(bandwidthStep >= 0 && bandwidthStep < ui->bps_cb->count() ? bandwidthStep : 0);
    selectText(ui->fs_cb, settingText(config, "fs", "20"));
    selectText(ui->qualtiy_cb, settingText(config, "quality", "中质量"));
    selectText(ui->fb_cb, settingText(config, "fb", "352*288"));

    const QString storedCamera = config.Get(QStringLiteral("videoID")).toString();
    if (storedCamera.isEmpty())
        return;
    const int id = storedCamera.toInt();
    if (id < cameras) {
        selectText(ui->videoID_cb, QString::fromLatin1(VideoDevice::LPF_GetCameraName(id)));
    } else {
        // A camera that is gone: the first one, at once also in the settings.
        ui->videoID_cb->setCurrentIndex(0);
        config.Set(QStringLiteral("videoID"), 0);
    }
}

void videoSettingDialog::on_OK_pb_clicked()
{
    if (testVideoMode_)
        return;
    if (zembrica->meeting.stopSendingCamera) {
        zembrica->ShowMessage(QString::fromUtf8(kPermissionClosed));
        close();
        return;
    }
    Config config;
    const int bandwidthStep = ui->bps_cb->currentIndex();
    config.Set(QStringLiteral("limit_bps"), QString::number(bandwidthStep));
    zembrica->streamSettings().cameraBitrateLimitKbps = 200 * bandwidthStep;
    if (ui->videoID_cb->count() == 0) {
        close();
        return;
    }

    const QString frameRateText = ui->fs_cb->currentText();
    const QString qualityText = ui->qualtiy_cb->currentText();
    const QString sizeText = ui->fb_cb->currentText();
    config.Set(QStringLiteral("fs"), frameRateText);
    config.Set(QStringLiteral("quality"), qualityText);
    const bool mirror = ui->isMirrorVideoCheckBox->isChecked();
    // The outgoing filter graph is built anew, mirrored or not, at the next frame.
    zembrica->mediaChannels().videoLink().isMirrorVideo = mirror ? 1 : 0;
    config.Set(QStringLiteral("isMirrorVideo"), mirror ? QStringLiteral("1") : QStringLiteral("0"));
    const bool mjpeg = ui->MJPEG_checkBox->isChecked();
    zembrica->streamSettings().mjpegSetting = mjpeg ? 1 : 0;
    config.Set(QStringLiteral("isMJPEGVideo"), mjpeg ? QStringLiteral("1") : QStringLiteral("0"));
    // The names were listed from the cameras' bytes as Latin-1: the same bytes again.
    const int cameraIndex = VideoDevice::GetCameraIndex(ui->videoID_cb->currentText().toLatin1());
    config.Set(QStringLiteral("videoID"), QString::number(cameraIndex));

    const int frameRate = frameRateText.isEmpty() ? 20 : frameRateText.toInt();
    const int quality = CameraSettings::qualityLevel(qualityText, 4);
    const QSize size = CameraSettings::pictureSize(sizeText);
    config.Set(QStringLiteral("fb"), sizeText);
    // Written before the camera writes back the size it really settles on.
    config.sync();

    const int answer = zembrica->cameras().openCamera(cameraIndex, size.width(), size.height(), frameRate, quality);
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
    if (running == zembrica->meeting.isVideoOpen) {
        labelUpdates(!running);
        return;
    }
    zembrica->meeting.isVideoOpen = running;
    zembrica->announceOwnStream(Wire::KindVideo);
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
