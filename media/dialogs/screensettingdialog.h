#pragma once

// "本地屏幕设置": how the local screen is shared — the frame rate (2 to 10),
// the encoder quality ("高质量", "中质量", "低质量": levels 2, 3, 4) and the
// range that is grabbed (the whole desktop or the meeting window's video
// area). "确定" stores "fps_screen" and "quality_screen", sets the
// session's values and switches the grabber's range under its mutex; the
// range itself is not stored.
//
// Threads: GUI thread only; run modally by the meeting window at every opening.

#include <QDialog>

#include <functional>
#include <memory>

class screenCap;
struct StreamSettings;
namespace Ui {
class ScreenSettingDialog;
}

class ScreenSettingDialog : public QDialog
{
    Q_OBJECT

public:
    // settings: the session's stream settings the rate and quality go to;
    // grabber: the screen grabber whose range the dialog switches; applied
    // runs after "确定" has changed the settings (the window restarts a
    // running grabber with them).
    ScreenSettingDialog(StreamSettings &settings, screenCap &grabber, std::function<void()> applied,
                        QWidget *parent = nullptr);
    ~ScreenSettingDialog() override;

private slots:
    void on_pushButton_clicked();
    void on_cancelpushButton_clicked();
    void on_aroundcomboBox_currentIndexChanged(int index);

private:
    StreamSettings &settings_;
    std::unique_ptr<Ui::ScreenSettingDialog> ui;
    screenCap &grabber_;
    std::function<void()> applied_;
};
