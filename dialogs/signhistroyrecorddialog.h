#pragma once

#include "customevents.h"
#include "recordevents.h"
#include "dialogsession.h"

#include <QDialog>

#include <memory>

class QStandardItemModel;
class QTableView;
class QTextEdit;

namespace Ui {
class SignHistroyRecordDialog;
}

// The room's sign-in history as the server keeps it: one row per finished
// sign-in, the clicked one's content and names below, and the button that
// deletes the whole history. The history comes with its event (a copy, so
// the receive thread never writes what this page reads). GUI thread only.
class SignHistroyRecordDialog : public QDialog
{
    Q_OBJECT

public:
    // Registers for the history's answers and asks for it.
    explicit SignHistroyRecordDialog(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);
    ~SignHistroyRecordDialog() override;

    QTableView *table() const;
    QTextEdit *contentEdit() const;
    QTextEdit *userEdit() const;

public slots:
    // Asks the server for the room's history (74).
    void GetSign();

protected:
    bool event(QEvent *event) override;

private slots:
    void on_tableView_clicked(const QModelIndex &index);
    void on_pushButton_clicked();

private:
    void showHistory(const ZEvent::SignHistory &history);
    void setColumns();

    std::unique_ptr<Ui::SignHistroyRecordDialog> ui;
    QStandardItemModel *model_ = nullptr;
    ZEvent::SignHistory history_;
    int clickedRow_ = -1;
    std::shared_ptr<DialogSession> session_;
};
