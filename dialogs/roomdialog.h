#pragma once

#include "CConferenceManager.h"
#include "adminpage.h"
#include "dialogsession.h"

#include <QDialog>
#include <QStandardItemModel>

#include <memory>
#include <string>
#include <vector>

namespace Ui {
class RoomDialog;
}
class QModelIndex;

// The administration page of meeting rooms: the server's rooms in a table,
// and the form with which a room is added, changed or deleted. Changes go
// out without waiting for an answer; the table shows the next room list.
// The selection is the clicked room, by id: a refill that no longer holds it
// leaves nothing selected.
class RoomDialog : public QDialog
{
    Q_OBJECT

public:
    explicit RoomDialog(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);
    ~RoomDialog() override;

    void GetConf();
    QString GetCurrentDept(const std::string &deptID) const;
    std::string GetCurrentDeptID(const QString &deptName) const;

protected:
    bool event(QEvent *event) override;

private slots:
    void on_tableView_clicked(const QModelIndex &index);
    void on_addButton_clicked();
    void on_alterButton_clicked();
    void on_deleteButton_clicked();

private:
    void refill(std::vector<CConferenceManager> rooms);
    // The form as a room record (without its id); false (the user told why)
    // when a name does not fit.
    bool readForm(CConferenceManager &room) const;
    void send(const std::string &roomID, const CConferenceManager &room, int type) const;

    std::unique_ptr<Ui::RoomDialog> ui;
    QStandardItemModel model_;
    AdminPage::RecordRows<CConferenceManager> rooms_{&CConferenceManager::roomID};
    std::vector<CDeptManager> departments_; // the department choices
    std::shared_ptr<DialogSession> session_;
};
