// A member for the end-to-end vote test: logs in to the simulated server as
// audience, enters room 1 and votes through the ballot dialog as its
// standard input tells it:
//   ballot ROW TICK...   reopens the dialog (102), waits for the list, clicks
//                        the vote in ROW, ticks the option rows and presses "投票"
// It prints "entered" once in the room, "list N" when a list of N votes has
// arrived and "box TEXT" for every message box, which it closes.
//
//   vote_member PORT NAME PASSWORD GUARD_PORT
#include "customevents.h"
#include "recordevents.h"
#include "peerprocess.h"
#include "stubsessionwindow.h"
#include "votingdlg.h"
#include "zembrica.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStandardItemModel>
#include <QTableView>
#include <QTimer>

#include <cstdio>

namespace {

void say(const QString &line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// Counts the lists the ballot dialog receives.
class ListCounter : public QObject
{
public:
    int lists = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (static_cast<int>(event->type()) == ZEvent::VoteInformation) {
            ++lists;
            say(QStringLiteral("list %1").arg(ZEvent::payloadOf<ZEvent::Votes>(event).size()));
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Zembrica session;
    if (argc < 5) {
        std::fprintf(stderr, "usage: vote_member PORT NAME PASSWORD GUARD_PORT\n");
        return 2;
    }
    Zembrica::setSingleInstancePort(std::atoi(argv[4]));
    StubSessionWindow window;
    VotingDlg ballot(DialogSession::of(*zembrica));
    ListCounter counter;
    ballot.installEventFilter(&counter);

    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), QString::fromLocal8Bit(argv[1]),
                             QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]), QStringLiteral("0"));
    PeerRoomEntry entry([&] {
        zembrica->publishMainWindow(&window);
        say(QStringLiteral("entered"));
    });

    // Every message box is reported and closed.
    QTimer boxes;
    QObject::connect(&boxes, &QTimer::timeout, [] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            say(QStringLiteral("box ") + box->text());
            box->button(QMessageBox::Ok) ? box->button(QMessageBox::Ok)->click() : box->reject();
        }
    });
    boxes.start(10);

    // A ballot waits for the list its reopening asks for.
    int ballotRow = -1;
    QList<int> ballotTicks;
    int listsBefore = 0;
    QTimer cast;
    QObject::connect(&cast, &QTimer::timeout, [&] {
        if (counter.lists == listsBefore)
            return;
        cast.stop();
        const QModelIndex index = ballot.voteTable()->model()->index(ballotRow, 0);
        QMetaObject::invokeMethod(&ballot, "on_tableView_clicked", Q_ARG(QModelIndex, index));
        auto *options = static_cast<QStandardItemModel *>(ballot.optionTable()->model());
        for (int row : ballotTicks) {
            if (QStandardItem *item = options->item(row, 0))
                item->setCheckState(Qt::Checked);
        }
        QMetaObject::invokeMethod(&ballot, "on_pushButton_clicked");
    });

    PeerInput input(app, [&](const QByteArray &line) {
        const QList<QByteArray> words = line.split(' ');
        if (words.value(0) != "ballot" || words.size() < 2)
            return;
        ballotRow = words[1].toInt();
        ballotTicks.clear();
        for (int i = 2; i < words.size(); ++i)
            ballotTicks << words[i].toInt();
        listsBefore = counter.lists;
        ballot.show();
        ballot.Reload();
        cast.start(10);
    });

    const int status = app.exec();
    zembrica->withdrawMainWindow(&window);
    zembrica->CloseSocket();
    return status;
}
