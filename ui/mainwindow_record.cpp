// The window's side of the local recordings (LocalRecording) and the live
// captions (LiveCaptions): what they ask of the session and the window, and
// the Parts' commands, which they carry out.
#include "mainwindow.h"

#include "ffmpeglink.h"
#include "livecaptions.h"
#include "localrecording.h"
#include "zembrica.h"

#include <QStatusBar>

LocalRecording::Hooks MainWindow::recordingHooks()
{
    LocalRecording::Hooks hooks;
    hooks.isNetworkCameraOpen = [this] { return cameras_.isNetworkCameraOpen && cameras_.isNetworkCameraOpen(); };
    hooks.roomName = [&session = session_] { return session.roomName(); };
    hooks.inform = [this](const QString &text) { showInformation(text); };
    hooks.barTop = [this] { return statusBar()->mapToGlobal(QPoint(0, 0)).y(); };
    return hooks;
}

LiveCaptions::Hooks MainWindow::captionHooks()
{
    LiveCaptions::Hooks hooks;
    hooks.notice = [&session = session_](const QString &notice) { session.ShowMessage(notice); };
    hooks.feedClient = [&session = session_](SpeechRecognizerWrapper *client) { session.audioRoom().setCaptionClient(client); };
    return hooks;
}

void MainWindow::OpenRecordScreen()
{
    recording_->switchScreenRecording();
}

void MainWindow::OpenRecordVideo()
{
    recording_->switchCameraRecording();
}

void MainWindow::OpenRecordBar()
{
    recording_->showBar();
}

bool MainWindow::checkASRModelFile()
{
    return LiveCaptions::hasModelFile();
}

void MainWindow::OpenASR()
{
    captions_->followEntry();
}

void MainWindow::onRecognitionResult(const QString &text)
{
    captions_->showSentence(text);
}
