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
class DeptDialog;
}
class QModelIndex;

// The administration page of departments: the server's departments in a
// table, and the fields with which one is added, changed or deleted. Changes
// go out without waiting for an answer; the table shows the next list. The
// selection is the clicked department, by id: a refill that no longer holds
// it leaves nothing selected.
class DeptDialog : public QDialog
{
    Q_OBJECT

public:
    explicit DeptDialog(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);
    ~DeptDialog() override;

    void GetDept();

protected:
    bool event(QEvent *event) override;

private slots:
    void on_tableView_clicked(const QModelIndex &index);
    void on_addButton_clicked();
    void on_alterpushButton_clicked();
    void on_deleteButton_clicked();

private:
    // Sends the form as the department of that id; nothing when a text
    // does not fit (the user is told).
    void sendForm(const std::string &deptID, int type);

    std::unique_ptr<Ui::DeptDialog> ui;
    QStandardItemModel model_;
    AdminPage::RecordRows<CDeptManager> departments_{&CDeptManager::deptID};
    std::shared_ptr<DialogSession> session_;
};
