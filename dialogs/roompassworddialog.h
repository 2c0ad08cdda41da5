#pragma once

#include <QDialog>

#include <memory>

class Zembrica;
namespace Ui {
class RoomPasswordDialog;
}

// Asks for the password of the room selected in the room choice.
class RoomPasswordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RoomPasswordDialog(Zembrica &session, QWidget *parent = nullptr);
    ~RoomPasswordDialog() override;

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    std::unique_ptr<Ui::RoomPasswordDialog> ui;
    Zembrica &session_;
};
