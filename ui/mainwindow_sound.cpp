// The window's side of the microphone and playback switches and their level
// bars (UserControlDock shows them), and the message sound.
#include "mainwindow.h"

#include "apppaths.h"
#include "messagesound.h"
#include "usercontroldock.h"
#include "zembrica.h"

void MainWindow::OpenCloseMIC()
{
    controls_->switchMicrophone();
}

void MainWindow::OpenCloseVol()
{
    controls_->switchPlayback();
}

void MainWindow::OnSoundValue()
{
    controls_->showLevels();
}

void MainWindow::OnPlaySound()
{
    // Played on the sound's own thread; a line arriving while it plays
    // brings no second sound on top of it.
    messageSound_->play(AppPaths::dataFolder() + QStringLiteral("/msg.wav"));
}
