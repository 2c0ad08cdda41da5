/*
 * Turns a form of one question and a table of options into a vote message, and fills the same form
 * from an existing vote. The options live only in model_: adding, deleting and typing change it,
 * and refusal() and the confirm slot read it back. Whether changed_ holds a vote decides the id,
 * the status and the message type sent. openModify() belongs on a fresh editor, since it appends
 * its rows to those already there.
 */
#include "votedlg.h"

#include "ui_votedlg.h"

#include "gbktext.h"
#include "recordtexts.h"
#include "wire.h"
#include "zembrica.h"

#include <QStandardItemModel>

namespace {
constexpr int kQuestionLimit = 100;
constexpr int kOptionLimit = 50;

std::string toGbk(const QString &text)
{
    return GbkText::fromUnicode(text).toStdString();
}

} // namespace

const char *const voteDlg::letterSequence[26] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                                  "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};

voteDlg::voteDlg(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::voteDlg>())
{
    ui->setupUi(this);
    setFixedSize(611, 494);
    model_ = new QStandardItemModel(this);
    ui->tableView->setModel(model_);
    setColumns();
}

// Defined here because the header only declares Ui::voteDlg, and the unique_ptr needs the full
// type to delete it.
voteDlg::~voteDlg() = default;

void voteDlg::setColumns()
{
    RecordTexts::setColumns(*model_, *ui->tableView, {QStringLiteral("投票项"), QStringLiteral("投票值")}, {80, 180});
}

void voteDlg::appendRow(const QString &label, const QString &text)
{
    model_->appendRow({RecordTexts::centredItem(label, true), RecordTexts::centredItem(text, true)});
}

void voteDlg::openModify(const CVoteMSG &vote)
{
    changed_ = vote;
    ui->textEdit->setPlainText(RecordTexts::fromGbk(vote.MSG));
    ui->checkBox->setChecked(vote.isMulti == "1");
    // The box is the reverse of the field: "1" leaves it clear, any other value ticks it; the
    // confirm slot turns it back.
    ui->checkBox_2->setChecked(vote.isSinged != "1");
    for (const CVoteData &option : vote.voteData)
        appendRow(RecordTexts::fromGbk(option.name), RecordTexts::fromGbk(option.value));
    setColumns();
}

void voteDlg::on_add_pushButton_clicked()
{
    // The label depends only on the row count, so the 27th row (26 before it) starts at "A" again;
    // refusal() does not compare labels.
    appendRow(QString::fromLatin1(letterSequence[model_->rowCount() % 26]), QString());
}

void voteDlg::on_del_pushButton_clicked()
{
    const QModelIndex current = ui->tableView->currentIndex();
    if (current.isValid())
        model_->removeRow(current.row());
}

QString voteDlg::refusal() const
{
    const QString question = ui->textEdit->toPlainText();
    if (question.isEmpty())
        return QStringLiteral("请输入投票内容");
    if (question.length() > kQuestionLimit)
        return QStringLiteral("投票的内容不能超过100个字");
    if (model_->rowCount() < 2)
        return QStringLiteral("必须录入两个选项以上");
    for (int row = 0; row < model_->rowCount(); ++row) {
        // A cell without an item counts as empty and is refused, so the confirm slot may use
        // item() without a null check.
        const QString label = model_->item(row, 0) ? model_->item(row, 0)->text() : QString();
        const QString text = model_->item(row, 1) ? model_->item(row, 1)->text() : QString();
        if (text.isEmpty() || label.isEmpty())
            return QStringLiteral("选项必须全部录入值");
        if (text.length() > kOptionLimit)
            return QStringLiteral("投票项的内容不能超过50个字");
    }
    return QString();
}

void voteDlg::on_confirm_pushButton_clicked()
{
    const QString why = refusal();
    if (!why.isEmpty()) {
        RecordTexts::inform(this, why);
        return;
    }
    // A new vote goes out with "-1" for both; a changed one keeps the id and status it was opened
    // with.
    const std::string id = changed_ ? changed_->id : "-1";
    const std::string status = changed_ ? changed_->status : "-1";
    const std::string isMulti = ui->checkBox->isChecked() ? "1" : "0";
    const std::string isSinged = ui->checkBox_2->isChecked() ? "0" : "1";
    CVoteMessage document;
    document.Init();
    document.AddVoteInfo(id, status, "8", std::to_string(zembrica->roomState().roomId.load()), toGbk(ui->textEdit->toPlainText()),
                         isMulti, isSinged);
    // Options carry "-1" whether the vote is new or changed, as the rows hold a label and a text
    // but no option id.
    for (int row = 0; row < model_->rowCount(); ++row)
        document.AddVoteVlaue("-1", id, toGbk(model_->item(row, 0)->text()), toGbk(model_->item(row, 1)->text()));
    document.FininshAdd();
    const std::string text = document.GetDoc();
    zembrica->SendDataType(text.data(), static_cast<int>(text.size()), changed_ ? Wire::VotePublish : Wire::VoteCreate);
    const char zero = 0;
    zembrica->SendDataType(&zero, 1, Wire::VoteList);
    close();
}

void voteDlg::on_cancel_pushButton_clicked()
{
    close();
}
