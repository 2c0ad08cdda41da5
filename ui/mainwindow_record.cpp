// The meeting window's local recordings (the whole screen and the local
// camera, each with the room's sound), their questions and refusals, the
// recording bar, and the live speech captions whose sentences become notices.
#include "mainwindow.h"

#include "SpeechRecognizerWrapper.h"
#include "apppaths.h"
#include "ffmpeglink.h"
#include "recordbardialog.h"
#include "zembrica.h"

#include <QAction>
#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>

namespace {

bool askRecordingQuestion(const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::NoButton);
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.exec();
    return box.clickedButton() == yes;
}

QString chooseRecordFile(const QString &suggested)
{
    return QFileDialog::getSaveFileName(nullptr, QStringLiteral("保存录像"), suggested,
                                        QStringLiteral("WMV Files(*.wmv *.WMV)"));
}

} // namespace

// ---------------------------------------------------------------------------
// Recording

void MainWindow::setRecordFileChooser(std::function<QString(const QString &)> chooser)
{
    recordFileChooser_ = std::move(chooser);
}

bool MainWindow::refuseRecordingWithoutPermission()
{
    if (session_.roomState().recordingPermission)
        return false;
    showInformation(QStringLiteral("会议室设置不能进行录像"));
    return true;
}

void MainWindow::showRecordActions(QAction *start, QAction *stop, bool recording)
{
    start->setVisible(!recording);
    stop->setVisible(recording);
}

void MainWindow::OpenRecordScreen()
{
    // Stopping comes first: a recording that runs can always be stopped,
    // whatever has been withdrawn since it started.
    if (session_.mediaChannels().screenLink().recordScreen) {
        askToStopRecording(true);
        return;
    }
    if (refuseRecordingWithoutPermission())
        return;
    askToStartRecording(true);
}

void MainWindow::OpenRecordVideo()
{
    if (session_.mediaChannels().videoLink().recordVideo) {
        askToStopRecording(false);
        return;
    }
    if (refuseRecordingWithoutPermission())
        return;
    if (cameras_.isNetworkCameraOpen && cameras_.isNetworkCameraOpen()) {
        showInformation(QStringLiteral("监控摄像机不能进行本地视频录制，请在监控摄像机里面进行录制或者选择全屏录制音视频"));
        return;
    }
    if (!session_.meeting.isVideoOpen) {
        auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("提示"),
                                    QStringLiteral("没有本地摄像头，无法录制本地音视频"), QMessageBox::Ok);
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        return;
    }
    askToStartRecording(false);
}

void MainWindow::askToStopRecording(bool screen)
{
    const bool confirmed =
        screen ? askRecordingQuestion(QStringLiteral("停止全屏录制（包含音频）"), QStringLiteral("是否停止全屏录制（包括音频）"))
               : askRecordingQuestion(QStringLiteral("停止本地视频录制（包含音频）"),
                                      QStringLiteral("是否停止本地视频录制（包括音频）"));
    if (!confirmed)
        return;
    showRecordActions(screen ? startScreenRecordAction_ : startVideoRecordAction_,
                      screen ? stopScreenRecordAction_ : stopVideoRecordAction_, false);
    // The stream's gate goes back to what it was before the recording.
    session_.mediaChannels().recordingLink(screen).CloseRecord();
    if (recordBar_)
        recordBar_->closeRecordBar();
}

void MainWindow::askToStartRecording(bool screen)
{
    const bool confirmed =
        screen ? askRecordingQuestion(QStringLiteral("全屏录制（包含音频）"), QStringLiteral("是否进行全屏录制（包括音频）"))
               : askRecordingQuestion(QStringLiteral("本地视频（包含音频）"), QStringLiteral("是否进行本地视频录制（包括音频）"));
    if (!confirmed)
        return;
    showRecordActions(screen ? startScreenRecordAction_ : startVideoRecordAction_,
                      screen ? stopScreenRecordAction_ : stopVideoRecordAction_, true);
    startRecording(session_.mediaChannels().recordingLink(screen), screen);
}

void MainWindow::startRecording(CFFmpgLink &channel, bool screen)
{
    // No recording ran: the bar's clock starts with this one.
    const bool firstRunning = !session_.mediaChannels().screenLink().recordScreen && !session_.mediaChannels().videoLink().recordVideo;
    const auto chooser = recordFileChooser_ ? recordFileChooser_ : chooseRecordFile;
    QString message;
    const bool started = screen ? channel.RecordLocalScreen(session_.roomName(), chooser, &message)
                                : channel.RecordLocalVideo(session_.roomName(), chooser, &message);
    if (!started) {
        showRecordActions(screen ? startScreenRecordAction_ : startVideoRecordAction_,
                          screen ? stopScreenRecordAction_ : stopVideoRecordAction_, false);
        // A cancelled file dialog says nothing; a file that could not be
        // written says why.
        if (!message.isEmpty())
            showInformation(message);
        return;
    }
    OpenRecordBar();
    if (firstRunning)
        recordBar_->restartClock();
}

void MainWindow::OpenRecordBar()
{
    if (!recordBar_) {
        RecordBarDialog::Recordings recordings;
        recordings.isRecordingVideo = [&session = session_] { return session.mediaChannels().videoLink().recordVideo.load(); };
        recordings.isRecordingScreen = [&session = session_] { return session.mediaChannels().screenLink().recordScreen.load(); };
        recordings.stopVideo = [this] { OpenRecordVideo(); };
        recordings.stopScreen = [this] { OpenRecordScreen(); };
        recordBar_ = new RecordBarDialog(std::move(recordings));
        recordBar_->setWindowIcon(QIcon(QStringLiteral("://Zembrica.ico")));
    }
    // At the desktop's right edge, level with the top of the status bar.
    const int desktopWidth = QGuiApplication::primaryScreen()->virtualGeometry().width();
    recordBar_->move(desktopWidth - recordBar_->width(), statusBar()->mapToGlobal(QPoint(0, 0)).y());
    recordBar_->show();
}

RecordBarDialog *MainWindow::recordBar() const
{
    return recordBar_;
}

// ---------------------------------------------------------------------------
// Captions

bool MainWindow::checkASRModelFile()
{
    const QString path = AppPaths::applicationFolder() + QStringLiteral("/") + QStringLiteral("ASRModel/model.md");
    const bool found = QFileInfo(path).isFile();
    qDebug().noquote() << (found ? QStringLiteral("找到 ASR 模型文件:") : QStringLiteral("未找到 ASR 模型文件:")) << path;
    return found;
}

void MainWindow::OpenASR()
{
    captionsOn_ = captionAction_ && captionAction_->isChecked();
    if (captionsOn_) {
        if (captionClient_) {
            captionClient_->setPaused(false);
            session_.ShowMessage(QStringLiteral("【实时语音识别文字】: 开始语音转文字"));
        } else {
            setupSpeechRecognizer();
            qDebug() << "开启实时语音转文字";
        }
        return;
    }
    if (!captionClient_)
        return;
    session_.ShowMessage(QStringLiteral("【实时语音识别文字】: 关闭实时语音转文字"));
    captionClient_->setPaused(true);
    qDebug() << "关闭实时语音转文字";
}

void MainWindow::setupSpeechRecognizer()
{
    captionClient_ = new SpeechRecognizerWrapper(this);
    // Its loading notices come from its loading thread; the session's
    // notice road takes them to the notice area and the history.
    captionClient_->setNoticeSink([&session = session_](const QString &notice) { session.ShowMessage(notice); });
    connect(captionClient_, &SpeechRecognizerWrapper::recognitionResultReady, this, &MainWindow::onRecognitionResult,
            Qt::QueuedConnection);
    const bool loaded = captionClient_->Initialize(QStringLiteral("./libtarvelin.so"));
    session_.ShowMessage(loaded ? QStringLiteral("【实时语音识别文字】: 语音引擎加载成功")
                                 : QStringLiteral("语音识别引擎加载失败"));
    // Does nothing when the library was not loaded.
    captionClient_->StartProcessingThread(nullptr, nullptr);
    // From now on the mixing thread hands it the room's sound.
    session_.audioRoom().setCaptionClient(captionClient_);
}

void MainWindow::onRecognitionResult(const QString &text)
{
    qDebug() << "识别结果:" << text;
    session_.ShowMessage(QStringLiteral("【实时语音识别文字】: ") + text);
}

void MainWindow::releaseCaptions()
{
    if (!captionClient_)
        return;
    // The mixing thread lets go of it first; then its threads end.
    session_.audioRoom().setCaptionClient(nullptr);
    delete captionClient_;
    captionClient_ = nullptr;
}
