/*
 * Requests the room's sign-in history on construction and fills the table when the answer arrives
 * as an event. The records are kept beside the model in the same order, so a clicked row number
 * also finds the record whose content and names are shown. Clearing empties the page at once and
 * sends the delete request without waiting for an answer.
 */
#include "signhistroyrecorddialog.h"

#include "ui_signhistroyrecorddialog.h"

#include "dialogreceivers.h"
#include "gbktext.h"
#include "recordtexts.h"
#include "wire.h"
#include "customevents.h"
#include "recordevents.h"

#include <QStandardItemModel>

namespace {
// Headers, widths and the items of each row in showHistory must agree in number and order: three
// columns each.
const QStringList kHeaders = {QStringLiteral("签到时间"), QStringLiteral("签到人员"), QStringLiteral("签到状态")};
const QList<int> kWidths = {200, 150, 200};

} // namespace

SignHistroyRecordDialog::SignHistroyRecordDialog(std::shared_ptr<DialogSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::SignHistroyRecordDialog>()), session_(std::move(session))
{
    ui->setupUi(this);
    model_ = new QStandardItemModel(this);
    ui->tableView->setModel(model_);
    setColumns();
    // Registration comes before GetSign, so the dialog is already known as receiver when the
    // answer arrives. The model must also exist by now, since setColumns works on it.
    session_->receivers().signHistoryDialog.set(this);
    GetSign();
}

SignHistroyRecordDialog::~SignHistroyRecordDialog()
{
    // Withdraws the pointer registered by the constructor, so that the session does not keep a
    // receiver that is gone.
    session_->receivers().signHistoryDialog.clear(this);
}

QTableView *SignHistroyRecordDialog::table() const { return ui->tableView; }
QTextEdit *SignHistroyRecordDialog::contentEdit() const { return ui->content_textEdit; }
QTextEdit *SignHistroyRecordDialog::userEdit() const { return ui->user_textEdit; }

void SignHistroyRecordDialog::setColumns()
{
    RecordTexts::setColumns(*model_, *ui->tableView, kHeaders, kWidths);
}

void SignHistroyRecordDialog::GetSign()
{
    // The request carries no data of its own; a single zero byte serves as its payload.
    const char zero = 0;
    session_->send(&zero, 1, Wire::SignRecords);
}

bool SignHistroyRecordDialog::event(QEvent *event)
{
    // Custom events have no named QEvent value, hence the comparison as int. The event still goes
    // on to QDialog afterwards.
    if (static_cast<int>(event->type()) == ZEvent::SignRecords)
        showHistory(ZEvent::payloadOf<ZEvent::SignHistory>(event));
    return QDialog::event(event);
}

void SignHistroyRecordDialog::showHistory(const ZEvent::SignHistory &history)
{
    // Keeps a copy because the records are needed after the event has been destroyed, whenever a
    // row is clicked.
    history_ = history;
    model_->clear();
    for (const CSignData &record : history_) {
        model_->appendRow({RecordTexts::centredItem(QString::fromStdString(record.signTime())),
                           RecordTexts::centredItem(QString::number(record.number())),
                           RecordTexts::centredItem(QStringLiteral("已结束签到"))});
    }
    // clear() also removed the header texts, so they are set anew even when the history is empty.
    setColumns();
}

void SignHistroyRecordDialog::on_tableView_clicked(const QModelIndex &index)
{
    clickedRow_ = index.row();
    // A null result means the row has no record; the texts below the table then stay as they are.
    const CSignData *record = RecordTexts::rowAt(history_, clickedRow_);
    if (!record)
        return;
    ui->content_textEdit->setPlainText(RecordTexts::fromGbk(record->content()));
    ui->user_textEdit->setPlainText(RecordTexts::fromGbk(record->userNames()));
}

void SignHistroyRecordDialog::on_pushButton_clicked()
{
    if (!RecordTexts::ask(nullptr, QStringLiteral("是否清空该会议室的所有历史签到记录"), QStringLiteral("是"),
                          QStringLiteral("否")))
        return;
    history_.clear();
    // No record belongs to the earlier click any more, so the row returns to its initial "none".
    clickedRow_ = -1;
    // The header texts go too, until the next history arrives.
    model_->clear();
    ui->content_textEdit->clear();
    ui->user_textEdit->clear();
    const char zero = 0;
    session_->send(&zero, 1, Wire::SignDelete);
    session_->showNotice(QStringLiteral("清空该会议室的所有历史签到记录"));
}
