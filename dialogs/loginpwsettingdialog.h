#pragma once

#include "dialogsession.h"

#include <QDialog>

#include <memory>

// What the own password dialog adds to a meeting dialog's session.
class LoginPasswordSession : public DialogSession
{
public:
    static std::shared_ptr<LoginPasswordSession> of(Zembrica &session);

    // The password a reconnection logs in with.
    virtual void setLoginPassword(const QString &password) = 0;
};

namespace Ui {
class LoginPWSettingDialog;
}

// Changes the logged-in user's own password on the server. The answer comes
// back as an event (changed or refused) to the newest such dialog, from its
// construction until it is cancelled or deleted.
class LoginPWSettingDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginPWSettingDialog(std::shared_ptr<LoginPasswordSession> session, QWidget *parent = nullptr);
    ~LoginPWSettingDialog() override;

protected:
    bool event(QEvent *event) override;

private slots:
    void on_alterPushButton_clicked();
    void on_canclePushButton_clicked();

private:
    void stopReceivingAnswers();

    std::unique_ptr<Ui::LoginPWSettingDialog> ui;
    QString requestedPassword; // the new password of the request under way
    std::shared_ptr<LoginPasswordSession> session_;
};
