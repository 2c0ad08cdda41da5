#include "apppaths.h"

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex pathsMutex;
QString applicationFolderOverride;
QString dataFolderOverride;
} // namespace

namespace AppPaths {

QString applicationFolder()
{
    QMutexLocker lock(&pathsMutex);
    if (!applicationFolderOverride.isEmpty())
        return applicationFolderOverride;
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QStringLiteral(".");
}

void setApplicationFolder(const QString &folder)
{
    QMutexLocker lock(&pathsMutex);
    applicationFolderOverride = folder;
}

QString dataFolder()
{
    QMutexLocker lock(&pathsMutex);
    return dataFolderOverride.isEmpty() ? QString::fromLatin1(kInstalledDataFolder) : dataFolderOverride;
}

void setDataFolder(const QString &folder)
{
    QMutexLocker lock(&pathsMutex);
    dataFolderOverride = folder;
}

} // namespace AppPaths
