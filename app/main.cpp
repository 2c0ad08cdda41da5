#include "apppaths.h"
#include "config.h"
#include "frminput2019.h"
#include "logindialog.h"
#include "mainwindow.h"
#include "meetingwindowowner.h"
#include "officeplugin.h"
#include "shutdownsequence.h"
#include "stopsignalwatcher.h"
#include "windowsystem.h"
#include "zembrica.h"

#include <QApplication>
#include <QFont>
#include <QPointer>
#include <QTranslator>

#include <SDL2/SDL.h>

#include <chrono>
#include <cstdio>
#include <optional>

namespace {

// The office's end asks nobody and stores the changed documents first: it
// has a bound of its own in the shutdown sequence.
constexpr std::chrono::seconds kOfficeEndLimit{8};

int runProgram(int argc, char *argv[])
{
    // SDL draws remote video into the tiles: without it there is no
    // meeting. SIGINT and SIGTERM are the program's own (below).
    if (!WindowSystem::prepare()) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return 1;
    }

    // The application ends as the last step of the shutdown sequence.
    std::optional<QApplication> application;
    application.emplace(argc, argv);

    QTranslator translator;
    if (translator.load(QStringLiteral(":/UI/image/qtbase_zh_CN.qm")))
        application->installTranslator(&translator);

    int isInput = 0;
    {
        Config config;
        if (config.get(ConfigKeys::isMultiExe) == 0 && !Zembrica::ConnectTCPMuliteExe())
            return 0; // the running copy brings its window forward
        isInput = config.get(ConfigKeys::isInput);
    }

    // An office suite's bridge, when one is installed beside the program.
    loadOfficePlugin(AppPaths::applicationFolder(), AppPaths::officeProfileFolder());

    QFont font(QStringLiteral("MicroSoft Yahei"));
    font.setPixelSize(14);
    QApplication::setFont(font);

    // The session lives inside the application object's lifetime: freed
    // before it, after every window and thread it serves.
    std::optional<Zembrica> session;
    session.emplace();
    session->streamSettings().isInput = isInput;
    // The meeting window, made when a room is entered; ending the meeting
    // there ends the event loop.
    std::optional<MeetingWindowOwner> meetingWindow;
    meetingWindow.emplace(*session, [] { QCoreApplication::exit(0); });

    // A stop asked from outside (logout, kill, service stop, terminal) ends
    // the meeting as closing the window does, without its question, then
    // leaves the event loop into the shutdown sequence below.
    std::optional<StopSignalWatcher> stopSignals;
    stopSignals.emplace();
    QObject::connect(&*stopSignals, &StopSignalWatcher::stopRequested, &*application, [&meetingWindow](int) {
        // First the office: a question of its own that is open would hold
        // up the rest.
        endOffice(AppPaths::keptDocumentsFolder(), kOfficeEndLimit);
        if (MainWindow *window = meetingWindow->window())
            window->closeWithoutQuestion();
        QCoreApplication::exit(0);
    });

    // The login dialog registers itself with the session; it deletes itself
    // once the room choice or the meeting window takes over. Its "取消"
    // (and the room choice's) ends the event loop.
    auto *login = new LoginDialog(*session);
    login->setWindowModality(isInput ? Qt::WindowModal : Qt::ApplicationModal);
    login->show();

    if (isInput) {
        frmInput2019 *keyboard = frmInput2019::Instance();
        keyboard->hide();
        keyboard->setFontInfo(QStringLiteral("MicroSoft Yahei"), 18, 16);
        keyboard->setFixedSize2(450, 210);
        keyboard->setIconSize(26, 26);
        keyboard->setTopHeight(60);
    }

    const int status = application->exec();

    // The program's one shutdown sequence, whichever road ended the event
    // loop (the meeting window closed, the tray's "退出", a signal, the
    // login dialog's or the room choice's "取消"). Each step is named on
    // standard error as it starts; a step that hangs is named and the
    // program aborted.
    ShutdownSequence shutdown;
    shutdown.setLog([](const char *step) {
        std::fprintf(stderr, "shutdown: %s\n", step);
        std::fflush(stderr);
    });
    session->addShutdownSteps(shutdown, meetingWindow->shutdownHooks());
    // Nobody answers questions from here on: the office keeps its changed
    // documents as copies and ends, every process of it gone.
    shutdown.add("office", kOfficeEndLimit, [] { endOffice(AppPaths::keptDocumentsFolder(), kOfficeEndLimit); });
    // The other windows (the login dialog or the room choice when the user
    // gave up there, boxes still open) go before the session they
    // registered with; then the meeting window, then the session.
    shutdown.add("windows and session", [&] {
        freeOtherTopLevelWindows(meetingWindow->window());
        meetingWindow.reset();
        session.reset();
    });
    shutdown.add("application", [&] {
        stopSignals.reset();
        application.reset();
    });
    shutdown.run();
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    return runProgram(argc, argv);
}
