// The screen pen: the annotation tool bar, which owns the drawing overlay.
#include "mainwindow.h"

#include "toolbarwnd.h"
#include "zembrica.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSysInfo>

namespace {
// The bar's bottom edge stays this far above the bottom of the desktop.
constexpr int kBarAboveBottom = 150;
} // namespace

ToolbarWnd *MainWindow::annotationToolBar() const
{
    return toolbarWnd_;
}

void MainWindow::OpenDrawScreen()
{
    if (QSysInfo::prettyProductName().contains(QStringLiteral("UnionTech"))) {
        QMessageBox::information(nullptr, QStringLiteral("提示"), QStringLiteral("UOS不支持该功能"));
        return;
    }
    if (!toolbarWnd_) {
        // The screenshot selector's notices join the meeting's.
        toolbarWnd_ = new ToolbarWnd([&session = session_](const QString &text) { session.ShowMessage(text); });
        // Closing the bar ends this annotation; the next command makes a
        // new bar with an empty canvas.
        ToolbarWnd *bar = toolbarWnd_;
        connect(bar, &ToolbarWnd::released, this, [this, bar] {
            if (toolbarWnd_ == bar)
                toolbarWnd_ = nullptr;
            bar->deleteLater();
        });
    }
    const QRect desktop = QGuiApplication::primaryScreen()->virtualGeometry();
    const QSize size = toolbarWnd_->size();
    toolbarWnd_->setGeometry(desktop.width() - size.width(), desktop.height() - size.height() - kBarAboveBottom,
                             size.width(), size.height());
    toolbarWnd_->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    toolbarWnd_->show();
}

void MainWindow::releaseAnnotation()
{
    if (toolbarWnd_)
        toolbarWnd_->ReleaseTool();
}
