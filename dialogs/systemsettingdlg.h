#pragma once

#include "dialogsession.h"

#include <QDialog>
#include <QPointer>

#include <functional>
#include <memory>

class Config;
class QComboBox;
class QLabel;

namespace Ui {
class SystemSettingDlg;
}

// The local camera as the settings ask for it.
struct CameraRequest {
    int index = 0;
    int width = 352;
    int height = 288;
    int fps = 20;
    int level = 4; // encoder quality: 3 high, 4 medium, 5 low

    // "videoID", "fb", "fs" and "quality" of the settings.
    static CameraRequest fromConfig(const Config &config);
};

// What the switches ask of the session besides a meeting dialog's part.
class OwnStreamSession : public DialogSession
{
public:
    static std::shared_ptr<OwnStreamSession> of(Zembrica &session);

    // The microphone's sound goes out.
    virtual bool sendsAudio() const = 0;
    // Message 61: whether the own stream of that kind is there.
    virtual void SendHasVideo(int kind, int has, const char *ownName, const char *addressee) = 0;
    // The has-no-video list: true when the name was not on it.
    virtual bool AddHasNoVideo(const char *name) = 0;
    virtual void DeleteHasNoVideo(const char *name) = 0;
    // Every window bound to the user's video shows the no-video picture.
    virtual void DeleteVideoPlay(const char *name) = 0;
    // The meeting window shows its user list anew (posted: on its next turn).
    virtual void userListChanged() = 0;
};

// What the switches do to the meeting window's streams; the window gives
// them (tests give stand-ins).
struct OwnStreamControls {
    // Turns the microphone's capture off or on, with its notice and flag.
    std::function<void()> toggleMicrophone;
    // Releases the local camera.
    std::function<void()> closeCamera;
    // Opens the local camera: true when it captures.
    std::function<bool(const CameraRequest &)> openCamera;
    // The local video picture the camera draws into.
    QPointer<QLabel> localPicture;
};

// Switches the user's own four streams on ("打开") or off ("禁止"):
// microphone, camera, screen share and document share. Every change takes
// effect at once: the stream stops or starts here and the room is told
// (message 61). The switches show the window's forbidden flags after
// Reload, which the window calls before every showing.
class SystemSettingDlg : public QDialog
{
    Q_OBJECT

public:
    SystemSettingDlg(std::shared_ptr<OwnStreamSession> session, OwnStreamControls controls,
                     QWidget *parent = nullptr);
    ~SystemSettingDlg() override;

    void Reload();
    void ReOpenCamera();

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_systemCloseAudioComboBox_currentIndexChanged(int index);
    void on_systemCloseScreenComboBox_currentIndexChanged(int index);
    void on_systemCloseVideoComboBox_currentIndexChanged(int index);
    void on_systemCloseFileComboBox_currentIndexChanged(int index);

private:
    // The screen (kind 2) and document (kind 3) switches.
    void switchShare(QComboBox *combo, int index, int kind);
    void forbidCamera();
    void allowCamera();
    // A question of this dialog; "否" puts the switch back to "打开".
    bool confirmForbid(QComboBox *combo, const QString &question);
    // Message 61 to the room, then to the own name.
    void announceTwice(int kind, bool has);

    std::unique_ptr<Ui::SystemSettingDlg> ui;
    OwnStreamControls controls_;
    std::shared_ptr<OwnStreamSession> session_;
};
