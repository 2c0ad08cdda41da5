// The media dialogs the window opens: audio settings, local screen settings,
// the two rotation dialogs, the peer-to-peer link and the loss statistics.
#include "mainwindow.h"

#include "audiosettingdialog.h"
#include "lostpacketdialog.h"
#include "p2pconnectdialog.h"
#include "screencap.h"
#include "screensettingdialog.h"
#include "selturnvideodialog.h"
#include "turnvideodialog.h"
#include "zembrica.h"

// Registers how the media dialogs are made. The audio, screen and loss dialogs take their session
// objects when they are built, whereas the rotation session is obtained once here and shared by
// both rotation dialogs. Those two report a window count through one callback, which
// openRotationLayout turns into the window's matching layout command.
void MainWindow::registerMediaDialogs()
{
    openers_->provide(Opener::AudioSetting, [this](QWidget *parent) -> QDialog * {
        return new audioSettingDialog(session_.audioRoom(), session_.mediaChannels().videoLink(), parent);
    });
    openers_->provide(Opener::ScreenSetting, [this](QWidget *parent) -> QDialog * {
        // A running grabber starts again with the new rate and quality.
        return new ScreenSettingDialog(
            session_.streamSettings(), *screenGrabber_,
            [this] {
                // With the grabber idle nothing is started, so changing the settings does not
                // begin a capture by itself.
                if (screenGrabber_->running())
                    StartCapScreen();
            },
            parent);
    });
    // Both rotation factories capture their own copy of this callback, so it remains usable after
    // this method has returned.
    const auto applyLayout = [this](int windows) { openRotationLayout(windows); };
    const std::shared_ptr<TurnVideoSession> rotation = TurnVideoSession::of(session_);
    openers_->provide(Opener::TurnVideoSetting, [applyLayout, rotation](QWidget *parent) -> QDialog * {
        return new TurnVideoDialog(rotation, applyLayout, parent);
    });
    openers_->provide(Opener::SelTurnVideoSetting, [applyLayout, rotation](QWidget *parent) -> QDialog * {
        return new SelTurnVideoDialog(rotation, applyLayout, parent);
    });
    openers_->provide<P2PConnectDialog>(Opener::P2PConnect, DialogSession::of(session_));
    openers_->provide(Opener::LostPacket, [this](QWidget *parent) -> QDialog * {
        return new LostPacketDialog(session_.statistics(), parent);
    });
}

// Maps a window count to its layout command: 9 calls OpenNineVideo, while a count without a case,
// such as 3, leaves the present layout alone.
void MainWindow::openRotationLayout(int windows)
{
    switch (windows) {
    case 1:
        OpenOneVideo();
        break;
    case 2:
        OpenTwoVideo();
        break;
    case 4:
        OpenFourVideo();
        break;
    case 8:
        OpenEightVideo();
        break;
    case 9:
        OpenNineVideo();
        break;
    case 12:
        OpenTwelveVideo();
        break;
    case 16:
        OpenSixteenVideo();
        break;
    default:
        break; // the dialogs offer no other count
    }
}
