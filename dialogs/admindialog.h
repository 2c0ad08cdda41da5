#pragma once

#include "managementsession.h"

#include <QDialog>

#include <memory>

namespace Ui {
class AdminDialog;
}

// The administration page that changes the super administrator's password
// on the server; the server's answer comes back as an event.
class AdminDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AdminDialog(std::shared_ptr<ManagementSession> session, QWidget *parent = nullptr);
    ~AdminDialog() override;

protected:
    bool event(QEvent *event) override;

private slots:
    void on_alterpushButton_clicked();

private:
    std::unique_ptr<Ui::AdminDialog> ui;
    // The new password asked for, until the server answers.
    QString askedPassword_;
    std::shared_ptr<ManagementSession> session_;
};
