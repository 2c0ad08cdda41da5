/*
 * Shows the votes of the room and sends the chairman's commands on the selected one. A list event
 * replaces votes_ and refills the table in the same order, so a row number is also an index into
 * votes_. A click stores only the vote's id, and the button slots look the vote up again through
 * selectedVote(). Deleting and publishing send their command and then ask for the list, whose
 * arrival redraws the table; the two editor slots leave the sending to voteDlg.
 */
#include "votelistdlg.h"

#include "ui_votelistdlg.h"

#include "dialogreceivers.h"
#include "gbktext.h"
#include "recordtexts.h"
#include "voteInfo.h"
#include "votedlg.h"
#include "wire.h"
#include "customevents.h"
#include "recordevents.h"

#include <QStandardItemModel>

namespace {
const QStringList kHeaders = {QStringLiteral("投票内容"), QStringLiteral("投票状态"), QStringLiteral("投票类型"),
                              QStringLiteral("选择类型")};
const QList<int> kWidths = {230, 100, 100, 100};
} // namespace

voteListDlg::voteListDlg(std::shared_ptr<DialogSession> session, Announce announce, QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::voteListDlg>())
    , announce_(std::move(announce))
    , session_(std::move(session))
{
    ui->setupUi(this);
    setFixedSize(558, 276);
    model_ = new QStandardItemModel(this);
    ui->tableView->setModel(model_);
    RecordTexts::setColumns(*model_, *ui->tableView, kHeaders, kWidths);
    // Registered before the request, so that the answer finds this dialog; the destructor takes
    // the registration back.
    session_->receivers().voteListDialog.set(this);
    requestList();
}

voteListDlg::~voteListDlg()
{
    session_->receivers().voteListDialog.clear(this);
}

QTableView *voteListDlg::table() const
{
    return ui->tableView;
}

void voteListDlg::requestList()
{
    // The request has nothing to say beyond its type; a single zero byte is its body.
    const char zero = 0;
    session_->send(&zero, 1, Wire::VoteList);
}

bool voteListDlg::event(QEvent *event)
{
    if (static_cast<int>(event->type()) == ZEvent::VoteList)
        showVotes(ZEvent::payloadOf<ZEvent::Votes>(event));
    return QDialog::event(event);
}

void voteListDlg::showVotes(const ZEvent::Votes &votes)
{
    votes_ = votes;
    // clear() removes the headers with the rows, so the columns are set again after the fill.
    model_->clear();
    for (const CVoteMSG &vote : votes_) {
        model_->appendRow(RecordTexts::voteRow(vote));
    }
    RecordTexts::setColumns(*model_, *ui->tableView, kHeaders, kWidths);
    // The selection follows its vote to its new row, or ends with it.
    const int row = RecordTexts::rowOfVote(votes_, selectedVoteId_);
    if (row < 0) {
        selectedVoteId_.clear();
        ui->tableView->clearSelection();
        return;
    }
    ui->tableView->selectRow(row);
    showPublishButton(votes_[static_cast<std::size_t>(row)]);
}

// The pointer leads into votes_ and is good only until the next list replaces it.
const CVoteMSG *voteListDlg::selectedVote() const
{
    return RecordTexts::voteById(votes_, selectedVoteId_);
}

void voteListDlg::showPublishButton(const CVoteMSG &vote)
{
    // Only the four known states can be published or ended.
    const bool known = !RecordTexts::statusText(vote.status).isEmpty();
    // An unknown state or "2" disables the button; its caption then stays as it was.
    ui->public_pushButton->setEnabled(known && vote.status != "2");
    if (vote.status == "1")
        ui->public_pushButton->setText(QStringLiteral("结束投票"));
    else if (vote.status == "0" || vote.status == "-1")
        ui->public_pushButton->setText(QStringLiteral("发布投票"));
}

void voteListDlg::on_tableView_clicked(const QModelIndex &index)
{
    const CVoteMSG *vote = RecordTexts::rowAt(votes_, index.row());
    selectedVoteId_ = vote ? vote->id : std::string();
    if (vote)
        showPublishButton(*vote);
}

void voteListDlg::on_add_pushButton_clicked()
{
    auto *editor = new voteDlg(session_, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setModal(true);
    editor->show();
}

void voteListDlg::on_alter_pushButton_clicked()
{
    const CVoteMSG *vote = selectedVote();
    if (!vote)
        return;
    if (vote->status == "2") {
        RecordTexts::inform(this, QStringLiteral("结束投票后不能修改投票资料"));
        return;
    }
    if (vote->status == "1") {
        RecordTexts::inform(this, QStringLiteral("投票开始后不能修改投票资料"));
        return;
    }
    auto *editor = new voteDlg(session_, this);
    editor->setAttribute(Qt::WA_DeleteOnClose);
    editor->setModal(true);
    editor->show();
    editor->openModify(*vote);
}

void voteListDlg::on_delete_pushButton_clicked()
{
    const CVoteMSG *vote = selectedVote();
    if (!vote)
        return;
    // The id is copied because an event handled while the question is open can replace votes_ and
    // with it the vote.
    const std::string id = vote->id;
    // The question names the vote that goes.
    if (!RecordTexts::ask(this, QStringLiteral("是否删除该投票记录"), QStringLiteral("确定"), QStringLiteral("取消"),
                          RecordTexts::fromGbk(vote->MSG)))
        return;
    session_->send(id.data(), static_cast<int>(id.size()), Wire::VoteDelete);
    requestList();
}

void voteListDlg::on_public_pushButton_clicked()
{
    const CVoteMSG *selected = selectedVote();
    if (!selected)
        return;
    // The next state follows from the present one: "-1" and "0" go to "1" (publish), "1" goes to
    // "2" (end), and "2" stays "2". Another state sends nothing.
    std::string newStatus;
    if (selected->status == "-1" || selected->status == "0")
        newStatus = "1";
    else if (selected->status == "1" || selected->status == "2")
        newStatus = "2";
    else
        return;
    // A copy: a list arriving while the question is open replaces votes_.
    const CVoteMSG vote = *selected;
    if (newStatus == "1") {
        if (!RecordTexts::ask(this, QStringLiteral("是否确定发布投票，发布后不能修改"), QStringLiteral("确定"),
                              QStringLiteral("取消")))
            return;
        // Announced only after a yes and before the message goes out; ending a vote is not
        // announced. An empty announce_ is skipped.
        if (announce_)
            announce_(QStringLiteral("已经发布一条新的投票  "));
    } else if (!RecordTexts::ask(this, QStringLiteral("是否确定结束投票，结束后不能进行投票"), QStringLiteral("确定"),
                                 QStringLiteral("取消"))) {
        return;
    }
    CVoteMessage document;
    document.Init();
    // The whole vote goes out again with only its state changed. Its texts are still the GBK bytes
    // of the list, so unlike in the editor nothing is converted.
    document.AddVoteInfo(vote.id, newStatus, "8", vote.roomID, vote.MSG, vote.isMulti, vote.isSinged);
    for (const CVoteData &option : vote.voteData)
        document.AddVoteVlaue("-1", vote.id, option.name, option.value);
    document.FininshAdd();
    const std::string text = document.GetDoc();
    session_->send(text.data(), static_cast<int>(text.size()), Wire::VotePublish);
    requestList();
}
