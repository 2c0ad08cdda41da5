// The in-room dialogs the meeting window opens: room parameters, the own
// stream switches, personal notes and the room's conference content.
#include "mainwindow.h"

#include "confsettingdialog.h"
#include "notedialog.h"
#include "roomsettingdialog.h"
#include "systemsettingdlg.h"
#include "zembrica.h"

#include <QLabel>

// Registers with the window's openers how each in-room dialog is made; no dialog is built here,
// only the session objects they share are fetched. The dialogs reach the meeting through those
// objects or through callbacks into the session and the window. The own-stream dialog gets a whole
// set of such callbacks, put together by ownStreamControls when its factory runs.
void MainWindow::registerInRoomDialogs()
{
    const std::shared_ptr<DialogSession> side = DialogSession::of(session_);
    openers_->provide(Opener::RoomSetting, [&session = session_](QWidget *parent) -> QDialog * {
        return new roomSettingDialog(
            session.roomState(),
            [&session](int mode, int recording, int chatSound) { session.SetRoomModel(mode, recording, chatSound); },
            parent);
    });
    openers_->provide(
        Opener::SystemSetting,
        [this, ownStreams = OwnStreamSession::of(session_)](QWidget *parent) -> QDialog * {
            // The controls are built anew for each dialog, while ownStreams is obtained once at
            // registration and shared by all dialogs this factory makes.
            return new SystemSettingDlg(ownStreams, ownStreamControls(), parent);
        },
        [](QDialog &dialog) { static_cast<SystemSettingDlg &>(dialog).Reload(); });
    // Every opening asks the server for the note again.
    openers_->provide<NoteDialog>(Opener::NoteDialog, side, nullptr, &NoteDialog::GetNote);
    openers_->provide<ConfSettingDialog>(Opener::ConfSetting, side);
}

OwnStreamControls MainWindow::ownStreamControls()
{
    OwnStreamControls controls;
    controls.toggleMicrophone = [this] { OpenCloseMIC(); };
    // The hook may be unset, and calling an empty std::function throws, so closing does nothing in
    // that case.
    controls.closeCamera = [this] {
        if (cameras_.closeCamera)
            cameras_.closeCamera();
    };
    controls.openCamera = [this](const CameraRequest &request) {
        return reopenLocalCamera(request.index, request.width, request.height, request.fps, request.level);
    };
    controls.localPicture = localVideoLabel_;
    return controls;
}
