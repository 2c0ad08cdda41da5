#include "meetingentry.h"

#include "mainwindow.h"
#include "zembrica.h"

#include <QStringList>
#include <QSysInfo>

namespace MeetingEntry {

void createMeetingWindow()
{
    auto *window = new MainWindow(nullptr);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    // Only now that the constructor has returned may other threads reach it.
    zembrica->publishMainWindow(window);
}

void startMeeting(Visibility visibility)
{
    zembrica->InitPlayer();
    if (zembrica->chairman)
        zembrica->AddChairManPlay(zembrica->userName);
    auto *window = static_cast<MainWindow *>(zembrica->mainWindowState());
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
