/*
 * Builds the page of the current sign-in, its widgets stacked in one column, and refills it from
 * the session's sign record. A timer calls OnRefleshSign, which returns at once unless the
 * record's changed flag is set; otherwise it copies the record and writes the table row, the
 * content and the joined names from that one copy. The flag is the only part of the shared record
 * this page writes.
 */
#include "signrecorddialog.h"

#include "gbktext.h"
#include "meetingrecords.h"
#include "recordtexts.h"
#include "sign.h"

#include <QHeaderView>
#include <QLabel>
#include <QStandardItemModel>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Titles and widths pair up by position, and OnRefleshSign fills cells 0, 1 and 2 in this same
// order, so a new column has to be added in all three places.
const QStringList kHeaders = {QStringLiteral("签到时间"), QStringLiteral("签到人员"), QStringLiteral("签到状态")};
const QList<int> kWidths = {200, 150, 200};
} // namespace

SignRecordDialog::SignRecordDialog(std::shared_ptr<DialogSession> session, QWidget *parent)
    : QDialog(parent), session_(std::move(session))
{
    resize(626, 332);
    auto *layout = new QVBoxLayout(this);
    label_3 = new QLabel(QStringLiteral("<b>签到信息</b>"), this);
    label_3->setObjectName(QStringLiteral("label_3"));
    label_3->setTextFormat(Qt::RichText);
    tableView = new QTableView(this);
    tableView->setObjectName(QStringLiteral("tableView"));
    tableView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
    tableView->verticalHeader()->hide();
    tableView->setMaximumHeight(80);
    model_ = new QStandardItemModel(this);
    tableView->setModel(model_);
    label_2 = new QLabel(QStringLiteral("签到内容"), this);
    label_2->setObjectName(QStringLiteral("label_2"));
    content_textEdit = new QTextEdit(this);
    content_textEdit->setObjectName(QStringLiteral("content_textEdit"));
    label = new QLabel(QStringLiteral("签到人员"), this);
    label->setObjectName(QStringLiteral("label"));
    user_textEdit = new QTextEdit(this);
    user_textEdit->setObjectName(QStringLiteral("user_textEdit"));
    for (QWidget *widget : {static_cast<QWidget *>(label_3), static_cast<QWidget *>(tableView),
                            static_cast<QWidget *>(label_2), static_cast<QWidget *>(content_textEdit),
                            static_cast<QWidget *>(label), static_cast<QWidget *>(user_textEdit)})
        layout->addWidget(widget);
    setColumns();

    // Runs for the page's whole life, also while the window is hidden.
    refreshTimer_ = new QTimer(this);
    connect(refreshTimer_, &QTimer::timeout, this, &SignRecordDialog::OnRefleshSign);
    refreshTimer_->start(1000);
}

void SignRecordDialog::setColumns()
{
    RecordTexts::setColumns(*model_, *tableView, kHeaders, kWidths);
}

void SignRecordDialog::OnRefleshSign()
{
    // Reading and clearing the flag is one atomic step, done before the record is copied. A change
    // that arrives during the redraw sets the flag again and is picked up on the next tick;
    // clearing it at the end would lose that change.
    if (session_->records().sign().changed.exchange(0) == 0)
        return;
    const CSignData record(session_->records().sign().record());
    // With state -1 the table row stays as it was, while the content and the names below are still
    // replaced.
    if (record.state() != -1) {
        model_->setRowCount(1);
        model_->setItem(0, 0, RecordTexts::centredItem(QString::fromStdString(record.signTime())));
        model_->setItem(0, 1, RecordTexts::centredItem(QString::number(record.number())));
        model_->setItem(0, 2, RecordTexts::centredItem(record.state() == 1 ? QStringLiteral("正在签到")
                                                                          : QStringLiteral("签到结束")));
    }
    setColumns();
    content_textEdit->setPlainText(RecordTexts::fromGbk(record.content()));
    // The names are joined as GBK bytes and decoded in one go. Two names give "A,B", one gives no
    // comma, and an empty list empties the field.
    QByteArray names;
    for (const std::string &name : record.names()) {
        if (!names.isEmpty())
            names += ',';
        names += QByteArray::fromStdString(name);
    }
    user_textEdit->setPlainText(GbkText::toUnicode(names));
}
