// The meeting window's screen-sharing bar (see the header).
#include "screensharebar.h"

#include <QIcon>

ScreenShareBar::ScreenShareBar(std::function<AutoHideWidget::Commands()> commands) : commands_(std::move(commands)) {}

ScreenShareBar::~ScreenShareBar()
{
    release();
}

void ScreenShareBar::show()
{
    if (!bar_) {
        bar_ = new AutoHideWidget(commands_());
        bar_->setWindowIcon(QIcon(QStringLiteral("://Zembrica.ico")));
    }
    bar_->show();
}

void ScreenShareBar::close()
{
    if (!bar_)
        return;
    bar_->CloseWidget();
    // The next permission makes a new one.
    bar_->deleteLater();
    bar_ = nullptr;
}

void ScreenShareBar::release()
{
    delete bar_.data();
}
