#pragma once

#include "CConferenceManager.h"
#include "dialogsession.h"

#include <QDialog>
#include <QStandardItemModel>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class EnterRoomUserDialog;
}
class QModelIndex;

// The administration page of room access: for the chosen room, the users
// assigned to it (right) beside all users (left); ">>" assigns the chosen
// user to the room, "<<" takes the chosen room user off it. The rooms and
// users are those the session held at the last Init.
class EnterRoomUserDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EnterRoomUserDialog(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);
    ~EnterRoomUserDialog() override;

    void GetConf();
    std::string GetCurrentRoomID(const QString &roomName) const;
    void Init();

protected:
    bool event(QEvent *event) override;

private slots:
    void on_roomcomboBox_currentIndexChanged(const QString &roomName);
    void on_userlistView_clicked(const QModelIndex &index);
    void on_roomuserlistView_clicked(const QModelIndex &index);
    void on_addpushButton_clicked();
    void on_deletepushButton_clicked();

private:
    void send(const std::string &roomID, const QString &userName, const char *type);

    std::unique_ptr<Ui::EnterRoomUserDialog> ui;
    QStandardItemModel userModel_;
    QStandardItemModel roomUserModel_;
    std::vector<CConferenceManager> rooms_;
    QString chosenUser_;
    QString chosenRoomUser_;
    std::shared_ptr<DialogSession> session_;
};
