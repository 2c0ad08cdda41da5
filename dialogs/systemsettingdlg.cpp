/*
 * Lets the user allow or forbid each of the four own streams and tells the room about it. A change
 * of a combo box runs its slot: forbidding asks first, and a refusal puts the box back without
 * running the slot again. Screen and document share only set a flag and announce it, the
 * microphone is toggled through the window's callback, and the camera is closed or reopened with
 * the settings read anew. Reload() brings the boxes in line with the meeting's flags, which
 * outlive the dialog's own view of them.
 */
#include "systemsettingdlg.h"

#include "ui_systemsettingdlg.h"

#include "config.h"
#include "meetingstate.h"
#include "yesnobox.h"

#include <QLabel>
#include <QPixmap>
#include <QSignalBlocker>

#include <array>

namespace {

// The values are also the combo box indexes, so they depend on "打开" being added before "禁止" in the
// constructor.
enum Switch { Allowed = 0, Forbidden = 1 };
// These numbers go out as the kind in SendHasVideo, so they must not be renumbered.
enum Kind { Camera = 0, Microphone = 1, ScreenShare = 2, DocumentShare = 3 };

// Moves the box without its change signal. Otherwise showing a state would run the slot and
// announce or switch a stream.
void setQuietly(QComboBox *combo, int index)
{
    const QSignalBlocker quiet(combo);
    combo->setCurrentIndex(index);
}

} // namespace

CameraRequest CameraRequest::fromConfig(const Config &config)
{
    CameraRequest request;
    // toInt() gives 0 for text that is not a number, so the struct's default of 20 does not
    // survive an unreadable setting.
    request.fps = config.text(ConfigKeys::fs).toInt();
    const QString quality = config.get(ConfigKeys::quality);
    // Every quality other than the two named ones, an empty one included, counts as medium, 4.
    request.level = quality == QStringLiteral("高质量") ? 3 : quality == QStringLiteral("低质量") ? 5 : 4;
    const QString size = config.get(ConfigKeys::fb);
    const QStringList offered = {QStringLiteral("352*288"), QStringLiteral("640*480"), QStringLiteral("720*576"),
                                 QStringLiteral("1280*720"), QStringLiteral("1920*1080")};
    // Nothing set: the default, the smallest; a size the settings never offer: the largest.
    const QString chosen = offered.contains(size) ? size : offered.last();
    // "640*480" is split at the star into width 640 and height 480.
    request.width = chosen.section(QLatin1Char('*'), 0, 0).toInt();
    request.height = chosen.section(QLatin1Char('*'), 1, 1).toInt();
    request.index = config.text(ConfigKeys::videoID).toInt();
    return request;
}

SystemSettingDlg::SystemSettingDlg(std::shared_ptr<OwnStreamSession> session, OwnStreamControls controls,
                                   QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::SystemSettingDlg>())
    , controls_(std::move(controls))
    , session_(std::move(session))
{
    ui->setupUi(this);
    setFixedSize(size());
    for (QComboBox *combo : {ui->systemCloseAudioComboBox, ui->systemCloseScreenComboBox,
                             ui->systemCloseVideoComboBox, ui->systemCloseFileComboBox}) {
        // Adding the first item moves the index from -1 to 0, which would run the "打开" slot while
        // the dialog is still being built.
        const QSignalBlocker quiet(combo);
        combo->addItem(QStringLiteral("打开"));
        combo->addItem(QStringLiteral("禁止"));
    }
    Reload();
}

SystemSettingDlg::~SystemSettingDlg() = default;

void SystemSettingDlg::Reload()
{
    MeetingState &meeting = session_->meeting();
    // The microphone's flag is derived from whether sound really goes out, because its slot does
    // not write the flag. The other three flags are kept by their own slots and only read here.
    meeting.stopSendingMicrophone = session_->sendsAudio() ? 0 : 1;
    setQuietly(ui->systemCloseAudioComboBox, meeting.stopSendingMicrophone ? Forbidden : Allowed);
    setQuietly(ui->systemCloseVideoComboBox, meeting.stopSendingCamera ? Forbidden : Allowed);
    setQuietly(ui->systemCloseScreenComboBox, meeting.stopSendingScreen ? Forbidden : Allowed);
    setQuietly(ui->systemCloseFileComboBox, meeting.stopSendingDocument ? Forbidden : Allowed);
}

void SystemSettingDlg::on_pushButton_clicked()
{
    close();
}

void SystemSettingDlg::on_pushButton_2_clicked()
{
    close();
}

// Returns true only for "是". The slot runs after the box has already changed, so a refusal has to
// move it back.
bool SystemSettingDlg::confirmForbid(QComboBox *combo, const QString &question)
{
    if (YesNoBox::ask(question, QStringLiteral("是"), QStringLiteral("否")))
        return true;
    setQuietly(combo, Allowed);
    return false;
}

void SystemSettingDlg::announceTwice(int kind, bool has)
{
    const Wire::NameField own = session_->ownName();
    const std::array<char, Wire::kNameSize> nobody{};
    session_->SendHasVideo(kind, has ? 1 : 0, own.data(), nobody.data());
    session_->SendHasVideo(kind, has ? 1 : 0, own.data(), own.data());
}

void SystemSettingDlg::on_systemCloseAudioComboBox_currentIndexChanged(int index)
{
    if (index == Forbidden) {
        if (!confirmForbid(ui->systemCloseAudioComboBox, QStringLiteral("麦克风会被禁止，是否禁止麦克风？")))
            return;
        // The callback only toggles, so it is called just when sound goes out; with a silent
        // microphone it would turn it on. The room is told in either case.
        if (session_->sendsAudio() && controls_.toggleMicrophone)
            controls_.toggleMicrophone();
        announceTwice(Microphone, false);
        return;
    }
    if (!session_->sendsAudio() && controls_.toggleMicrophone)
        controls_.toggleMicrophone();
    // Without a microphone there is nothing to offer.
    if (session_->meeting().isAudioOpen)
        announceTwice(Microphone, true);
}

void SystemSettingDlg::on_systemCloseScreenComboBox_currentIndexChanged(int index)
{
    switchShare(ui->systemCloseScreenComboBox, index, ScreenShare);
}

void SystemSettingDlg::on_systemCloseFileComboBox_currentIndexChanged(int index)
{
    switchShare(ui->systemCloseFileComboBox, index, DocumentShare);
}

void SystemSettingDlg::switchShare(QComboBox *combo, int index, int kind)
{
    const bool screen = kind == ScreenShare;
    // Chosen once as a reference, so the branches below write straight into the meeting's shared
    // flag.
    std::atomic<int> &flag = screen ? session_->meeting().stopSendingScreen : session_->meeting().stopSendingDocument;
    if (index == Forbidden) {
        const QString question = screen ? QStringLiteral("屏幕共享会被禁止，是否禁止屏幕共享？")
                                        : QStringLiteral("文档共享会被禁止，是否禁止文档共享？");
        if (!confirmForbid(combo, question)) {
            flag = 0;
            return;
        }
        flag = 1;
        session_->showNotice(screen ? QStringLiteral("提示：已经禁止屏幕共享权限 ")
                                     : QStringLiteral("提示：已经禁止文档共享权限 "));
        announceTwice(kind, false);
        return;
    }
    flag = 0;
    session_->showNotice(screen ? QStringLiteral("提示：已经打开屏幕共享权限 ")
                                 : QStringLiteral("提示：已经打开文档共享权限 "));
    announceTwice(kind, true);
}

void SystemSettingDlg::on_systemCloseVideoComboBox_currentIndexChanged(int index)
{
    if (index == Forbidden)
        forbidCamera();
    else
        allowCamera();
}

void SystemSettingDlg::forbidCamera()
{
    // On "否" nothing has been closed or announced yet, so clearing the flag is enough to leave the
    // camera as it was.
    if (!confirmForbid(ui->systemCloseVideoComboBox, QStringLiteral("摄像头会被禁止，是否禁止摄像头？"))) {
        session_->meeting().stopSendingCamera = 0;
        return;
    }
    session_->meeting().stopSendingCamera = 1;
    if (controls_.closeCamera)
        controls_.closeCamera();
    if (controls_.localPicture) {
        controls_.localPicture->setPixmap(QPixmap(QStringLiteral(":/bg.bmp")));
        controls_.localPicture->setScaledContents(true);
    }
    // Must be cleared here: ReOpenCamera() announces only a difference from this flag, and a
    // camera allowed again later would otherwise come back unannounced.
    session_->meeting().isVideoOpen = false;

    const Wire::NameField own = session_->ownName();
    const std::array<char, Wire::kNameSize> nobody{};
    session_->SendHasVideo(Camera, 0, own.data(), nobody.data());
    // The user list is redrawn only when the name was newly added; forbidding an already listed
    // camera changes nothing there.
    if (session_->AddHasNoVideo(own.data()))
        session_->userListChanged();
    session_->showNotice(QStringLiteral("提示：已经禁止摄像头权限 "));
    session_->DeleteVideoPlay(own.data());
    if (controls_.localPicture)
        controls_.localPicture->setUpdatesEnabled(true);
}

void SystemSettingDlg::allowCamera()
{
    session_->meeting().stopSendingCamera = 0;
    session_->showNotice(QStringLiteral("提示：已经打开摄像头权限"));
    // Has to come before the check below, since it sets isVideoOpen. If the camera does not open,
    // the user stays on the has-no-video list.
    ReOpenCamera();
    if (session_->meeting().isVideoOpen) {
        const Wire::NameField own = session_->ownName();
        session_->DeleteHasNoVideo(own.data());
        session_->userListChanged();
    }
}

void SystemSettingDlg::ReOpenCamera()
{
    const CameraRequest request = CameraRequest::fromConfig(Config());
    // An unset callback counts as a camera that did not open.
    const bool opened = controls_.openCamera && controls_.openCamera(request);
    // Only a change is announced. Reopening a working camera with new settings sends nothing;
    // going from closed to open, or from open to failed, does.
    if (opened != session_->meeting().isVideoOpen) {
        session_->meeting().isVideoOpen = opened;
        announceTwice(Camera, opened);
    }
    // While the camera captures it draws into the picture itself.
    if (controls_.localPicture)
        controls_.localPicture->setUpdatesEnabled(!opened);
}
