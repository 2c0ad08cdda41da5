// Stopping the program from outside (a logout, `kill`, a service stop, a
// terminal): the signal watcher, a stop during a sign-in, and the built
// program ended by a signal at its login dialog and in a room of the
// simulated server.
#include "apppaths.h"
#include "eventrecorder.h"
#include "mainwindow.h"
#include "mcusimprocess.h"
#include "modalwatcher.h"
#include "programfolder.h"
#include "rememberedpassword.h"
#include "config.h"
#include "stopsignalwatcher.h"
#include "waitfor.h"
#include "wire.h"
#include "xdisplay.h"
#include "zembrica.h"
#include "customevents.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSet>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// Started before the application object: the programs run on it.
const ProgramDisplay display;

const QString kLoginTitle = QStringLiteral("Zembrica多媒体视频会议系统V");

bool hasDefaultAction(int signalNumber)
{
    struct sigaction current {};
    ::sigaction(signalNumber, nullptr, &current);
    return current.sa_handler == SIG_DFL;
}

class StopSignal : public ::testing::TestWithParam<int>
{
};

} // namespace

TEST_P(StopSignal, SentFromAnotherThreadArrivesOnceOnTheGuiThread)
{
    const int signalNumber = GetParam();
    std::vector<int> received;
    QThread *receivingThread = nullptr;
    {
        StopSignalWatcher watcher;
        ASSERT_TRUE(watcher.isWatching());
        EXPECT_FALSE(hasDefaultAction(signalNumber));
        QObject::connect(&watcher, &StopSignalWatcher::stopRequested, [&](int number) {
            received.push_back(number);
            receivingThread = QThread::currentThread();
        });

        std::thread sender([signalNumber] { ::kill(::getpid(), signalNumber); });
        sender.join();
        ASSERT_TRUE(waitFor([&] { return !received.empty(); }, 5s));
        QCoreApplication::processEvents();
        EXPECT_EQ(received, std::vector<int>{signalNumber});
        EXPECT_EQ(receivingThread, QCoreApplication::instance()->thread());
    }
    // Once the watcher is gone the signal does what it does by default again.
    EXPECT_TRUE(hasDefaultAction(signalNumber));
}

INSTANTIATE_TEST_SUITE_P(TermIntHup, StopSignal, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                             switch (info.param) {
                             case SIGTERM:
                                 return std::string("Term");
                             case SIGINT:
                                 return std::string("Interrupt");
                             default:
                                 return std::string("Hangup");
                             }
                         });

// The program's reaction, as main wires it, on a window in a room of the
// simulated server while the chairman's sign-in runs.
TEST(StopDuringMeeting, UploadsTheRunningSignInThenClosesTheConnectionWithoutAsking)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    AppPaths::setApplicationFolder(folder.path());
    AppPaths::setDataFolder(folder.path());
    {
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        Zembrica::setSingleInstancePort(probe.serverPort());
    }
    McuSimProcess server;
    ASSERT_TRUE(server.start(QStringLiteral("user alice secret\nroom 1 大厅\nkeepalive 0\n")))
        << server.errorText().toStdString();
    EventRecorder loginDialog;
    zembrica->publishLoginDialog(&loginDialog);
    zembrica->roomState().chairman = 1;
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), QStringLiteral("alice"),
                             QStringLiteral("secret"), QStringLiteral("1"));
    ASSERT_TRUE(loginDialog.waitForEvent(ZEvent::RoomListComplete));
    zembrica->setRoomName(QStringLiteral("大厅"));
    zembrica->sendSelRoomID(1);
    auto window = std::make_unique<MainWindow>(*zembrica);
    zembrica->publishMainWindow(window.get());
    window->show();
    ASSERT_TRUE(server.waitForFrames(Wire::EnterRoom));

    window->signInChoices().setDurationSeconds(SignInChoices::kWithoutLimit);
    window->StartSign();
    zembrica->records().sign().state = 1;

    StopSignalWatcher watcher;
    QObject::connect(&watcher, &StopSignalWatcher::stopRequested, [&window](int) {
        window->closeWithoutQuestion();
        QCoreApplication::exit(0);
    });
    ModalWatcher boxes(QStringLiteral("取消")); // a question would be answered "取消" and seen
    QTimer::singleShot(0, [] { ::kill(::getpid(), SIGTERM); });
    EXPECT_EQ(QApplication::exec(), 0);
    // main's shutdown sequence follows the event loop.
    window->shutdown();

    EXPECT_TRUE(boxes.texts().isEmpty()) << boxes.texts().join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(window->isVisible());
    ASSERT_TRUE(server.waitForEvent(QStringLiteral("disconnect")));
    const auto uploads = server.frames(Wire::SignUpload);
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(zembrica->records().sign().record().state(), 1) << "the sign-in was ended, not uploaded as it stands";
    for (const McuSimProcess::Event &event : server.events()) {
        if (event.what == QStringLiteral("disconnect")) {
            EXPECT_LE(uploads.front().ms, event.ms);
        }
    }
    window.reset();
    zembrica->withdrawLoginDialog(&loginDialog);
}

// ---- the built program ----

namespace {

// The process that listens on the loopback TCP port (0 when none does),
// found through the kernel's socket table and the processes' descriptors.
qint64 listenerOf(int port)
{
    QSet<QString> sockets;
    for (const char *table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile file(QString::fromLatin1(table));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (const QByteArray &line : lines.mid(1)) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            // sl local remote state ... inode (the tenth field); 0A is LISTEN.
            if (fields.size() > 9 && fields[3] == "0A" && fields[1].endsWith(':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0')))
                sockets.insert(QStringLiteral("socket:[%1]").arg(QString::fromLatin1(fields[9])));
        }
    }
    if (sockets.isEmpty())
        return 0;
    const QStringList processes = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : processes) {
        const QFileInfoList descriptors = QDir(QStringLiteral("/proc/%1/fd").arg(pid)).entryInfoList(QDir::System);
        for (const QFileInfo &descriptor : descriptors) {
            if (sockets.contains(descriptor.symLinkTarget().section(QLatin1Char('/'), -1)))
                return pid.toLongLong();
        }
    }
    return -1; // a listener of a process we may not look into
}

QString executableOf(qint64 pid)
{
    return QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
}

class BuiltProgram : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (*ProgramFolder::notStartedInThisBuild())
            GTEST_SKIP() << ProgramFolder::notStartedInThisBuild();
        ASSERT_TRUE(display.running()) << "no X server for the program (Xvfb)";
        ASSERT_TRUE(ProgramFolder::copyBuiltProgram(program_, QStringLiteral(ZEMBRICA_PROGRAM_PATH),
                                                    QStringLiteral(ZEMBRICA_LIBRARY_FOLDER)));
    }

    // Sends the signal and waits at most three seconds for the end.
    void stopWithin3Seconds(int signalNumber)
    {
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_EQ(::kill(static_cast<pid_t>(program_.process().processId()), signalNumber), 0);
        ASSERT_TRUE(program_.process().waitForFinished(3000))
            << "still running 3 s after the signal\n" << program_.output().toStdString();
        EXPECT_EQ(program_.process().exitStatus(), QProcess::NormalExit) << "killed by the signal";
        EXPECT_EQ(program_.process().exitCode(), 0) << program_.output().toStdString();
        EXPECT_LT(stopping.elapsed(), 3000);
    }

    ProgramFolder program_;
};

} // namespace

TEST_F(BuiltProgram, EndsWithZeroOnSigtermAtTheLoginDialog)
{
    ASSERT_TRUE(program_.start());
    ASSERT_FALSE(XDisplay::waitForWindow(program_.process().processId(), kLoginTitle, 20s).isEmpty())
        << program_.output().toStdString();
    stopWithin3Seconds(SIGTERM);
}

// The program dials port 7300 of the address it is given: its server serves
// there on a loopback address of its own, which no other test run shares.
// Logged in, the program listens on the single-instance port (the test holds
// the ctest lock on it).
namespace {

// Starts the simulated server and the program, which logs in as alice and
// is placed in room 1 at once; true once its meeting runs.
bool startInARoom(ProgramFolder &program, McuSimProcess &server)
{
    const quint32 random = QRandomGenerator::global()->generate();
    const QString address = QStringLiteral("127.%1.%2.%3")
                                .arg(1 + random % 254)
                                .arg((random >> 8) & 0xFF)
                                .arg(1 + (random >> 16) % 254);
    server.setAddress(address);
    const QString config = QStringLiteral("user alice secret\nroom 1 大厅\nassign 1\nkeepalive 0\n");
    if (!server.start(config, QString(), 7300)) {
        ADD_FAILURE() << server.errorText().toStdString();
        return false;
    }
    // The dialog comes up with the address, the name and the remembered
    // password filled in and the login button focused: Return logs in.
    program.setServerAddress(address);
    program.setSetting(QStringLiteral("name"), QStringLiteral("alice"));
    program.setSetting(QStringLiteral("checkbox"), QStringLiteral("true"));
    {
        AppPaths::setApplicationFolder(program.path());
        Config settings(program.path() + QStringLiteral("/Config.ini"));
        RememberedPassword::setKeyringEnabled(false);
        RememberedPassword::save(settings, QStringLiteral("secret"));
    }
    if (!program.start())
        return false;
    const QString login = XDisplay::waitForWindow(program.process().processId(), kLoginTitle, 20s);
    if (login.isEmpty() || !XDisplay::pressKey(login, QStringLiteral("Return"))) {
        ADD_FAILURE() << "no login dialog\n" << program.output().toStdString();
        return false;
    }
    // The room is assigned at once; the meeting runs once its keep-alive goes out.
    if (!server.waitForFrames(Wire::KeepAlive, 1, 20s)) {
        ADD_FAILURE() << "no meeting\n" << program.output().toStdString();
        return false;
    }
    return true;
}

} // namespace

TEST_F(BuiltProgram, EndsWithZeroOnSigtermInARoomAndTheServerSeesTheConnectionClose)
{
    McuSimProcess server;
    ASSERT_TRUE(startInARoom(program_, server));
    stopWithin3Seconds(SIGTERM);
    EXPECT_TRUE(server.waitForEvent(QStringLiteral("disconnect"), 1, 5s));

    // The one shutdown sequence ran whole, in its order, each step once.
    QStringList steps;
    for (const QString &line : program_.output().split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("shutdown: ")))
            steps << line.mid(10);
    }
    EXPECT_EQ(steps, (QStringList{QStringLiteral("timers and reconnection"), QStringLiteral("capture and captions"),
                                  QStringLiteral("mixing and display threads"), QStringLiteral("audio devices"),
                                  QStringLiteral("sign-in and connection"), QStringLiteral("UDT clean-up"),
                                  QStringLiteral("office"), QStringLiteral("windows and session"), QStringLiteral("application")}))
        << program_.output().toStdString();
}

// A second copy started while the first one is logged in (its single-instance
// check on, as "isMultiExe" 0 leaves it) ends at once with exit code 0 and
// shows nothing; the first one meets on.
TEST_F(BuiltProgram, ASecondCopyEndsWithZeroWhileTheFirstIsLoggedIn)
{
    // The port is fixed, shared by every copy on the machine: a copy of
    // another build or test run that holds it would answer for the first.
    const int port = Zembrica::kSingleInstancePort;
    if (!waitFor([port] { return listenerOf(port) == 0; }, 30s)) {
        GTEST_SKIP() << "the single-instance port " << port << " is held by another program on this machine: "
                     << executableOf(listenerOf(port)).toStdString();
    }
    McuSimProcess server;
    ASSERT_TRUE(startInARoom(program_, server));
    const qint64 first = program_.process().processId();
    ASSERT_TRUE(waitFor([&] { return listenerOf(port) != 0; }, 10s)) << "the first copy does not listen on " << port;
    if (listenerOf(port) != first) {
        GTEST_SKIP() << "another program took the single-instance port " << port << " first: "
                     << executableOf(listenerOf(port)).toStdString();
    }
    ProgramFolder second;
    ASSERT_TRUE(ProgramFolder::copyBuiltProgram(second, QStringLiteral(ZEMBRICA_PROGRAM_PATH),
                                                QStringLiteral(ZEMBRICA_LIBRARY_FOLDER)));
    second.setSetting(QStringLiteral("isMultiExe"), QStringLiteral("0"));
    ASSERT_TRUE(second.start());
    ASSERT_TRUE(second.process().waitForFinished(10000))
        << "the second copy still runs\n" << second.output().toStdString();
    EXPECT_EQ(second.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.process().exitCode(), 0) << second.output().toStdString();
    EXPECT_EQ(server.frames(Wire::Login).size(), 1u) << "the second copy did not log in";
    EXPECT_EQ(program_.process().state(), QProcess::Running);
    stopWithin3Seconds(SIGTERM);
}
