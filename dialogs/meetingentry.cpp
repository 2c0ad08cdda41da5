#include "meetingentry.h"

#include "zembrica.h"

#include <QPointer>
#include <QStringList>
#include <QSysInfo>
#include <QWidget>

namespace MeetingEntry {

namespace {
// GUI thread only.
WindowFactory &installedFactory()
{
    static WindowFactory factory;
    return factory;
}

QPointer<QWidget> &meetingWindow()
{
    static QPointer<QWidget> window;
    return window;
}
} // namespace

void setWindowFactory(WindowFactory factory)
{
    installedFactory() = std::move(factory);
}

void createMeetingWindow()
{
    if (!installedFactory())
        return;
    QWidget *window = installedFactory()();
    meetingWindow() = window;
    // Only now that the constructor has returned may other threads reach it.
    if (window)
        zembrica->publishMainWindow(window);
}

void startMeeting(Visibility visibility)
{
    zembrica->InitPlayer();
    if (zembrica->roomState().chairman)
        zembrica->AddChairManPlay(zembrica->ownName().data());
    QWidget *window = meetingWindow();
    if (!window)
        return;
    window->showMaximized();
    if (visibility == HiddenUntilSplash)
        window->hide(); // it shows itself when its splash ends
}

bool kernelMajorAbove5(const QString &release)
{
    const QString text = release.trimmed().section(QChar(0), 0, 0);
    bool ok = false;
    const int major = text.split(QLatin1Char('.')).value(0).toInt(&ok);
    return ok && major > 5;
}

bool checkKernelVersion()
{
    // The kernel release as "uname -r" prints it, read without running a
    // process on the GUI thread.
    return kernelMajorAbove5(QSysInfo::kernelVersion());
}

} // namespace MeetingEntry
