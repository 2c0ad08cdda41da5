#include "apppaths.h"
#include "audiodevices.h"
#include "config.h"
#include "frminput2019.h"
#include "logindialog.h"
#include "meetingwindowowner.h"
#include "zembrica.h"

#include <QApplication>
#include <QFont>
#include <QTranslator>

#include <SDL2/SDL.h>

#include <cstdio>

namespace {

int runProgram(int argc, char *argv[])
{
    // SDL draws remote video into the tiles: without it there is no meeting.
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
        return 1;
    }

    QApplication application(argc, argv);

    QTranslator translator;
    if (translator.load(QStringLiteral(":/UI/image/qtbase_zh_CN.qm")))
        application.installTranslator(&translator);

    int isInput = 0;
    {
        Config config;
        if (config.GetInt(QStringLiteral("isMultiExe"), 0) == 0 && !Zembrica::ConnectTCPMuliteExe())
            return 0; // the running copy brings its window forward
        isInput = config.GetInt(QStringLiteral("isInput"), 0);
    }

    QFont font(QStringLiteral("MicroSoft Yahei"));
    font.setPixelSize(14);
    QApplication::setFont(font);

    // The session lives inside the application object's lifetime: freed
    // before QApplication, after every window and thread it serves.
    Zembrica session;
    session.isInput = isInput;
    // The meeting window, made when a room is entered, is deleted here
    // before the session it uses.
    MeetingWindowOwner meetingWindow;

    // The login dialog registers itself with the session; it deletes itself
    // once the room choice or the meeting window takes over.
    auto *login = new LoginDialog();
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

    return application.exec();
}

} // namespace

int main(int argc, char *argv[])
{
    const int status = runProgram(argc, argv);
    // Everything of the program is closed by now; the sound system's own
    // exit teardown is left out (see SystemAudioDevices::exitProcess).
    SystemAudioDevices::exitProcess(status);
}
