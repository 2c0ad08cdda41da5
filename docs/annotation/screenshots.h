#pragma once

// The screenshot selector: a transparent, frameless window over the whole
// desktop. The user drags a band around a region; OK saves it as a JPEG
// file in the documents folder, copies it to the clipboard and says so in
// the notice function its creator gives (the meeting's notices); cancel or
// a right click puts the selector away. GUI thread only.

#include <QRect>
#include <QWidget>

#include <functional>

class QImage;
class QPushButton;

class ScreenShots : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kButtonWidth = 45;
    static constexpr int kButtonHeight = 35;

    // Where the selector says that a shot was saved or was not.
    using Notice = std::function<void(const QString &text)>;

    explicit ScreenShots(Notice notice);
    ~ScreenShots() override;

    // The band: the rectangle less 2 pixels on the right and bottom.
    void setRect(const QRect &rect);
    QRect band() const { return band_; }
    QPushButton *okButton() const { return okButton_; }
    QPushButton *cancelButton() const { return cancelButton_; }

    // Where the shot of a band is taken from (the primary screen unless a
    // test sets another source).
    void setScreenGrabber(std::function<QImage(const QRect &)> grabber) { grabScreen_ = std::move(grabber); }
    // The file a shot taken now goes to: "yyyy-MM-ddHHmmss.jpg" in the
    // folder, with "-2", "-3"... before ".jpg" when that name is taken.
    static QString freeFileName(const QString &folder);

public slots:
    void onOkBtnClicked();
    void onCancelBtnCliCked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QRect desktop() const { return QRect(0, 0, desktopWidth_, desktopHeight_); }
    void placeButtons();
    void notify(const QString &text);

    int desktopWidth_ = 0;
    int desktopHeight_ = 0;
    QPoint start_;
    QRect band_;
    QPushButton *okButton_ = nullptr;
    QPushButton *cancelButton_ = nullptr;
    std::function<QImage(const QRect &)> grabScreen_;
    Notice notice_;
};
