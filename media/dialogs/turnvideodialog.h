#pragma once

// "视频轮巡": the chairman picks participants, a number of windows and an
// interval; the video wall switches to that many windows, and at every
// interval each window moves on to the next participant (TurnVideoPlan),
// until "停止" ends the rotation, stops the chosen participants' video and
// closes the dialog for good (the window makes a new one next time).
//
// Threads: GUI thread only. The meeting window makes it on first use and
// shows it again later.

#include "turnvideoform.h"
#include "turnvideoplan.h"

#include <QDialog>

#include <functional>
#include <memory>

class QTimer;
namespace Ui {
class TurnVideoDialog;
}

class TurnVideoDialog : public QDialog
{
    Q_OBJECT

public:
    // applyLayout switches the video wall to that many windows.
    TurnVideoDialog(std::shared_ptr<TurnVideoSession> session, std::function<void(int windows)> applyLayout,
                    QWidget *parent = nullptr);
    ~TurnVideoDialog() override;

    bool isTurning() const { return isTurning_; }
    // The rotation's plan (null before the first start) and timer.
    const TurnVideoPlan *plan() const { return plan_.get(); }
    QTimer *timer() const { return timer_; }

private slots:
    void on_turnvideopushButton_clicked();
    void OnTureVideoTimer();
    void on_stoppushButton_clicked();
    void on_usercheckBox_clicked();

private:
    std::unique_ptr<Ui::TurnVideoDialog> ui;
    std::function<void(int)> applyLayout_;
    QStringList selectedUsers_;
    std::unique_ptr<TurnVideoPlan> plan_;
    bool noOneWindow_ = false;
    bool withText_ = false;
    QTimer *timer_ = nullptr;
    bool isTurning_ = false;
    std::shared_ptr<TurnVideoSession> session_;
};
