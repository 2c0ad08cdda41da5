// Microphone and playback switched on and off from the user control dock,
// the 300 ms refresh of their level bars, and the message sound.
#include "mainwindow.h"

#include "apppaths.h"
#include "levelbar.h"
#include "messagesound.h"
#include "zembrica.h"

#include <QIcon>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace {

constexpr int kCleanUpDelayMs = 500;

void setButtonPicture(QPushButton *button, const QString &picture)
{
    const QPixmap pixmap(picture);
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
}

} // namespace

void MainWindow::OpenCloseMIC()
{
    session_.streamSettings().sendAudio = session_.streamSettings().sendAudio ? 0 : 1;
    if (session_.streamSettings().sendAudio) {
        setButtonPicture(microphoneButton_, QStringLiteral(":/mic.bmp"));
        microphoneSlider_->setValue(100);
        session_.meeting.stopSendingMicrophone = 0;
        session_.ShowMessage(QStringLiteral("提示：已经打开本地麦克风的采集 "));
        return;
    }
    setButtonPicture(microphoneButton_, QStringLiteral(":/micmute.bmp"));
    microphoneLevelBar_->setValue(0);
    microphoneSlider_->setValue(0);
    session_.meeting.stopSendingMicrophone = 1;
    session_.ShowMessage(QStringLiteral("提示：已经关闭本地麦克风的采集 "));
    // A frame captured just before stays out of the bar; switched on again
    // meanwhile, the bar and the slider are left as they are.
    QTimer::singleShot(kCleanUpDelayMs, this, [this] {
        if (session_.streamSettings().sendAudio)
            return;
        session_.audioRoom().clearMicrophoneLevel();
        microphoneLevelBar_->setValue(0);
        microphoneSlider_->setValue(0);
        microphoneLevelBar_->reset();
    });
}

void MainWindow::OpenCloseVol()
{
    session_.streamSettings().receiveAudio = session_.streamSettings().receiveAudio ? 0 : 1;
    if (session_.streamSettings().receiveAudio) {
        setButtonPicture(playbackButton_, QStringLiteral(":/volume.bmp"));
        playbackSlider_->setValue(100);
        session_.ShowMessage(QStringLiteral("提示：已经打开本地声音的播放 "));
        return;
    }
    setButtonPicture(playbackButton_, QStringLiteral(":/volumemute.bmp"));
    playbackSlider_->setValue(0);
    speakerLevelBar_->setValue(0);
    session_.ShowMessage(QStringLiteral("提示：已经关闭本地声音的播放 "));
    QTimer::singleShot(kCleanUpDelayMs, this, [this] {
        if (session_.streamSettings().receiveAudio)
            return;
        session_.audioRoom().clearSpeakerLevel();
        playbackSlider_->setValue(0);
        speakerLevelBar_->setValue(0);
        speakerLevelBar_->reset();
    });
}

void MainWindow::OnSoundValue()
{
    // A loud voice fills a bar, silence empties it.
    showPeakLevel(microphoneLevelBar_, session_.audioRoom().microphoneLevel());
    showPeakLevel(speakerLevelBar_, session_.audioRoom().speakerLevel());
}

void MainWindow::OnPlaySound()
{
    // Played on the sound's own thread; a line arriving while it plays
    // brings no second sound on top of it.
    messageSound_->play(AppPaths::dataFolder() + QStringLiteral("/msg.wav"));
}
