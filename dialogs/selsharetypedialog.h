#pragma once

// The request to speak, "请选择申请类型": a participant chooses what he will
// share (audio always, video, the screen or the document area). The
// chairman takes the floor at once; anybody else asks the room's chairman
// (message 44) and the meeting window keeps what was asked for until the
// answer (45) switches it on. Run modally by the meeting window on the GUI
// thread, which destroys it afterwards.

#include "dialogsession.h"

#include <QByteArray>
#include <QDialog>

#include <cstdint>
#include <functional>
#include <memory>

// What the request to speak asks of the session besides a meeting dialog's part.
class FloorSession : public DialogSession
{
public:
    static std::shared_ptr<FloorSession> of(Zembrica &session);

    // kind: "audio", "video", "file" or "screen".
    virtual void SendUserListData(const char *name, const QString &kind, int on) = 0;
    // Whether anyone is on the chairman list, and on the screen list.
    virtual bool anyChairManPlay() const = 0;
    virtual bool anyScreenPlay() const = 0;
    // A 49-byte short request record to the named user.
    virtual void sendShortRequest(std::uint8_t type, int answer, const QByteArray &gbkName) = 0;
    // The meeting window shows its user list anew (posted: on its next turn).
    virtual void userListChanged() = 0;
    // The caption of the meeting window's "申请发言" button (queued to it).
    virtual void setSpeakButtonText(const QString &text) = 0;
};

namespace Ui {
class selShareTypeDialog;
}

class selShareTypeDialog : public QDialog
{
    Q_OBJECT

public:
    explicit selShareTypeDialog(std::shared_ptr<FloorSession> session, QWidget *parent = nullptr);
    ~selShareTypeDialog() override;

    // Asks "是否向主席申请发言"; the meeting asks with a message box, tests
    // answer themselves.
    std::function<bool()> confirmRequest;

    // "屏幕" and "文档" exclude each other. Connected by the constructor
    // (not declared as slots: their names match no object, and the by-name
    // connection would complain).
    void on_checkBox_3_stateChanged(int state);
    void on_checkBox_4_stateChanged(int state);

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();

private:
    void takeFloor();
    void requestFloor();

    std::unique_ptr<Ui::selShareTypeDialog> ui;
    std::shared_ptr<FloorSession> session_;
};
