#include "loginpwsettingdialog.h"

#include "ui_loginpwsettingdialog.h"

#include "CConferenceManager.h"
#include "dialogreceivers.h"
#include "customevents.h"
#include "wire.h"

#include <QMessageBox>

LoginPWSettingDialog::LoginPWSettingDialog(std::shared_ptr<LoginPasswordSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::LoginPWSettingDialog>()), session_(std::move(session))
{
    ui->setupUi(this);
    // The newest password dialog is the one the server's answer reaches.
    session_->receivers().passwordDialog.set(this);
}

LoginPWSettingDialog::~LoginPWSettingDialog()
{
    stopReceivingAnswers();
}

void LoginPWSettingDialog::stopReceivingAnswers()
{
    session_->receivers().passwordDialog.clear(this);
}

void LoginPWSettingDialog::on_alterPushButton_clicked()
{
    const QString oldPassword = ui->oldPWLineEdit->text();
    const QString newPassword = ui->newPWLineEdit->text();
    if (newPassword != ui->newPW1LineEdit->text()) {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("确认密码和修改的密码不一致 "),
                                 QMessageBox::Ok);
        return;
    }
    CConferenceMangerMessage message;
    message.Init();
    // Passwords of this request travel as UTF-8, not GBK.
    message.AddSuperManagerPassword(oldPassword.toUtf8().toStdString(), newPassword.toUtf8().toStdString());
    message.FininshAdd();
    const std::string text = message.GetDoc();
    requestedPassword = newPassword;
    session_->send(text.data(), static_cast<int>(text.size()), Wire::LoginPassword);
}

void LoginPWSettingDialog::on_canclePushButton_clicked()
{
    // A late answer must not reach a dialog the user has left.
    stopReceivingAnswers();
    close();
}

bool LoginPWSettingDialog::event(QEvent *event)
{
    switch (static_cast<int>(event->type())) {
    case ZEvent::PasswordChanged: {
        // Reconnection logs in again with the stored password: keep it current.
        session_->setLoginPassword(requestedPassword);
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("修改密码成功 "), QMessageBox::Ok);
        const char zero = 0;
        session_->send(&zero, 1, Wire::AdminUserList);
        return true;
    }
    case ZEvent::PasswordRefused:
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("修改密码错误 "), QMessageBox::Ok);
        return true;
    default:
        return QDialog::event(event);
    }
}
