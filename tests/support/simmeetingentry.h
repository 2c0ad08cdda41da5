#pragma once

// A meeting window in room 1 of the simulated server, entered as the login
// and room choice enter it: logged in with the name, password and role,
// the room chosen, the window made, published and its splash over (only a
// shown window is told of a reconnection).
//
//   std::unique_ptr<MainWindow> window = enterSimRoom(server, loginDialog, "alice", "secret", "1");

#include "customevents.h"
#include "eventrecorder.h"
#include "mainwindow.h"
#include "mcusimprocess.h"
#include "waitfor.h"
#include "zembrica.h"

#include <chrono>
#include <memory>

inline std::unique_ptr<MainWindow> enterSimRoom(const McuSimProcess &server, EventRecorder &loginDialog,
                                                const QString &name, const QString &password, const QString &role)
{
    zembrica->roomState().chairman = role == QStringLiteral("1") ? 1 : 0;
    zembrica->setLoginPassword(password);
    zembrica->interfaceSetEnv(QStringLiteral("127.0.0.1"), server.portText(), name, password, role);
    if (!loginDialog.waitForEvent(ZEvent::RoomListComplete))
        return nullptr;
    zembrica->setRoomName(QStringLiteral("大厅"));
    zembrica->roomState().roomId = 1;
    zembrica->sendSelRoomID(1);
    auto window = std::make_unique<MainWindow>(*zembrica);
    zembrica->publishMainWindow(window.get());
    MainWindow *shown = window.get();
    if (!waitFor([shown] { return shown->isSplashFinished(); }, std::chrono::seconds(6))) {
        zembrica->withdrawMainWindow(shown);
        return nullptr;
    }
    return window;
}
