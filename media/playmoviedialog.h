#pragma once

// A member's received-movie window, "远程接收流媒体(双击视频全屏）": the
// chairman's movie drawn by SDL into one black label. Closing it tells the
// room (message 68, through the meeting window) and deletes it.
//
// Threads: a widget of the GUI thread; DrawData runs on the movie
// receiver's video thread through the slot the window is bound to, and
// closing clears that slot (waiting for a picture being drawn) before the
// SDL objects and the window go.

#include "moviedisplay.h"

#include <QDialog>

#include <functional>

class QLabel;

class CPlayMovieDialog : public QDialog, public MovieDisplay
{
    Q_OBJECT

public:
    explicit CPlayMovieDialog(QWidget *parent = nullptr);
    ~CPlayMovieDialog() override;

    // Binds the label to SDL drawing and the window to the receiver's slot;
    // called right after show().
    void SetInitMovieDisplay(MovieDisplaySlot &slot);
    int DrawData(const AVFrame *picture, int width, int height) override;

    QLabel *movieLabel() const { return movie_label; }

    // The meeting window's full-screen host (see MovieDialog): unset, full
    // screen is offered disabled.
    std::function<void(QWidget *)> fullScreenToggle;
    std::function<bool()> isFullScreenShown;

signals:
    // The window closes (and is deleted): the meeting window sends 68 and
    // forgets it.
    void closed();

public slots:
    void setFullScreen();
    void showPlayMenu();
    void reject() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void releaseDisplay();
    void leaveFullScreen();

    QLabel *movie_label = nullptr;
    MovieWindowDrawing drawing_;
    MovieDisplaySlot *slot_ = nullptr;
    bool closing_ = false;
};
