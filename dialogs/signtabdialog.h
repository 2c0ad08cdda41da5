#pragma once

#include "dialogsession.h"
#include "signhost.h"

#include <QDialog>

class QTabWidget;
class SignHistroyRecordDialog;
class SignRecordDialog;
class SignStartDialog;

// The chairman's sign-in window: the start page, the current record and
// the room's history as three tabs. The window keeps it for the whole
// meeting; closing it only hides it, and a running sign-in goes on.
class SignTabDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SignTabDialog(std::shared_ptr<DialogSession> session, SignHost host, QWidget *parent = nullptr);

    SignStartDialog *startPage() const { return startPage_; }
    SignRecordDialog *recordPage() const { return recordPage_; }
    SignHistroyRecordDialog *historyPage() const { return historyPage_; }
    QTabWidget *tabs() const { return tabWidget; }

protected:
    // Escape on a page closes the window, not the page inside its tab.
    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    // The history page asks the server again.
    void GetSign();
    void SetIndex(int index);

private:
    QTabWidget *tabWidget = nullptr;
    SignStartDialog *startPage_ = nullptr;
    SignRecordDialog *recordPage_ = nullptr;
    SignHistroyRecordDialog *historyPage_ = nullptr;
    std::shared_ptr<DialogSession> session_;
};
