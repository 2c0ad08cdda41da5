#pragma once

// A main-window stand-in for session tests: records the posted events and
// the hooks the session calls. Publish it with zembrica->publishMainWindow()
// and withdraw it before it is destroyed.

#include "eventrecorder.h"
#include "sessionwindow.h"

#include <QString>
#include <QStringList>

class StubSessionWindow : public EventRecorder, public SessionWindow
{
public:
    void showInformation(const QString &text) override { informations << text; }
    bool askYesNo(const QString &, const QString &) override { return yesAnswer; }
    void setModeActions(bool chairmanControl) override { modeActionsChairman = chairmanControl; }
    void SetUserStatus() override { ++userStatusCalls; }
    void OnPlaySound() override { ++soundCalls; }

    QStringList informations;
    bool yesAnswer = true;
    bool modeActionsChairman = false;
    int userStatusCalls = 0;
    int soundCalls = 0;
};
