#pragma once

// "视频非同步切换": the chairman's one-off assignment of chosen participants
// to the windows of the video wall, without a timer; "关闭" stops their
// video and closes the dialog for good (the window makes a new one next time).
//
// Threads: GUI thread only. The meeting window makes it on first use and
// shows it again later.

#include "turnvideoform.h"
#include "turnvideoplan.h"

#include <QDialog>

#include <functional>
#include <memory>

namespace Ui {
class SelTurnVideoDialog;
}

class SelTurnVideoDialog : public QDialog
{
    Q_OBJECT

public:
    // applyLayout switches the video wall to that many windows.
    SelTurnVideoDialog(std::shared_ptr<TurnVideoSession> session, std::function<void(int windows)> applyLayout,
                       QWidget *parent = nullptr);
    ~SelTurnVideoDialog() override;

    bool isTurning() const { return isTurning_; }

private slots:
    void on_turnvideopushButton_clicked();
    void OnSelTureVideo();
    void on_usercheckBox_clicked();
    void on_stoppushButton_clicked();

private:
    std::unique_ptr<Ui::SelTurnVideoDialog> ui;
    std::function<void(int)> applyLayout_;
    QStringList selectedUsers_;
    std::unique_ptr<TurnVideoPlan> plan_;
    bool withText_ = false;
    bool isTurning_ = false;
    std::shared_ptr<TurnVideoSession> session_;
};
