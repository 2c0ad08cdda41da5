#pragma once

#include "dialogsession.h"

#include <QDialog>

class QLabel;
class QStandardItemModel;
class QTableView;
class QTextEdit;
class QTimer;

// The record of the current sign-in: its start time, how many signed in,
// whether it still runs, its content and the names. It looks once a second
// and redraws only after the record changed (the record's changed flag), so
// a newcomer signed in by the receive thread shows within a second. Reads a
// consistent copy of the record. GUI thread only.
class SignRecordDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SignRecordDialog(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);

    QTableView *table() const { return tableView; }
    QTextEdit *contentEdit() const { return content_textEdit; }
    QTextEdit *userEdit() const { return user_textEdit; }

public slots:
    void OnRefleshSign();

private:
    void setColumns();

    QLabel *label_3 = nullptr;
    QTableView *tableView = nullptr;
    QLabel *label_2 = nullptr;
    QTextEdit *content_textEdit = nullptr;
    QLabel *label = nullptr;
    QTextEdit *user_textEdit = nullptr;
    QStandardItemModel *model_ = nullptr;
    QTimer *refreshTimer_ = nullptr;
    std::shared_ptr<DialogSession> session_;
};
