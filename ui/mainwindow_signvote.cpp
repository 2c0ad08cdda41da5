// The meeting window's sign-in and vote dialogs: how the openers make them
// and what they need of the window.
#include "mainwindow.h"

#include "signtabdialog.h"
#include "votelistdlg.h"
#include "votingdlg.h"

void MainWindow::registerSignVoteDialogs()
{
    const std::shared_ptr<DialogSession> side = DialogSession::of(session_);
    openers_->provide(Opener::Sign, [this, side](QWidget *parent) -> QDialog * {
        return new SignTabDialog(side, signHost(), parent);
    });
    openers_->provide(Opener::VoteManager, [this, side](QWidget *parent) -> QDialog * {
        return new voteListDlg(side, [this](const QString &text) { SendAllUserMSG(text); }, parent);
    });
    openers_->provide<VotingDlg>(Opener::Voting, side, nullptr, &VotingDlg::Reload);
}

SignHost MainWindow::signHost()
{
    return SignHost{signIn_,
                    [this] { StartSign(); },
                    [this] { OnTimeSetValue(); },
                    [this] { CloseSignTimer(); }};
}

