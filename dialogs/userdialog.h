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
class userDialog;
}
class QModelIndex;

// The administration page of user accounts: the server's users in a table,
// and the fields with which a user is added, changed or deleted. Changes go
// out without waiting for an answer; the table shows the next user list.
// The selection is the clicked user, by id: a refill that no longer holds it
// leaves nothing selected.
class userDialog : public QDialog
{
    Q_OBJECT

public:
    explicit userDialog(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);
    ~userDialog() override;

    void GetDept();
    void GetUser();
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
    void refill(std::vector<CUserManager> users);
    // Sends the form as the user of that id (empty: a new one); nothing
    // when a text does not fit (the user is told).
    void sendForm(const std::string &userID, int type);

    std::unique_ptr<Ui::userDialog> ui;
    QStandardItemModel model_;
    AdminPage::RecordRows<CUserManager> users_{&CUserManager::userID};
    std::vector<CDeptManager> departments_; // the department choices
    std::shared_ptr<DialogSession> session_;
};
