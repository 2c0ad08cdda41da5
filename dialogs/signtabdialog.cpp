/*
 * Puts the three sign-in pages into one fixed-size tabbed window and passes requests between them.
 * The start page gets the host, and all three share the session. A request for the history from
 * the start page switches to the third tab and then has that page ask for its list.
 */
#include "signtabdialog.h"

#include "signhistroyrecorddialog.h"
#include "signrecorddialog.h"
#include "signstartdialog.h"

#include <QKeyEvent>
#include <QTabWidget>
#include <QVBoxLayout>

SignTabDialog::SignTabDialog(std::shared_ptr<DialogSession> session, SignHost host, QWidget *parent)
    : QDialog(parent), session_(std::move(session))
{
    setWindowTitle(QStringLiteral("会议签到"));
    setFixedSize(640, 378);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    tabWidget = new QTabWidget(this);
    tabWidget->setObjectName(QStringLiteral("tabWidget"));
    layout->addWidget(tabWidget);

    // The pages are made without a parent; insertTab() below hands them to the tab widget, which
    // then deletes them with the window.
    startPage_ = new SignStartDialog(session_, std::move(host));
    recordPage_ = new SignRecordDialog(session_);
    historyPage_ = new SignHistroyRecordDialog(session_);
    tabWidget->insertTab(0, startPage_, QStringLiteral("会议签到"));
    tabWidget->insertTab(1, recordPage_, QStringLiteral("签到记录"));
    tabWidget->insertTab(2, historyPage_, QStringLiteral("签到历史"));
    for (QWidget *page : {static_cast<QWidget *>(startPage_), static_cast<QWidget *>(recordPage_),
                          static_cast<QWidget *>(historyPage_)})
        page->installEventFilter(this);
    connect(startPage_, &SignStartDialog::historyRequested, this, [this] {
        SetIndex(2);
        GetSign();
    });
}

bool SignTabDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        reject();
        // Returning true keeps the key from the page. As a QDialog it would otherwise hide itself
        // on Escape and leave its tab empty.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void SignTabDialog::GetSign()
{
    historyPage_->GetSign();
}

void SignTabDialog::SetIndex(int index)
{
    tabWidget->setCurrentIndex(index);
}
