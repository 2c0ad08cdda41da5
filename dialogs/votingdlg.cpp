/*
 * Lets a participant pick a vote, tick its options and send a ballot, and opens the result of a
 * vote. Two ids carry the state: selectedVoteId_ is the clicked vote, shownVoteId_ the one whose
 * options stand in the second table. A list event replaces votes_ and empties the option table, so
 * a ballot needs a fresh click, while the result button keeps working for a vote that is still
 * listed. Answers to a ballot arrive as events of their own and only raise a notice. The dialog
 * does not ask for the list by itself: Reload() has to be called.
 */
#include "votingdlg.h"

#include "ui_votingdlg.h"

#include "dialogreceivers.h"
#include "gbktext.h"
#include "recordtexts.h"
#include "voteInfo.h"
#include "voteresult.h"
#include "wire.h"
#include "customevents.h"
#include "recordevents.h"

#include <QStandardItemModel>

namespace {
const QStringList kVoteHeaders = {QStringLiteral("投票内容"), QStringLiteral("投票状态"), QStringLiteral("投票类型"),
                                  QStringLiteral("选择类型")};
const QList<int> kVoteWidths = {230, 100, 100, 100};

} // namespace

VotingDlg::VotingDlg(std::shared_ptr<DialogSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::VotingDlg>()), session_(std::move(session))
{
    ui->setupUi(this);
    setFixedSize(609, 376);
    votesModel_ = new QStandardItemModel(this);
    optionsModel_ = new QStandardItemModel(this);
    ui->tableView->setModel(votesModel_);
    ui->tableView_slave->setModel(optionsModel_);
    setVoteColumns();
    setOptionColumns();
    session_->receivers().votingDialog.set(this);
}

VotingDlg::~VotingDlg()
{
    session_->receivers().votingDialog.clear(this);
    // The result dialog has no parent: it goes with this one.
    delete result_.data();
}

QTableView *VotingDlg::voteTable() const { return ui->tableView; }
QTableView *VotingDlg::optionTable() const { return ui->tableView_slave; }
// Null until the result button has first been pressed with a vote selected.
VoteResult *VotingDlg::resultDialog() const { return result_.data(); }

void VotingDlg::setVoteColumns()
{
    RecordTexts::setColumns(*votesModel_, *ui->tableView, kVoteHeaders, kVoteWidths);
}

void VotingDlg::setOptionColumns()
{
    RecordTexts::setColumns(*optionsModel_, *ui->tableView_slave,
                            {QStringLiteral("选项名称"), QStringLiteral("投票项名称")}, {100, 200});
}

void VotingDlg::Reload()
{
    const char zero = 0;
    session_->send(&zero, 1, Wire::VoteInformation);
}

bool VotingDlg::event(QEvent *event)
{
    switch (static_cast<int>(event->type())) {
    case ZEvent::VoteInformation:
        showVotes(ZEvent::payloadOf<ZEvent::Votes>(event));
        break;
    case ZEvent::VoteState1148:
        showNotice(QStringLiteral("您投票成功"));
        break;
    case ZEvent::VoteState1149:
        showNotice(QStringLiteral("投票失败"));
        break;
    case ZEvent::VoteState1150:
        showNotice(QStringLiteral("您已经投票，不能再投票"));
        break;
    default:
        break;
    }
    return QDialog::event(event);
}

void VotingDlg::showNotice(const QString &text)
{
    // No late box once the user has closed the dialog.
    if (isVisible())
        RecordTexts::inform(this, text);
}

void VotingDlg::showVotes(const ZEvent::Votes &votes)
{
    votes_ = votes;
    // Cleared along with the options, so that a press on the ballot button does nothing rather
    // than complain of missing ticks.
    shownVoteId_.clear();
    votesModel_->clear();
    // The option table stays empty, without headers, until a row is clicked.
    optionsModel_->clear();
    for (const CVoteMSG &vote : votes_) {
        votesModel_->appendRow(RecordTexts::voteRow(vote));
    }
    setVoteColumns();
    // The selection follows its vote to its new row, or ends with it.
    const int row = RecordTexts::rowOfVote(votes_, selectedVoteId_);
    if (row < 0) {
        selectedVoteId_.clear();
        ui->tableView->clearSelection();
    } else {
        ui->tableView->selectRow(row);
    }
}

const CVoteMSG *VotingDlg::selectedVote() const
{
    return RecordTexts::voteById(votes_, selectedVoteId_);
}

void VotingDlg::on_tableView_clicked(const QModelIndex &index)
{
    const CVoteMSG *vote = RecordTexts::rowAt(votes_, index.row());
    selectedVoteId_ = vote ? vote->id : std::string();
    if (!vote)
        return;
    optionsModel_->clear();
    for (const CVoteData &option : vote->voteData) {
        // The check box sits on the label item in column 0, where the ballot slot reads it; row n
        // is option n of the vote.
        QStandardItem *name = RecordTexts::centredItem(RecordTexts::fromGbk(option.name));
        name->setCheckable(true);
        name->setCheckState(Qt::Unchecked);
        optionsModel_->appendRow({name, RecordTexts::centredItem(RecordTexts::fromGbk(option.value), true)});
    }
    // Set only now that the table holds this vote's options.
    shownVoteId_ = selectedVoteId_;
    setOptionColumns();
}

void VotingDlg::on_pushButton_clicked()
{
    const CVoteMSG *vote = selectedVote();
    // The ticks must belong to this vote: after a refill they belong to none.
    if (!vote || shownVoteId_ != selectedVoteId_)
        return;
    if (vote->status == "2") {
        RecordTexts::inform(this, QStringLiteral("结束投票后不能修改投票资料"));
        return;
    }
    std::vector<std::size_t> ticked;
    // The second bound keeps each ticked row a valid index into voteData, which is read by it
    // below.
    for (int row = 0; row < optionsModel_->rowCount() && row < static_cast<int>(vote->voteData.size()); ++row) {
        if (optionsModel_->item(row, 0)->checkState() == Qt::Checked)
            ticked.push_back(static_cast<std::size_t>(row));
    }
    if (ticked.empty()) {
        RecordTexts::inform(this, QStringLiteral("必须进行选择"));
        return;
    }
    // Several ticks are refused only when isMulti is exactly "0"; with any other value they all go
    // out.
    if (ticked.size() > 1 && vote->isMulti == "0") {
        RecordTexts::inform(this, QStringLiteral("此投票只能单选"));
        return;
    }
    // The own name is read from a field of kNameSize bytes and goes out in the ballot's head and
    // again with each ticked option.
    const std::string voter = GbkText::readField(session_->ownName().data(), Wire::kNameSize).toStdString();
    CVoteMessage ballot;
    ballot.Init();
    ballot.AddVoteCheckInfo(vote->id, vote->status, "8", std::to_string(session_->roomId()), vote->MSG,
                            vote->isMulti, vote->isSinged, voter);
    // One entry per tick, with the option's own id: ticks in rows 0 and 2 send voteData[0].id and
    // voteData[2].id.
    for (std::size_t row : ticked)
        ballot.AddVoteVlaueCheck(vote->voteData[row].id, vote->id, voter);
    ballot.FininshAdd();
    const std::string text = ballot.GetDoc();
    session_->send(text.data(), static_cast<int>(text.size()), Wire::VoteCast);
}

void VotingDlg::on_pushButton_2_clicked()
{
    const CVoteMSG *vote = selectedVote();
    if (!vote)
        return;
    const std::string id = vote->id;
    // Made before the request, so that the answer finds it.
    if (!result_)
        result_ = new VoteResult(session_, nullptr);
    session_->send(id.data(), static_cast<int>(id.size()), Wire::VoteResult);
    // An existing dialog is used again and shows its former result until the answer refills it;
    // raise() brings it forward if it was already open.
    result_->setModal(true);
    result_->show();
    result_->raise();
}
