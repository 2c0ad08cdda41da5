#pragma once

#include "dialogsession.h"
#include "signhost.h"

#include <QDialog>

#include <memory>

class QButtonGroup;
class QTimer;

namespace Ui {
class SignStartDialog;
}

// The first page of the sign-in window: the chairman chooses how long the
// sign-in runs and its content, starts it, watches its countdown and may end
// it early. The sign-in itself runs in the meeting window (SignHost); this
// page mirrors the window's count with a one-second timer of its own, which
// exists only while a sign-in with a limit runs. GUI thread only.
class SignStartDialog : public QDialog
{
    Q_OBJECT

public:
    // Reads the window's content and duration into the form.
    explicit SignStartDialog(std::shared_ptr<DialogSession> session, SignHost host, QWidget *parent = nullptr);
    ~SignStartDialog() override;

    // The countdown fields: hours, minutes, seconds.
    QStringList countdown() const;

public slots:
    // Empties the content; the window calls it when a sign-in ends.
    void ClearContent();
    void OnTimeCheck();

signals:
    // "历史签到": the window shows its history tab and asks again.
    void historyRequested();

private slots:
    void onRadioButtonClicked(int id);
    void on_begin_sign_pushButton_clicked();
    void on_history_pushButton_clicked();

private:
    void showDuration(int duration);
    void showCountdown(int hours, int minutes, int seconds);
    void releaseTimer();
    void backToIdle();
    void start();
    void endEarly();

    std::unique_ptr<Ui::SignStartDialog> ui;
    SignHost host_;
    QButtonGroup *durationButtons_ = nullptr;
    QTimer *countdownTimer_ = nullptr;
    std::shared_ptr<DialogSession> session_;
};
