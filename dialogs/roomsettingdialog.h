#pragma once

#include <QDialog>

#include <functional>
#include <memory>

struct RoomState;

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
    // mode: 1 chairman control, 0 free mode; recording allowed; message sound on.
    using Apply = std::function<void(int mode, int recording, int chatSound)>;
    // room: where the three parameters are read; apply: the session's change
    // of them.
    roomSettingDialog(const RoomState &room, Apply apply, QWidget *parent = nullptr);
    ~roomSettingDialog() override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    std::unique_ptr<Ui::roomSettingDialog> ui;
    Apply apply_;
};
