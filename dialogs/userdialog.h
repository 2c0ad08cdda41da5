#pragma once

#include "CConferenceManager.h"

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
    explicit userDialog(QWidget *parent = nullptr);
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
    void setHeaders();
    const CUserManager *selectedUser() const;
    // The form as a record; false (the user told why) when a text does not fit.
    bool readForm(CUserManager &user) const;

    std::unique_ptr<Ui::userDialog> ui;
    QStandardItemModel model_;
    std::vector<CUserManager> users_;      // the table's rows
    std::vector<CDeptManager> departments_; // the department choices
    std::string selectedId_;
};
