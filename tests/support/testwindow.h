#pragma once

// A meeting window built as the room choice builds it (constructed, then
// published to the session) whose closing does not close the session's
// socket: tests of the window's commands.

#include "mainwindow.h"
#include "zembrica.h"

#include <memory>

inline std::unique_ptr<MainWindow> makePublishedWindow()
{
    auto window = std::make_unique<MainWindow>(*zembrica);
    zembrica->publishMainWindow(window.get());
    window->setSocketCloser([] {});
    return window;
}
