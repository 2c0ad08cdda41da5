// The meeting window's sign-in and vote dialogs: how the openers make them
// and what they need of the window.
#include "mainwindow.h"

#include "signtabdialog.h"
#include "votelistdlg.h"
#include "votingdlg.h"

void MainWindow::registerSignVoteDialogs()
{
    openers_->provide(Opener::Sign, [this](QWidget *parent) -> QDialog * {
        return new SignTabDialog(signHost(), parent);
    });
    openers_->provide(Opener::VoteManager, [this](QWidget *parent) -> QDialog * {
        return new voteListDlg([this](const QString &text) { SendAllUserMSG(text); }, parent);
    });
    openers_->provide<VotingDlg>(Opener::Voting, nullptr, &VotingDlg::Reload);
}

SignHost MainWindow::signHost()
{
    return SignHost{signIn_,
                    [this] { StartSign(); },
                    [this] { OnTimeSetValue(); },
                    [this] { CloseSignTimer(); }};
}

