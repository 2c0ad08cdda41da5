#pragma once

#include "customevents.h"
#include "recordevents.h"
#include "dialogsession.h"

#include <QDialog>

#include <functional>
#include <memory>
#include <string>

class QStandardItemModel;
class QTableView;

namespace Ui {
class voteListDlg;
}

// The chairman's management of the room's votes: the list with each vote's
// state, and from it a new vote, a change (in the editor), a deletion, a
// publication (everybody is told in the chat) or an end. Changes go out
// without waiting; the next list (92) shows the outcome. The list comes
// with its event, a copy that the receive thread never touches. GUI thread
// only.
class voteListDlg : public QDialog
{
    Q_OBJECT

public:
    // Sends a chat line to everybody (the window's SendAllUserMSG).
    using Announce = std::function<void(const QString &text)>;

    // Registers for the list's answers and asks for the list.
    explicit voteListDlg(std::shared_ptr<DialogSession> session, Announce announce, QWidget *parent = nullptr);
    ~voteListDlg() override;

    QTableView *table() const;

protected:
    bool event(QEvent *event) override;

private slots:
    void on_tableView_clicked(const QModelIndex &index);
    void on_add_pushButton_clicked();
    void on_alter_pushButton_clicked();
    void on_delete_pushButton_clicked();
    void on_public_pushButton_clicked();

private:
    void showVotes(const ZEvent::Votes &votes);
    // The vote clicked, by its id: the same vote whatever row the server's
    // next list gives it; none before a click and once a list lacks it.
    const CVoteMSG *selectedVote() const;
    // The publish button for that vote: "发布投票" or "结束投票", disabled
    // for an ended one.
    void showPublishButton(const CVoteMSG &vote);
    void requestList();

    std::unique_ptr<Ui::voteListDlg> ui;
    QStandardItemModel *model_ = nullptr;
    Announce announce_;
    ZEvent::Votes votes_;
    std::string selectedVoteId_;
    std::shared_ptr<DialogSession> session_;
};
