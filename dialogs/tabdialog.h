#pragma once

#include "managementsession.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TabDialog;
}
class AdminDialog;
class DeptDialog;
class EnterRoomUserDialog;
class RoomDialog;
class userDialog;

// The administration window: users, rooms, departments, room access and the
// super administrator's password, one page each. It asks for the lists its
// pages show when it is made and whenever a page becomes current. The pages
// live as long as the window.
class TabDialog : public QDialog
{
    Q_OBJECT

public:
    explicit TabDialog(std::shared_ptr<ManagementSession> session, QWidget *parent = nullptr);
    ~TabDialog() override;

    userDialog *userPage() const { return userPage_; }
    RoomDialog *roomPage() const { return roomPage_; }
    DeptDialog *deptPage() const { return deptPage_; }
    EnterRoomUserDialog *roomAccessPage() const { return roomAccessPage_; }
    AdminDialog *passwordPage() const { return passwordPage_; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private slots:
    void on_tabWidget_currentChanged(int index);

private:
    std::unique_ptr<Ui::TabDialog> ui;
    userDialog *userPage_ = nullptr;
    RoomDialog *roomPage_ = nullptr;
    DeptDialog *deptPage_ = nullptr;
    EnterRoomUserDialog *roomAccessPage_ = nullptr;
    AdminDialog *passwordPage_ = nullptr;
    std::shared_ptr<ManagementSession> session_;
};
