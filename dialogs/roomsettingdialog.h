#pragma once

#include "dialogsession.h"

#include <QDialog>

#include <memory>

// What the room's parameters dialog reads and asks of the session.
class RoomModeSession : public DialogSession
{
public:
    static std::shared_ptr<RoomModeSession> of(Zembrica &session);

    // 1 chairman control, 0 free mode; recording allowed; message sound on.
    virtual int roomMode() const = 0;
    virtual int recordingPermission() const = 0;
    virtual int chatSound() const = 0;
    // Applied for the chairman only; everybody else is told why not.
    virtual void SetRoomModel(int mode, int recording, int chatSound) = 0;
};

namespace Ui {
class roomSettingDialog;
}

// The room's three parameters (chairman control or free mode, recording
// allowed, message sound) as the session holds them when the dialog is
// made; "确定" hands them to the session, which applies them for the
// chairman only and tells everybody else why not.
class roomSettingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit roomSettingDialog(std::shared_ptr<RoomModeSession> session, QWidget *parent = nullptr);
    ~roomSettingDialog() override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    std::unique_ptr<Ui::roomSettingDialog> ui;
    std::shared_ptr<RoomModeSession> session_;
};
