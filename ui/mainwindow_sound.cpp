// The window's side of the microphone and playback switches and their level
// bars (UserControlDock shows them), and the message sound.
#include "mainwindow.h"

#include "apppaths.h"
#include "audioinput.h"
#include "audiooutput.h"
#include "messagesound.h"
#include "usercontroldock.h"
#include "zembrica.h"

UserControlDock::Hooks MainWindow::userControlHooks()
{
    UserControlDock::Hooks hooks;
    hooks.isSending = [&session = session_] { return session.sendAudio != 0; };
    hooks.setSending = [&session = session_](bool on) {
        session.sendAudio = on ? 1 : 0;
        session.meeting.stopSendingMicrophone = on ? 0 : 1;
    };
    hooks.isReceiving = [&session = session_] { return session.receiveAudio != 0; };
    hooks.setReceiving = [&session = session_](bool on) { session.receiveAudio = on ? 1 : 0; };
    hooks.notice = [&session = session_](const QString &text) { session.ShowMessage(text); };
    hooks.microphonePeak = [&session = session_] {
        if (session.microphoneInput && session.microphoneInput->audioInfo())
            return session.microphoneInput->audioInfo()->level.load();
        return 0;
    };
    hooks.speakerPeak = [&session = session_] { return session.audioOutput[0] ? session.audioOutput[0]->level.load() : 0; };
    hooks.silenceMicrophoneLevel = [&session = session_] {
        if (session.microphoneInput && session.microphoneInput->audioInfo())
            session.microphoneInput->audioInfo()->level = 0;
    };
    hooks.silenceSpeakerLevel = [&session = session_] {
        if (session.audioOutput[0])
            session.audioOutput[0]->level = 0;
    };
    return hooks;
}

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
