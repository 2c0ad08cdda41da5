// The meeting window's openers of the login-related dialogs.
#include "mainwindow.h"

#include "aboutdialog.h"
#include "loginpwsettingdialog.h"

void MainWindow::OpenAlterPassWord()
{
    // A new dialog each time; answers go to the newest one only.
    auto *dialog = new LoginPWSettingDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setModal(true);
    dialog->show();
}

void MainWindow::OpenAbout()
{
    aboutDialog about;
    about.exec();
}
