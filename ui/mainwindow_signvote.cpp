// The meeting window's sign-in and vote dialogs: how the openers make them
// and what they need of the window.
#include "mainwindow.h"

#include "gbktext.h"
#include "signtabdialog.h"
#include "votelistdlg.h"
#include "votingdlg.h"
#include "wire.h"
#include "zembrica.h"

void MainWindow::registerSignVoteDialogs()
{
    openers_->provide(Opener::Sign, [this](QWidget *parent) -> QDialog * {
        return new SignTabDialog(signHost(), parent);
    });
    openers_->provide(Opener::VoteManager, [this](QWidget *parent) -> QDialog * {
        return new voteListDlg([this](const QString &text) { announceToRoom(text); }, parent);
    });
    openers_->provide<VotingDlg>(Opener::Voting, nullptr, &VotingDlg::Reload);
}

SignHost MainWindow::signHost()
{
    return SignHost{signDuration,
                    signAutomatic,
                    signElapsed,
                    signContent,
                    [this] { StartSign(); },
                    [this] { OnTimeSetValue(); },
                    [this] { CloseSignTimer(); }};
}

void MainWindow::announceToRoom(const QString &text)
{
    char everybody[Wire::kNameSize];
    GbkText::writeField(everybody, Wire::kNameSize, QStringLiteral("全部"));
    const QByteArray gbk = GbkText::fromUnicode(text);
    zembrica->SendMsgData(everybody, gbk.constData(), gbk.size(), zembrica->ownName().data(), zembrica->roomId);
    zembrica->ShowMessage(text);
}
