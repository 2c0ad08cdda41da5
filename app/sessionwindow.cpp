#include "sessionwindow.h"

#include <QFile>

bool SessionWindow::startDownload(const QString &path)
{
    std::lock_guard<std::mutex> lock(recordsMutex);
    // The download appends to the file: whatever it held before goes first.
    QFile file(path);
    const bool ok = !path.isEmpty() && file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    fileStore.downloading = ok;
    fileStore.localPath = ok ? path : QString();
    fileStore.progressText.clear();
    return ok;
}
