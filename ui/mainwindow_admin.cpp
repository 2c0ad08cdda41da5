// The meeting window's way into administration: the super administrator's
// login from "用户控制" -> "会议管理", and the administration window that the
// server's acceptance opens.
#include "mainwindow.h"

#include "enterpwdialog.h"
#include "tabdialog.h"

void MainWindow::registerAdministration()
{
    openers_->provide<EnterPWDialog>(Opener::ConferenceManager, ManagementSession::of(session_));
}

void MainWindow::openAdministration()
{
    // The server alone decides who administers: the window opens only on
    // its acceptance, and a window shown again keeps its pages as they were.
    if (!administration_)
        administration_ = new TabDialog(ManagementSession::of(session_));
    administration_->show();
    administration_->raise();
    administration_->activateWindow();
}
