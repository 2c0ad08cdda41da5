#pragma once

// The video settings dialog ("视频设置"): camera, size, frame rate, quality,
// mirror, MJPEG capture and bandwidth cap. "确定" stores them, updates the
// session's camera switches and reopens the camera at once; when the
// camera's on/off state changes, the room is told. GUI thread only; one
// dialog per opening.

#include "dialogsession.h"

#include <QDialog>
#include <QPointer>

#include <memory>

// What the video settings ask of the session besides a meeting dialog's part.
class CameraSettingSession : public DialogSession
{
public:
    static std::shared_ptr<CameraSettingSession> of(Zembrica &session);

    // Channel 0 mirrors the own picture it sends (from its next frame).
    virtual bool isMirrorVideo() const = 0;
    virtual void setMirrorVideo(bool mirror) = 0;
    // The local camera captures MJPEG.
    virtual bool isMjpeg() const = 0;
    virtual void setMjpeg(bool mjpeg) = 0;
    // The own video's bandwidth cap, 0 for none.
    virtual void setCameraBitrateLimitKbps(int kbps) = 0;
    // Reopens the local camera: 1 captures, 0 not, -1 the network camera
    // stands in for it.
    virtual int openCamera(int cameraIndex, int width, int height, int fps, int quality) = 0;
    // Tells the room whether the own stream of that kind is there now.
    virtual void announceOwnStream(int kind) = 0;
};

class Ui_videoSettingDialog;

class videoSettingDialog : public QDialog
{
    Q_OBJECT

public:
    // testVideoMode: the window's "isTestVideo" (the dialog is then inert);
    // localVideoLabel: where the camera's picture is drawn (its painting is
    // switched off while the camera runs).
    videoSettingDialog(std::shared_ptr<CameraSettingSession> session, int testVideoMode, QWidget *localVideoLabel,
                       QWidget *parent = nullptr);
    ~videoSettingDialog() override;

    // The camera permission is closed: the dialog told the user so and is
    // not to be shown.
    bool isRefused() const { return refused_; }
    Ui_videoSettingDialog *form() const { return ui.get(); }

private slots:
    void on_OK_pb_clicked();
    void on_cancel_pb_clicked();
    void on_bps_cb_currentIndexChanged(int index);

private:
    void fillLists();
    // The camera's on/off state after reopening, told to the room when it changed.
    void announceCamera(bool running);

    std::unique_ptr<Ui_videoSettingDialog> ui;
    const int testVideoMode_;
    QPointer<QWidget> localVideoLabel_;
    bool refused_ = false;
    std::shared_ptr<CameraSettingSession> session_;
};
