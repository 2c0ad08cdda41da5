#pragma once

#include "config.h"

#include <QDialog>
#include <QStringList>

#include <memory>

class Zembrica;
class QSettings;
namespace Ui {
class LoginDialog;
}

// The first window: collects the server address, name, password and role,
// remembers them and starts the connection. The session answers with posted
// events (room list complete, refusals, connection failure, room assigned).
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(Zembrica &session, QWidget *parent = nullptr);
    ~LoginDialog() override;

    void InitComboboxIP();
    static QString toXOREncryptUncrypt(const QString &text, QChar key);

    // The conference server's port the dialog dials: "7300". Tests move it
    // to their own server's port, so that runs on one machine never meet.
    static void setServerPort(const QString &port);
    static QString serverPort();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private slots:
    void on_login_clicked();
    void on_cancel_clicked();

private:
    void refuse(const QString &text);
    void rememberAddress(const QString &address);

    std::unique_ptr<Ui::LoginDialog> ui;
    Config settings;
    QString userName;
    QString serverAddress;
    QSettings *addressStore = nullptr;
    QStringList addressHistory;
    Zembrica &session_;
};
