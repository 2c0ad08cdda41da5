/*
 * A frameless bar that folds to a thin strip at the top of the screen and unfolds under the
 * pointer. The constructor measures the bar once, and hideWidget and showWidget switch between
 * that size and the strip at the same place. The first fold comes from a single-shot timer, later
 * ones from the pointer leaving; both let isAutoHide refresh autoHide_ first, and enterEvent reads
 * the stored flag without working it out again.
 */
#include "AutoHideWidget.h"

#include "ui_AutoHideWidget.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int kStripHeight = 5;
constexpr int kFirstHideMs = 5000;
} // namespace

AutoHideWidget::AutoHideWidget(Commands commands, QWidget *parent)
    : QWidget(parent)
    , ui(std::make_unique<Ui::AutoHideWidget>())
    , commands_(std::move(commands))
{
    setWindowFlags(Qt::FramelessWindowHint);
    // setWindowFlags replaces the whole set, so the flags already there are or-ed in to keep the
    // bar frameless.
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowModality(Qt::NonModal);
    // The virtual geometry spans the whole desktop, so with two screens side by side the right
    // edge tested in isAutoHide is that of both together.
    desktopWidth_ = QGuiApplication::primaryScreen()->virtualGeometry().width();
    ui->setupUi(this);
    ui->pushButton->setEnabled(static_cast<bool>(commands_.openScreenSettings));
    ui->pushButton_2->setEnabled(static_cast<bool>(commands_.openScreenPen));

    fullWidth_ = contentsRect().width();
    fullHeight_ = contentsRect().height();
    QScreen *home = screen() ? screen() : QGuiApplication::primaryScreen();
    // A 1920-pixel screen and a 400-pixel bar give 960 - 200 = 760.
    homeX_ = home->geometry().width() / 2 - fullWidth_ / 2;
    move(homeX_, 0);

    QTimer::singleShot(kFirstHideMs, this, SLOT(on_Timer()));
}

AutoHideWidget::~AutoHideWidget() = default;

bool AutoHideWidget::isAutoHide()
{
    autoHide_ = true;
    const QPoint position = pos();
    // At y = 0, where the constructor, hideWidget and showWidget put the bar, this already answers
    // true.
    if (position.x() < 2 || position.y() < 2)
        return autoHide_; // at the left or top edge
    if (position.x() + width() < desktopWidth_ - 1)
        autoHide_ = false; // at no edge
    return autoHide_;
}

void AutoHideWidget::hideWidget()
{
    setGeometry(homeX_, 0, fullWidth_, kStripHeight);
}

void AutoHideWidget::showWidget()
{
    setGeometry(homeX_, 0, fullWidth_, fullHeight_);
}

void AutoHideWidget::on_Timer()
{
    isAutoHide();
    if (autoHide_)
        hideWidget();
}

void AutoHideWidget::enterEvent(QEvent *event)
{
    // False until the first timer or leave event, so entering earlier changes nothing.
    if (autoHide_)
        showWidget();
    QWidget::enterEvent(event);
}

void AutoHideWidget::leaveEvent(QEvent *event)
{
    isAutoHide();
    if (autoHide_)
        hideWidget();
    QWidget::leaveEvent(event);
}

void AutoHideWidget::on_pushButton_clicked()
{
    if (commands_.openScreenSettings)
        commands_.openScreenSettings();
}

void AutoHideWidget::on_pushButton_2_clicked()
{
    if (commands_.openScreenPen)
        commands_.openScreenPen();
}

void AutoHideWidget::on_pushButton_3_clicked()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("提示"), QStringLiteral("是否关闭自己的屏幕共享"),
                    QMessageBox::NoButton, this);
    // Kept to compare with clickedButton(): dismissing the box any other way stops nothing.
    QPushButton *yes = box.addButton(QStringLiteral("是"), QMessageBox::YesRole);
    box.addButton(QStringLiteral("否"), QMessageBox::NoRole);
    box.exec();
    // The bar itself stays until the server ends the share.
    if (box.clickedButton() == yes && commands_.stopSharing)
        commands_.stopSharing();
}

void AutoHideWidget::CloseWidget()
{
    close();
    if (commands_.releaseAnnotation)
        commands_.releaseAnnotation();
}
