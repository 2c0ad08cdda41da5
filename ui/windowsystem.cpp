#include "windowsystem.h"

#include <QByteArray>
#include <QtGlobal>

#include <SDL2/SDL.h>

namespace WindowSystem {

bool prepare()
{
    // SDL's own handlers would turn SIGINT and SIGTERM into a quit event
    // that nobody reads: the program handles them itself.
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // The widgets paint in software and SDL draws the tiles: Qt's GLX
    // integration would only load the OpenGL driver to look at the screen's
    // visuals (without a GPU Mesa with LLVM: about 50 MB resident and 70 ms
    // of start-up). Qt reads this setting once, when the application
    // object connects to the X server.
    qputenv("QT_XCB_GL_INTEGRATION", QByteArrayLiteral("none"));
    return SDL_Init(SDL_INIT_VIDEO) == 0;
}

} // namespace WindowSystem
