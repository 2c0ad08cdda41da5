// The meeting window's local recordings (see the header).
#include "localrecording.h"

#include "ffmpeglink.h"
#include "mediachannels.h"
#include "meetingstate.h"
#include "roomstate.h"
#include "recordbardialog.h"

#include <QAction>
#include <QFileDialog>
#include <QGuiApplication>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>

namespace {

// Runs a modal box and answers true only for the "是" button. The box starts with NoButton so that
// it holds just the two added ones, and comparing clickedButton() with the kept pointer makes
// Escape or closing the box count as no.
bool askRecordingQuestion(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton);
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

// The default chooser: an empty string comes back when the dialog is cancelled.
QString chooseRecordFile(const QString &suggested)
{
    return QFileDialog::getSaveFileName(nullptr, QStringLiteral("保存录像"), suggested,
                                        QStringLiteral("WMV Files(*.wmv *.WMV)"));
}

} // namespace

LocalRecording::LocalRecording(MediaChannels &channels, const RoomState &room, const MeetingState &meeting, Hooks hooks)
    : channels_(channels), room_(room), meeting_(meeting), hooks_(std::move(hooks))
{
}

LocalRecording::~LocalRecording()
{
    release();
}

void LocalRecording::addMenuEntries(QMenu &screenMenu, QMenu &cameraMenu)
{
    // Each submenu offers either the start or the stop, by the channel's state.
    startScreen_ = screenMenu.addAction(QStringLiteral("开始录制"));
    stopScreen_ = screenMenu.addAction(QStringLiteral("停止录制"));
    startCamera_ = cameraMenu.addAction(QStringLiteral("开始录制"));
    stopCamera_ = cameraMenu.addAction(QStringLiteral("停止录制"));
    // Both entries of a submenu run the same switch; the channel's flag, not the entry clicked,
    // decides between start and stop.
    for (QAction *entry : {startScreen_, stopScreen_})
        QObject::connect(entry, &QAction::triggered, &screenMenu, [this] { switchScreenRecording(); });
    for (QAction *entry : {startCamera_, stopCamera_})
        QObject::connect(entry, &QAction::triggered, &cameraMenu, [this] { switchCameraRecording(); });
    // The first look follows the channels' flags, so a recording that already runs offers its
    // stop.
    showEntries(true, channels_.screenLink().recordScreen);
    showEntries(false, channels_.videoLink().recordVideo);
}

bool LocalRecording::refuseWithoutPermission()
{
    if (room_.recordingPermission)
        return false;
    hooks_.inform(QStringLiteral("会议室设置不能进行录像"));
    return true;
}

void LocalRecording::showEntries(bool screen, bool recording)
{
    QAction *start = screen ? startScreen_ : startCamera_;
    QAction *stop = screen ? stopScreen_ : stopCamera_;
    // Before addMenuEntries() has run there are no entries, and a recording can start or stop
    // without them.
    if (!start || !stop)
        return;
    start->setVisible(!recording);
    stop->setVisible(recording);
}

void LocalRecording::switchScreenRecording()
{
    // Stopping comes first: a recording that runs can always be stopped,
    // whatever has been withdrawn since it started.
    if (channels_.screenLink().recordScreen) {
        askToStop(true);
        return;
    }
    if (refuseWithoutPermission())
        return;
    askToStart(true);
}

void LocalRecording::switchCameraRecording()
{
    // Same order as for the screen: stop first, then the refusals. Only the first that applies is
    // shown: permission, network camera, no local camera.
    if (channels_.videoLink().recordVideo) {
        askToStop(false);
        return;
    }
    if (refuseWithoutPermission())
        return;
    if (hooks_.isNetworkCameraOpen()) {
        hooks_.inform(QStringLiteral("监控摄像机不能进行本地视频录制，请在监控摄像机里面进行录制或者选择全屏录制音视频"));
        return;
    }
    if (!meeting_.isVideoOpen) {
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"),
                                    QStringLiteral("没有本地摄像头，无法录制本地音视频"), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        return;
    }
    askToStart(false);
}

void LocalRecording::askToStop(bool screen)
{
    const bool confirmed =
        screen ? askRecordingQuestion(QStringLiteral("停止全屏录制（包含音频）"), QStringLiteral("是否停止全屏录制（包括音频）"))
               : askRecordingQuestion(QStringLiteral("停止本地视频录制（包含音频）"),
                                      QStringLiteral("是否停止本地视频录制（包括音频）"));
    if (!confirmed)
        return;
    // Only this channel's entries flip; the other recording, if one runs, keeps its own.
    showEntries(screen, false);
    // The stream's gate goes back to what it was before the recording.
    channels_.recordingLink(screen).CloseRecord();
    if (bar_)
        bar_->closeRecordBar();
}

void LocalRecording::askToStart(bool screen)
{
    const bool confirmed =
        screen ? askRecordingQuestion(QStringLiteral("全屏录制（包含音频）"), QStringLiteral("是否进行全屏录制（包括音频）"))
               : askRecordingQuestion(QStringLiteral("本地视频（包含音频）"), QStringLiteral("是否进行本地视频录制（包括音频）"));
    if (!confirmed)
        return;
    // The entries flip before the file is chosen; start() turns them back when the recording does
    // not begin.
    showEntries(screen, true);
    start(channels_.recordingLink(screen), screen);
}

void LocalRecording::start(CFFmpgLink &channel, bool screen)
{
    // No recording ran: the bar's clock starts with this one.
    const bool firstRunning = !channels_.screenLink().recordScreen && !channels_.videoLink().recordVideo;
    // A chooser set through setFileChooser() is handed to the channel in place of the save dialog.
    const auto chooser = fileChooser_ ? fileChooser_ : chooseRecordFile;
    QString message;
    const bool started = screen ? channel.RecordLocalScreen(hooks_.roomName(), chooser, &message)
                                : channel.RecordLocalVideo(hooks_.roomName(), chooser, &message);
    if (!started) {
        showEntries(screen, false);
        // A cancelled file dialog says nothing; a file that could not be
        // written says why.
        if (!message.isEmpty())
            hooks_.inform(message);
        return;
    }
    showBar();
    // With the camera already recording, starting the screen leaves the clock running.
    // firstRunning was read before the channel was asked to start, because afterwards the flags
    // may include this recording.
    if (firstRunning)
        bar_->restartClock();
}

void LocalRecording::showBar()
{
    // Made once and kept. The QPointer turns null when the bar is deleted, and the next showing
    // then makes a new one.
    if (!bar_) {
        RecordBarDialog::Recordings recordings;
        recordings.isRecordingVideo = [this] { return channels_.videoLink().recordVideo.load(); };
        recordings.isRecordingScreen = [this] { return channels_.screenLink().recordScreen.load(); };
        // The bar stops through the menu's switch, so the same question is asked. With no
        // recording running, the same call would offer a start instead.
        recordings.stopVideo = [this] { switchCameraRecording(); };
        recordings.stopScreen = [this] { switchScreenRecording(); };
        bar_ = new RecordBarDialog(std::move(recordings));
        bar_->setWindowIcon(QIcon(QStringLiteral("://Zembrica.ico")));
    }
    // At the desktop's right edge, level with the top of the status bar.
    const int desktopWidth = QGuiApplication::primaryScreen()->virtualGeometry().width();
    // Two 1920-pixel screens side by side and a 300-pixel bar: 3840 - 300 puts its left edge at
    // 3540.
    bar_->move(desktopWidth - bar_->width(), hooks_.barTop());
    bar_->show();
}

void LocalRecording::closeBar()
{
    if (bar_)
        bar_->ExitRecordBar();
}

void LocalRecording::release()
{
    // The QPointer is null after this, so a second call, as from the destructor, deletes nothing.
    delete bar_.data();
}

RecordBarDialog *LocalRecording::bar() const
{
    return bar_;
}
