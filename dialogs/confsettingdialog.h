#pragma once

#include "customevents.h"
#include "dialogsession.h"

#include <QDialog>

#include <memory>
#include <string>

namespace Ui {
class ConfSettingDialog;
}

// The current room's settings and its conference content, a free text the
// server keeps for the room. The meeting window asks for the departments
// and the content after showing the dialog; the answer (event 1127) fills
// the form, and only then can the chairman send it back changed ("修改",
// message 58): an empty form never overwrites the room. Everybody else may
// read the settings. The newest dialog is the one the answer reaches; a
// closed one receives nothing.
class ConfSettingDialog : public QDialog
{
    Q_OBJECT

public:
    // Text bytes the GBK fields of the change hold.
    static constexpr int kMaxRoomNameBytes = 29;
    static constexpr int kMaxContentBytes = 4999;

    explicit ConfSettingDialog(std::shared_ptr<DialogSession> session, QWidget *parent = nullptr);
    ~ConfSettingDialog() override;

    // The settings of the last answer, as the server sent them.
    const ZEvent::ConfContentFields &content() const { return content_; }

protected:
    bool event(QEvent *event) override;

private slots:
    void on_alterPushButton_clicked();
    void on_pushButton_2_clicked();

private:
    void showContent(const ZEvent::ConfContentFields &content);
    // The department combo: "无", then the session's departments in their
    // order; the room's department chosen by its place there.
    void fillDepartments(const std::string &roomDeptID);

    std::unique_ptr<Ui::ConfSettingDialog> ui;
    ZEvent::ConfContentFields content_;
    std::shared_ptr<DialogSession> session_;
};
