#pragma once

#include "managementsession.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

// The super administrator's login: the password typed here goes to the
// server with the fixed account "adm" (message 89); the server's acceptance
// closes it and opens the administration window, a refusal is shown. Kept
// by the main window and shown again as it was left.
class EnterPWDialog : public QDialog
{
    Q_OBJECT

public:
    explicit EnterPWDialog(std::shared_ptr<ManagementSession> session, QWidget *parent = nullptr);
    ~EnterPWDialog() override;

protected:
    bool event(QEvent *event) override;

private slots:
    void on_enterpushButton_clicked();
    void on_pushButton_clicked();

private:
    QLabel *label_4;
    QLabel *label_2;
    QLabel *label;
    QLineEdit *passwordEdit;
    QPushButton *enterpushButton;
    QPushButton *pushButton;
    std::shared_ptr<ManagementSession> session_;
};
