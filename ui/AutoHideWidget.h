#pragma once

// The bar that stays on top at the top centre of the screen while the local
// screen is shared: "正在共享本机的屏幕" and three buttons (screen settings,
// screen pen, stop sharing). Five seconds after it is shown it shrinks to a
// 5-pixel strip at the top edge; pointing at the strip opens it, leaving it
// shrinks it again. The main window makes it (no parent) when the server
// lets the own screen be sent and closes it when that ends. GUI thread only.

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class AutoHideWidget;
}

class AutoHideWidget : public QWidget
{
    Q_OBJECT

public:
    // The window's commands behind the buttons; a command that is not set
    // leaves its button disabled. releaseAnnotation lets go of the
    // annotation tool bar when the bar closes.
    struct Commands {
        std::function<void()> openScreenSettings;
        std::function<void()> openScreenPen;
        std::function<void()> stopSharing;
        std::function<void()> releaseAnnotation;
    };

    explicit AutoHideWidget(Commands commands, QWidget *parent = nullptr);
    ~AutoHideWidget() override;

    // Closes the bar and lets go of the annotation tool bar.
    void CloseWidget();

    bool isAutoHide();
    void hideWidget();
    void showWidget();
    int homeX() const { return homeX_; }

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

public slots:
    void on_Timer();

private slots:
    void on_pushButton_clicked();
    void on_pushButton_2_clicked();
    void on_pushButton_3_clicked();

private:
    std::unique_ptr<Ui::AutoHideWidget> ui;
    Commands commands_;
    int homeX_ = 0;
    int fullWidth_ = 0;
    int fullHeight_ = 0;
    int desktopWidth_ = 0;
    bool autoHide_ = false;
};
