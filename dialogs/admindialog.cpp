#include "admindialog.h"

#include "ui_admindialog.h"

#include "adminpage.h"
#include "dialogreceivers.h"
#include "eventtarget.h"
#include "wire.h"
#include "customevents.h"

AdminDialog::AdminDialog(std::shared_ptr<ManagementSession> session, QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::AdminDialog>()), session_(std::move(session))
{
    ui->setupUi(this);
    setFixedSize(400, 250);
    session_->receivers().adminPasswordPage.set(this);
}

AdminDialog::~AdminDialog()
{
    session_->receivers().adminPasswordPage.clear(this);
}

void AdminDialog::on_alterpushButton_clicked()
{
    const QString newPassword = ui->newpasswordEdit->text();
    if (newPassword != ui->againpasswordEdit->text()) {
        AdminPage::inform(QStringLiteral("确认密码和修改的密码不一致 "), this);
        return;
    }
    // Nothing else is checked here: the server decides (an empty new
    // password included).
    CConferenceMangerMessage message;
    message.Init();
    // Passwords of this request travel as UTF-8, not GBK.
    message.AddSuperManagerPassword(ui->oldpasswordEdit->text().toUtf8().toStdString(),
                                    newPassword.toUtf8().toStdString());
    askedPassword_ = newPassword;
    AdminPage::sendDocument(*session_, message, Wire::SuperPassword);
}

bool AdminDialog::event(QEvent *event)
{
    switch (static_cast<int>(event->type())) {
    case ZEvent::PasswordChanged:
        // The administration's right is asked for again with it after a reconnection.
        session_->managementPasswordChanged(askedPassword_);
        AdminPage::inform(QStringLiteral("修改密码成功 "), this);
        return true;
    case ZEvent::PasswordRefused:
        AdminPage::inform(QStringLiteral("修改密码错误 "), this);
        return true;
    default:
        return QDialog::event(event);
    }
}
