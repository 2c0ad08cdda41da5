// The meeting window's movie and speak-request commands: the chairman's
// movie player, the received movie and the questions around it, the
// request to speak and giving the floor back. The player and the
// speak-request dialog open through the window's dialog openers
// (mainwindow_dialogs.cpp); the received movie comes with the room's events.
#include "mainwindow.h"

#include "gbktext.h"
#include "moviedialog.h"
#include "playmoviedialog.h"
#include "receivemoviedata.h"
#include "videowall.h"
#include "zembrica.h"
#include "customevents.h"
#include "wire.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {
constexpr int kAskMovieAgainMs = 5000;
} // namespace

MovieDialog *MainWindow::movieDialog() const
{
    return movieDialog_;
}

CPlayMovieDialog *MainWindow::playMovieDialog() const
{
    return playMovieDialog_;
}

// ---------------------------------------------------------------------------
// The chairman's player

void MainWindow::OpenMovie()
{
    // One player at a time: while it exists the command does nothing.
    if (session_.roomState().chairman && movieDialog_)
        return;
    openDialog(Opener::MoviePlayer);
}

MovieDialog *MainWindow::makeMovieDialog(QWidget *parent)
{
    movieDialog_ = new MovieDialog(*session_.movieSink(), parent);
    movieDialog_->setFullScreenHost(movieFullScreenToggle(), movieFullScreenShown());
    session_.meeting().hasMoviePlayer = true;
    connect(movieDialog_, &MovieDialog::closed, this, [this] {
        movieDialog_ = nullptr;
        session_.meeting().hasMoviePlayer = false;
    });
    return movieDialog_;
}

std::function<void(QWidget *)> MainWindow::movieFullScreenToggle()
{
    // A dialog outliving the window (deleted later at exit) finds no host.
    QPointer<MainWindow> window(this);
    return [window](QWidget *picture) {
        if (window)
            window->videoWall().toggleMovieFullScreen(picture);
    };
}

std::function<bool()> MainWindow::movieFullScreenShown()
{
    QPointer<MainWindow> window(this);
    return [window] { return window && window->videoWall().isMovieFullScreen(); };
}

void MainWindow::SendReturnMovieSetting(const char *gbkName)
{
    // A member accepted while the player was being closed: no answer.
    if (!movieDialog_ || !gbkName)
        return;
    session_.sendMovieSettings(gbkName, movieDialog_->decoder()->settingsBlock());
}

// ---------------------------------------------------------------------------
// The received movie

void MainWindow::SendReturnAskMovie(bool answer, const QByteArray &gbkName)
{
    // From now on this chairman's stream is taken (settings and packets).
    session_.movie().receiver().acceptFrom(gbkName);
    session_.sendShortRequest(Wire::MovieAnswer, answer ? 1 : 0, gbkName);
}

void MainWindow::SendCloseMovie(const QByteArray &gbkName)
{
    session_.movie().receiver().acceptNothing();
    session_.sendShortRequest(Wire::MovieClose, 0, gbkName);
}

void MainWindow::ASKMovie()
{
    session_.postToMainWindow(ZEvent::MovieRequest, ZEvent::Person{session_.movieRequester()});
}

void MainWindow::askMovieConsent(const QByteArray &gbkRequester)
{
    if (!splashFinished_) {
        QTimer::singleShot(kAskMovieAgainMs, this, &MainWindow::ASKMovie);
        return;
    }
    if (playMovieDialog_) {
        SendReturnAskMovie(true, gbkRequester);
        return;
    }
    // Each offer has its own question; the GUI thread does not wait for it.
    auto *box = new QMessageBox(QMessageBox::Question, QStringLiteral("流媒体播放"),
                                QStringLiteral("是否同意 ") + GbkText::toUnicode(gbkRequester)
                                    + QStringLiteral(" 的流媒体播放"),
                                QMessageBox::NoButton, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton *yes = box->addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box->addButton(QStringLiteral("否"), QMessageBox::NoRole);
    connect(box, &QMessageBox::finished, this, [this, box, yes, gbkRequester] {
        if (box->clickedButton() == yes)
            SendReturnAskMovie(true, gbkRequester);
    });
    box->open();
}

void MainWindow::createPlayMovieDialog()
{
    playMovieDialog_ = new CPlayMovieDialog(this);
    playMovieDialog_->fullScreenToggle = movieFullScreenToggle();
    playMovieDialog_->isFullScreenShown = movieFullScreenShown();
    playMovieDialog_->setWindowFlags(playMovieDialog_->windowFlags() & ~Qt::WindowMaximizeButtonHint);
    connect(playMovieDialog_, &CPlayMovieDialog::closed, this, [this] {
        playMovieDialog_ = nullptr;
        SendCloseMovie(GbkText::readField(session_.ownName().data(), Wire::kNameSize));
    });
    playMovieDialog_->setModal(false);
    playMovieDialog_->show();
    playMovieDialog_->SetInitMovieDisplay(session_.movie().receiver().display());
}

void MainWindow::showReceivedMovie()
{
    session_.openMovieOutput(session_.movie().sampleRate());
    if (!playMovieDialog_)
        createPlayMovieDialog();
}

void MainWindow::ReOpenMovie()
{
    const QByteArray chairman = session_.movieRequester();
    if (!chairman.isEmpty()) {
        if (!playMovieDialog_)
            createPlayMovieDialog();
        SendReturnAskMovie(true, chairman);
        return;
    }
    if (movieDialog_)
        return;
    showInformation(QStringLiteral("主席没有进行远程流媒体播放"));
}

void MainWindow::closeMovieWindows()
{
    // The player's threads and the received movie's drawing end while the
    // socket is still open (the received movie's close is told to the room).
    if (movieDialog_)
        movieDialog_->close();
    if (playMovieDialog_)
        playMovieDialog_->close();
}

// ---------------------------------------------------------------------------
// The floor

void MainWindow::setSpeakButton(QPushButton *button)
{
    speakButton_ = button;
    if (button)
        button->setText(session_.meeting().isSpeaking ? QStringLiteral("取消发言") : QStringLiteral("申请发言"));
}

void MainWindow::setSpeakButtonText(const QString &text)
{
    if (speakButton_)
        speakButton_->setText(text);
}

void MainWindow::OpenAskTalk()
{
    if (!session_.meeting().isSpeaking) {
        openDialog(Opener::SpeakRequest);
        return;
    }
    QMessageBox box(QMessageBox::Question, QStringLiteral("取消发言"), QStringLiteral("是否取消发言"),
                    QMessageBox::NoButton);
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.exec();
    if (box.clickedButton() != yes)
        return;
    const Wire::NameField own = session_.ownName();
    for (const char *kind : {"video", "audio", "file", "screen"})
        session_.SendUserListData(own.data(), QString::fromLatin1(kind), 0);
    // Audio, video, screen and document off for everybody.
    for (int stream : {1, 0, 4, 3})
        session_.SendChairmanSelUserData(own.data(), stream, 0, Wire::kNoWindow);
    session_.meeting().isSpeaking = false;
    setSpeakButtonText(QStringLiteral("申请发言"));
    session_.ShowMessage(QStringLiteral("您取消了自己的发言"));
    SetTableData();
}
