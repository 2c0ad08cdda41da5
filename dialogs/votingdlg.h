#pragma once

#include "customevents.h"
#include "recordevents.h"
#include "dialogsession.h"

#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

class QStandardItemModel;
class QTableView;
class VoteResult;

namespace Ui {
class VotingDlg;
}

// Where every participant votes: the votes the server offers, the options
// of the one clicked with a check box each, the ballot (96) and the way to
// the result (101). The server answers a ballot with a notice (97, 98 or
// 100), shown while the dialog is open. The list comes with its event, a
// copy that the receive thread never touches. GUI thread only.
class VotingDlg : public QDialog
{
    Q_OBJECT

public:
    explicit VotingDlg(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);
    ~VotingDlg() override;

    // Asks the server for the votes (102).
    void Reload();

    QTableView *voteTable() const;
    QTableView *optionTable() const;
    VoteResult *resultDialog() const;

protected:
    bool event(QEvent *event) override;

private slots:
    void on_tableView_clicked(const QModelIndex &index);
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_VotingDlg_destroyed() {}

private:
    void showVotes(const ZEvent::Votes &votes);
    void showNotice(const QString &text);
    // The vote clicked, by its id: the same vote whatever row the server's
    // next list gives it; none before a click and once a list lacks it.
    const CVoteMSG *selectedVote() const;
    void setVoteColumns();
    void setOptionColumns();

    std::unique_ptr<Ui::VotingDlg> ui;
    QStandardItemModel *votesModel_ = nullptr;
    QStandardItemModel *optionsModel_ = nullptr;
    ZEvent::Votes votes_;
    std::string selectedVoteId_;
    // The vote whose options the option table shows.
    std::string shownVoteId_;
    QPointer<VoteResult> result_;
    std::shared_ptr<DialogSession> session_;
};
