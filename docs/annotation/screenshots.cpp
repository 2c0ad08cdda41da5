/*
 * Lets the user mark a rectangle on the desktop with the mouse and turns it into a picture. A left
 * press stores the start point, moves recompute band_ from it, and the release places the two
 * buttons by that band. OK hands the band to the grab function, then saves, reports and copies the
 * image. OK, cancel and a right press each put the band back to the whole desktop and hide the
 * window, so the same object can be shown again.
 */
#include "screenshots.h"

#include "apppaths.h"

#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace {

// Window id 0 asks for the screen itself, of which area selects a part. Without a screen the
// result is a null image, which onOkBtnClicked reports as a failed save.
QImage grabPrimaryScreen(const QRect &area)
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return QImage();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height()).toImage();
}

// The buttons go below the band when this much of the desktop is left
// under it (1035 on a 1080-pixel desktop), else inside its corner.
constexpr int kBelowBandSpace = 45;

} // namespace

ScreenShots::ScreenShots(Notice notice)
    : grabScreen_(grabPrimaryScreen)
    , notice_(std::move(notice))
{
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    setWindowFlags(Qt::SubWindow | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setStyleSheet(QStringLiteral("background: transparent;border:2px ;border-color:rgb(255,255,0)"));
    const QRect virtualDesktop = QGuiApplication::primaryScreen()->virtualGeometry();
    // Both sizes must be set before desktop() is called below, because it builds its rectangle
    // from them.
    desktopWidth_ = virtualDesktop.width();
    desktopHeight_ = virtualDesktop.height();
    setGeometry(desktop());
    setRect(desktop());

    okButton_ = new QPushButton(this);
    okButton_->setStyleSheet(
        QStringLiteral("QPushButton{border-image: url(:/images/ok.png)}QPushButton:hover{border-image: url(:/images/ok1.png);}"));
    okButton_->hide();
    cancelButton_ = new QPushButton(this);
    cancelButton_->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/images/cancel.png)}QPushButton:hover{border-image: url(:/images/cancel1.png);}"));
    cancelButton_->hide();
    connect(okButton_, &QPushButton::clicked, this, &ScreenShots::onOkBtnClicked);
    connect(cancelButton_, &QPushButton::clicked, this, &ScreenShots::onCancelBtnCliCked);
}

ScreenShots::~ScreenShots() = default;

void ScreenShots::setRect(const QRect &rect)
{
    // On a 1920 x 1080 desktop right() is 1919 and bottom() 1079, so the band ends at 1917, 1077.
    // The outline that drawRect paints reaches one pixel past the band and still falls inside the
    // window.
    band_ = QRect(QPoint(rect.left(), rect.top()), QPoint(rect.right() - 2, rect.bottom() - 2));
    update();
}

QString ScreenShots::freeFileName(const QString &folder)
{
    // The stamp has whole seconds, so two shots within one second need the counter. Nothing is
    // created here: the name is free only as of this call.
    const QString stem = folder + QLatin1Char('/') + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddHHmmss"));
    QString path = stem + QStringLiteral(".jpg");
    for (int number = 2; QFileInfo::exists(path); ++number)
        path = stem + QLatin1Char('-') + QString::number(number) + QStringLiteral(".jpg");
    return path;
}

void ScreenShots::onOkBtnClicked()
{
    // Hidden ahead of the grab, which reads the screen that the selector's own outline and buttons
    // lie on.
    hide();
    const QImage image = grabScreen_(band_);
    const QString folder = AppPaths::documentsFolder();
    // The result is not looked at: a folder that cannot be made shows up as a failed save.
    QDir().mkpath(folder);
    const QString path = freeFileName(folder);
    // The notice tells what happened to the file.
    if (!image.isNull() && image.save(path, "JPEG", 95))
        notify(QStringLiteral("截图文件已保存到：") + folder);
    else
        notify(QStringLiteral("截图文件保存失败：") + path);
    // Independent of the file: a shot that could not be saved still reaches the clipboard.
    if (!image.isNull())
        QGuiApplication::clipboard()->setImage(image, QClipboard::Clipboard);
    setRect(desktop());
}

void ScreenShots::notify(const QString &text)
{
    // Calling an empty std::function would throw, so a selector made without a notice stays
    // silent.
    if (notice_)
        notice_(text);
}

void ScreenShots::onCancelBtnCliCked()
{
    setRect(desktop());
    hide();
}

void ScreenShots::mousePressEvent(QMouseEvent *event)
{
    okButton_->hide();
    cancelButton_->hide();
    if (event->button() == Qt::LeftButton) {
        // band_ is left alone until the first move. A click without a drag therefore keeps the
        // band as it was, at first the whole desktop, and the release offers the buttons for it.
        start_ = event->pos();
    } else if (event->button() == Qt::RightButton) {
        setRect(desktop());
        hide();
    }
}

void ScreenShots::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton))
        return;
    // From the press to the pixel before the cursor, in whichever direction
    // the drag goes; at least one pixel.
    const QPoint at = event->pos();
    // A press at (100, 100) dragged to (50, 160) gives left 50, top 100, right 99 and bottom 159.
    // With the cursor back on the start, right would be 99, and the outer max lifts it to 100, one
    // pixel wide.
    const int left = std::min(start_.x(), at.x());
    const int top = std::min(start_.y(), at.y());
    const int right = std::max(std::max(start_.x(), at.x()) - 1, left);
    const int bottom = std::max(std::max(start_.y(), at.y()) - 1, top);
    band_ = QRect(QPoint(left, top), QPoint(right, bottom));
    update();
}

void ScreenShots::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        placeButtons();
    QWidget::mouseReleaseEvent(event);
}

void ScreenShots::placeButtons()
{
    const int right = band_.right();
    const int bottom = band_.bottom();
    // With a height of 1080, a band ending at 1034 gets its buttons below, from 1037 to 1071. One
    // ending at 1035 gets them inside, from 1001 to 1035, with OK flush with the band's right
    // side.
    if (bottom >= desktopHeight_ - kBelowBandSpace) {
        cancelButton_->setGeometry(right - 91, bottom - 34, kButtonWidth, kButtonHeight);
        okButton_->setGeometry(right - 44, bottom - 34, kButtonWidth, kButtonHeight);
    } else {
        cancelButton_->setGeometry(right - 89, bottom + 3, kButtonWidth, kButtonHeight);
        okButton_->setGeometry(right - 42, bottom + 3, kButtonWidth, kButtonHeight);
    }
    cancelButton_->show();
    okButton_->show();
}

void ScreenShots::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Nearly invisible, but not fully transparent: some window systems pass clicks through pixels
    // with zero alpha, and the drag would then never reach this window.
    painter.fillRect(rect(), QColor(0, 0, 0, 1));
    painter.setPen(Qt::red);
    painter.drawRect(band_);
}
